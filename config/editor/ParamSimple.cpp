/*
 * Builds the editing row of one parameter: an info button, a title and the input widget that suits
 * its type. _addControl chooses a builder, and the builders here wire both directions: a user's
 * change is stored in the parameter and then announced by sig_chenged, while sig_update makes the
 * widget read the parameter again. The handlers use param when they run, so the parameter has to
 * outlive the row.
 */
#include "ParamSimple.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string>

#include "DialogAddItem.h"
#include "DialogInfo.h"
#include "EditorText.h"
#include "IgnoreEventFilter.h"
#include "ListView.h"
#include "Parameter.h"

using editortext::Q;
using editortext::S;

namespace {

// The validator matches a pattern against the whole text, so the braces limit its length: up to 25
// characters for an item and up to 8 for a fit key.
const char* const kItemExpression = "[a-zA-Z0-9)(_\\-]{1,25}";
const char* const kFitKeyExpression = "[A-Z0-9)(_\\-]{1,8}";
const char* const kEmailExpression = "[a-zA-Z0-9.]+@[a-zA-Z0-9.]+";

// Ignoring case lets "abc" pass kFitKeyExpression, although that pattern lists capitals only.
QRegularExpression CaseInsensitive(const char* pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

QLabel* TitleLabel(QWidget* row, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, row);
    label->setFont(font);
    return label;
}

// Both spin boxes: left of the title, deaf to the wheel, the unit as suffix.
template <class SpinBox>
SpinBox* NewSpinBox(QWidget* row, QGridLayout* layout, QLabel* title, const std::string& unit) {
    auto* box = new SpinBox(row);
    layout->addWidget(box, 0, 0);
    layout->addWidget(title, 0, 1);
    // The filter is a child of the box it watches, so both are freed together.
    box->installEventFilter(new IgnoreEventFilter(box));
    // Strong focus comes from Tab or a click but not from the wheel, so scrolling over the box
    // cannot move the focus into it.
    box->setFocusPolicy(Qt::StrongFocus);
    box->setSuffix(" " + Q(unit));
    return box;
}

}  // namespace

ParamSimple::ParamSimple(ParameterSimple* param_, QWidget* parent) : QWidget(parent, Qt::WindowFlags()) {
    _setup();
    _init(param_);
}

// Qt frees the child widgets and layouts; param is only borrowed and is not deleted.
ParamSimple::~ParamSimple() = default;

void ParamSimple::_setup() {
    param = nullptr;
    mainLayout = nullptr;
    controlLayout = nullptr;
    titleFont = QFont();
    titleText.clear();
    docText.clear();
    docUrl.clear();
    buttonInfo = nullptr;
}

void ParamSimple::_init(ParameterSimple* param_) {
    setMouseTracking(true);
    param = param_;
    // Later steps depend on earlier ones: the info button needs mainLayout and docText, _connect
    // needs the button, and the control needs controlLayout, titleText and titleFont.
    _initLayout();
    // With a null parameter the row still gets its info button, disabled because docText is empty,
    // but no control.
    if (param) {
        _initTitleFont();
        _initTextDocUrl();
    }
    _initButtonInfo();
    _connect();
    _addControl();
}

void ParamSimple::_initLayout() {
    mainLayout = new QGridLayout(this);
    // Made without a parent, as addLayout nests it in mainLayout and passes on ownership. Column 0
    // is left for the info button.
    controlLayout = new QGridLayout();
    mainLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(controlLayout, 0, 1);
}

void ParamSimple::_initTitleFont() {
    // Importance 0 and 1 get the heavier title; _addRadioButtons repeats this limit in a style
    // sheet and has to be kept in step.
    if (param->getVisualParams().importance < 2) titleFont.setWeight(75);
}

void ParamSimple::_initTextDocUrl() {
    const Parameter::VisualParams vp = param->getVisualParams();
    // A parameter without an English name is titled by its key, so the row is not left unnamed.
    titleText = Q(vp.name_en.empty() ? param->getParameterKey() : vp.name_en);
    docText = Q(vp.documentation);
    docUrl = Q(vp.source);
    setToolTip(titleText);
    setWhatsThis(docText);
}

void ParamSimple::_initButtonInfo() {
    buttonInfo = new QPushButton("?", this);
    buttonInfo->setFlat(true);
    buttonInfo->setStyleSheet("color: blue");
    buttonInfo->setMinimumWidth(30);
    buttonInfo->setMaximumWidth(30);
    mainLayout->addWidget(buttonInfo, 0, 0);
    // Without documentation there is nothing for sl_dialogInfo to show, so the button is greyed
    // out but keeps its place and the rows stay aligned.
    if (docText.isEmpty()) {
        buttonInfo->setEnabled(false);
        buttonInfo->setStyleSheet("color: grey");
    }
}

void ParamSimple::_connect() { connect(buttonInfo, &QPushButton::clicked, this, &ParamSimple::sl_dialogInfo); }

void ParamSimple::sl_dialogInfo() { DialogInfo::create(titleText, docText, docUrl, this); }

void ParamSimple::enterEvent(QEvent* e) {
    emit sig_hovered(true);
    QWidget::enterEvent(e);
}

void ParamSimple::leaveEvent(QEvent* e) {
    emit sig_hovered(false);
    QWidget::leaveEvent(e);
}

void ParamSimple::_addControl() {
    // The builders called below use param unchecked and rely on this test.
    if (!param) return;
    const ParameterSimple::Fasets fasets = param->getFasets();
    switch (param->getGlobalType()) {
    case Parameter::Simple:
        // Allowed values win over the value type.
        if (fasets.type == ParameterSimple::Enumeration) {
            // An enumeration without entries gets no control at all, rather than falling back to a
            // text field.
            if (!fasets.enumeration.empty()) _addRadioButtons();
            return;
        }
        switch (param->getSimpleType()) {
        case ParameterSimple::Integer: _addSpinIntBox(); break;
        case ParameterSimple::Decimal: _addSpinDoubleBox(); break;
        case ParameterSimple::Boolean: _addCheckBox(); break;
        case ParameterSimple::Dirpath: _addLineEdit_dirPath(); break;
        case ParameterSimple::Filepath: _addLineEdit_filePath(); break;
        case ParameterSimple::Email: _addLineEdit_email(); break;
        case ParameterSimple::Password: _addLineEdit_password(); break;
        case ParameterSimple::HeaderKeys: _addLineEdit_fitkey(); break;
        case ParameterSimple::FilterKeys: _addLineEdit_filterkey(); break;
        // A value type without a case of its own is edited as plain text.
        default: _addLineEdit(); break;
        }
        return;
    case Parameter::List:
        switch (param->getSimpleType()) {
        case ParameterSimple::HeaderKeys: _addListItems_fitkeys(); break;
        case ParameterSimple::FilterKeys: _addListItems_filterKeys(); break;
        case ParameterSimple::Filepath: _addListItems_filePaths(); break;
        // Other value types share the general item list, which asks for one short word at a time.
        default: _addListItems(); break;
        }
        return;
    case Parameter::ListTLEs: _addTLEsField(); return;
    case Parameter::Complex: return;
    }
}

// ---------------------------------------------------------------- single values

void ParamSimple::_addCheckBox() {
    auto* box = new QCheckBox(titleText, this);
    box->setFont(titleFont);
    controlLayout->addWidget(box, 0, 0);
    box->setChecked(ParameterSimple::value2bool(param->getValue()));
    // clicked comes from the user and not from setChecked, so the refresh below does not write to
    // the parameter.
    connect(box, &QCheckBox::clicked, this, [this](bool checked) {
        param->setValue(checked ? "true" : "false");
        emit sig_chenged();
    });
    // The box is the context object of this connection, so the handler goes away with the box it
    // captures.
    connect(this, &ParamSimple::sig_update, box,
            [this, box] { box->setChecked(ParameterSimple::value2bool(param->getValue())); });
}

void ParamSimple::_addSpinIntBox() {
    auto* box = NewSpinBox<QSpinBox>(this, controlLayout, TitleLabel(this, titleText, titleFont),
                                     param->getVisualParams().dimension);
    const ParameterSimple::Fasets fasets = param->getFasets();
    // The range is set before the value because a new spin box stops at 99: a stored 500 would be
    // cut to 99 even if the parameter allows 1000. Bounds outside the int range saturate, and a
    // fractional bound such as 2.9 becomes 2.
    box->setMinimum(editortext::TruncToInt(fasets.minInclusive));
    box->setMaximum(editortext::TruncToInt(fasets.maxInclusive));
    box->setSingleStep(1);
    // Shown clamped into the range; the node keeps its text until the user changes it.
    box->setValue(ParameterSimple::value2int(param->getValue()));
    // Connected after the first setValue, so that building the row stores nothing. With a maximum
    // of 100 and a stored "500", the box shows 100 and the parameter still holds "500".
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        param->setValue(std::to_string(v));
        emit sig_chenged();
    });
    connect(this, &ParamSimple::sig_update, box,
            [this, box] { box->setValue(ParameterSimple::value2int(param->getValue())); });
}

void ParamSimple::_addSpinDoubleBox() {
    auto* box = NewSpinBox<QDoubleSpinBox>(this, controlLayout, TitleLabel(this, titleText, titleFont),
                                           param->getVisualParams().dimension);
    const ParameterSimple::Fasets fasets = param->getFasets();
    // The decimals come first because the box rounds its bounds and value to them: with the
    // default of two, a minimum of 0.0001 would become 0.
    box->setDecimals(6);
    box->setMinimum(fasets.minInclusive);
    box->setMaximum(fasets.maxInclusive);
    box->setSingleStep(0.1);
    box->setValue(ParameterSimple::value2double(param->getValue()));
    // The node gets the value the box shows, never a rounded or exponent form of it.
    connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        // This stores 12.5 as "12.5" and 0.000001 as "0.000001", where a general conversion could
        // give "1e-06".
        param->setValue(S(editortext::DecimalText(v)));
        emit sig_chenged();
    });
    connect(this, &ParamSimple::sig_update, box,
            [this, box] { box->setValue(ParameterSimple::value2double(param->getValue())); });
}

void ParamSimple::_addRadioButtons() {
    auto* group = new QGroupBox(titleText, this);
    auto* layout = new QVBoxLayout(group);
    controlLayout->addWidget(group, 0, 0);
    // The group box draws its own title and does not use titleFont, so the emphasis is set through
    // a style sheet.
    if (param->getVisualParams().importance < 2) group->setStyleSheet("QGroupBox { font-weight: bold; }");
    const std::string value = param->getValue();
    for (const std::string& entry : param->getFasets().enumeration) {
        // Siblings in the group, so the buttons exclude each other.
        auto* button = new QRadioButton(Q(entry), group);
        layout->addWidget(button);
        // A stored value that matches no entry leaves all the buttons unchecked, which shows that
        // nothing valid is chosen yet.
        if (entry == value) button->setChecked(true);
        // The entry is copied into the handler, because the loop's reference is gone by the time
        // of a click.
        connect(button, &QRadioButton::clicked, this, [this, entry] {
            param->setValue(entry);
            emit sig_chenged();
        });
        // A button only ever checks itself, so a value matching no entry keeps the old check.
        connect(this, &ParamSimple::sig_update, button, [this, button] {
            if (S(button->text()) == param->getValue()) button->setChecked(true);
        });
    }
}

// ---------------------------------------------------------------- line edits

QLineEdit* ParamSimple::addTextField(const char* pattern) {
    // The title takes row 0 and the edit row 1, column 0; addBrowseButton relies on column 1
    // beside it being free.
    controlLayout->addWidget(TitleLabel(this, titleText, titleFont), 0, 0);
    auto* edit = new QLineEdit(this);
    controlLayout->addWidget(edit, 1, 0);
    // Set before textChanged is connected, so the starting text is neither stored again nor
    // reported, and it gets its colour only from the first change on.
    edit->setText(Q(param->getValue()));
    QRegularExpressionValidator* validator = nullptr;
    if (pattern) {
        validator = new QRegularExpressionValidator(CaseInsensitive(pattern), edit);
        edit->setValidator(validator);
    }
    // Every text is stored, complete or not; a validated field only shows which it is.
    connect(edit, &QLineEdit::textChanged, this, [this, edit, validator](const QString& text) {
        param->setValue(S(text));
        if (validator) {
            // validate takes its text by non-const reference and may alter it, so it works on a
            // copy.
            QString copy = text;
            int pos = 0;
            // With the email pattern "a@" is only a possible beginning and turns red, while "a@b"
            // is complete and turns black. Both are stored.
            const bool complete = validator->validate(copy, pos) == QValidator::Acceptable;
            edit->setStyleSheet(complete ? "QLineEdit { color: black;}" : "QLineEdit { color: red;}");
        }
        emit sig_chenged();
    });
    connect(this, &ParamSimple::sig_update, edit, [this, edit] { edit->setText(Q(param->getValue())); });
    return edit;
}

void ParamSimple::addBrowseButton(QLineEdit* edit, bool folder) {
    auto* button = new QPushButton("...", this);
    button->setMaximumWidth(20);
    controlLayout->addWidget(button, 1, 1);
    connect(button, &QPushButton::clicked, this, [this, edit, folder] {
        // The dialog opens at the path stored now, not at the one from when the row was built.
        const QString start = Q(param->getValue());
        const QString path = folder ? QFileDialog::getExistingDirectory(this, titleText, start, QFileDialog::ShowDirsOnly)
                                    : QFileDialog::getOpenFileName(this, titleText, start, "All files (*)");
        // A cancelled dialog returns an empty path, which must not erase the stored one.
        if (path.isEmpty()) return;
        edit->setText(path);
        // Stored and reported also when the same path was chosen again.
        emit edit->textChanged(path);
    });
}

void ParamSimple::_addLineEdit() { addTextField(nullptr); }

void ParamSimple::_addLineEdit_dirPath() { addBrowseButton(addTextField(nullptr), true); }

void ParamSimple::_addLineEdit_filePath() { addBrowseButton(addTextField(nullptr), false); }

void ParamSimple::_addLineEdit_email() { addTextField(kEmailExpression); }

// Only the display is masked; the handlers from addTextField still store the typed text.
void ParamSimple::_addLineEdit_password() { addTextField(nullptr)->setEchoMode(QLineEdit::Password); }

// The typed case is kept here, while the list version, _addListItems_fitkeys, turns its items into
// capitals.
void ParamSimple::_addLineEdit_fitkey() { addTextField(kFitKeyExpression); }

void ParamSimple::_addLineEdit_filterkey() { addTextField(kItemExpression); }

// ---------------------------------------------------------------- lists

void ParamSimple::addListField(std::function<QStringList()> askItems) {
    // The list operations need the derived type; a parameter that is not a ParameterList gets no
    // list control.
    auto* list = dynamic_cast<ParameterList*>(param);
    if (!list) return;
    controlLayout->addWidget(TitleLabel(this, titleText, titleFont), 0, 0);
    auto* view = new ListView(list, this);
    // The view covers rows 1 and 2 of columns 0 and 1, leaving column 2 for the two buttons beside
    // it.
    controlLayout->addWidget(view, 1, 0, 2, 2);
    auto* addButton = new QPushButton("Add", this);
    controlLayout->addWidget(addButton, 1, 2);
    auto* deleteButton = new QPushButton("Delete", this);
    deleteButton->setEnabled(false);
    controlLayout->addWidget(deleteButton, 2, 2);

    // askItems is copied into the handler, since it runs long after this call has returned. An
    // empty result means the user gave nothing, and then no change is reported.
    connect(addButton, &QPushButton::clicked, this, [this, view, askItems] {
        const QStringList items = askItems();
        if (items.isEmpty()) return;
        // The view stores the items in the parameter itself, so sig_chenged is emitted only after
        // the parameter has been updated.
        view->addItems(items);
        emit sig_chenged();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this, view] {
        // deleteItem ignores an invalid index, and it reports the lost selection, which disables
        // Delete until a row is chosen again.
        view->deleteItem(view->getCurrentIndex());
        emit sig_chenged();
    });
    // At its least count a selection leaves Delete as it is (disabled since the last
    // delete, so the list cannot go below that count).
    connect(view, &ListView::sig_isSelected, deleteButton, [view, deleteButton](bool selected) {
        // With a least count of 2 and three items, a click enables Delete. Deleting leaves two
        // items and disables it, and further clicks keep it so until an added item brings the
        // count back to three.
        if (!selected) deleteButton->setEnabled(false);
        else if (!view->isWithMimimumItems()) deleteButton->setEnabled(true);
    });
    connect(this, &ParamSimple::sig_update, view, &ListView::sl_reinit);
}

void ParamSimple::_addListItems() {
    addListField([this] {
        const QString item = DialogAddItem::create(CaseInsensitive(kItemExpression), this);
        // Cancel and an empty Ok both add nothing. Since the pattern accepts from one character
        // up, the empty text is the only typed answer that could fail to match.
        return item.isEmpty() ? QStringList() : QStringList{item};
    });
}

void ParamSimple::_addListItems_filterKeys() { _addListItems(); }

void ParamSimple::_addListItems_fitkeys() {
    addListField([this] {
        const QString item = DialogAddItem::create(CaseInsensitive(kFitKeyExpression), this);
        // Raised to capitals here because the case-insensitive check also lets small letters
        // through: "ab1" is added as "AB1".
        return item.isEmpty() ? QStringList() : QStringList{item.toUpper()};
    });
}

void ParamSimple::_addListItems_filePaths() {
    // Several files may be picked at once and each becomes an item of its own. Paths are not held
    // to an item expression, and a cancelled dialog returns an empty list.
    addListField([this] { return QFileDialog::getOpenFileNames(this, titleText); });
}
