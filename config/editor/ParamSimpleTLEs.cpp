// The TLE list field: the node's satellite element sets edited as one text. Typing
// hands the node the entries that parse; a paste, a load, Clear and leaving the area
// check the whole text, report problems in a box and rewrite the area in the checker's
// layout.
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <functional>
#include <string>
#include <vector>

#include "CheckerTLE.h"
#include "EditorMessageBox.h"
#include "EditorText.h"
#include "ParamSimple.h"
#include "Parameter.h"

using editortext::Q;
using editortext::S;

namespace {

void DefaultWarningBox(QWidget* parent, const QString& title, const QString& text) {
    showEditorMessage(parent, {QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

TLEWarningBox warningBox = DefaultWarningBox;

// Tells a paste (or drop) from typing and reports losing the focus.
class TLEsArea : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    std::function<void()> onPasted;
    std::function<void()> onLeft;
    bool pasting = false;
    // Typed since the text was last checked as a whole.
    bool edited = false;

protected:
    void insertFromMimeData(const QMimeData* source) override {
        pasting = true;
        QPlainTextEdit::insertFromMimeData(source);
        pasting = false;
        if (onPasted) onPasted();
    }

    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        // A context menu takes the focus on its way to a paste.
        if (e->reason() != Qt::PopupFocusReason && onLeft) onLeft();
    }
};

QString __toText(const std::vector<std::string>& lines) {
    QString text;
    for (const std::string& line : lines) text += Q(line) + "\n";
    return text;
}

std::vector<CheckerTLE::TLE> _convert(const std::vector<ParameterListTLEs::TLE>& tles) {
    std::vector<CheckerTLE::TLE> out;
    out.reserve(tles.size());
    for (const auto& t : tles) out.push_back({t.line0, t.line1, t.line2});
    return out;
}

std::vector<ParameterListTLEs::TLE> _convert(const std::vector<CheckerTLE::TLE>& tles) {
    std::vector<ParameterListTLEs::TLE> out;
    out.reserve(tles.size());
    for (const auto& t : tles) out.push_back({t.line0, t.line1, t.line2});
    return out;
}

// The entries of the area that parse without a problem.
int ParseArea(CheckerTLE::Log& log, std::vector<CheckerTLE::TLE>& records, QPlainTextEdit* area) {
    return CheckerTLE::parseTLEs(log, records, S(area->toPlainText()));
}

void StoreRecords(ParamSimple* row, ParameterListTLEs* tles, const std::vector<CheckerTLE::TLE>& records) {
    tles->setTLEs(_convert(records));
    emit row->sig_chenged();
}

void SetAreaQuietly(QPlainTextEdit* area, const QString& text) {
    const QSignalBlocker blocker(area);
    area->setPlainText(text);
}

// The whole check: problems in a box, the area rewritten with the entries that parsed,
// and those entries into the node.
void apply(ParamSimple* row, ParameterListTLEs* tles, QPlainTextEdit* area) {
    CheckerTLE::Log log;
    std::vector<CheckerTLE::TLE> records;
    if (ParseArea(log, records, area) != 0) warningBox(row, "Warning!", __toText(log));
    std::string out;
    CheckerTLE::TLEs2text(log, out, records, false);
    SetAreaQuietly(area, Q(out) + "\n\n");
    StoreRecords(row, tles, records);
}

// On a keystroke: the node follows what parses so far; the area and the user are left
// alone, so an entry being typed is neither erased nor reported half-way.
void applyTyped(ParamSimple* row, ParameterListTLEs* tles, QPlainTextEdit* area) {
    CheckerTLE::Log log;
    std::vector<CheckerTLE::TLE> records;
    ParseArea(log, records, area);
    StoreRecords(row, tles, records);
}

}  // namespace

TLEWarningBox setTLEWarningBox(TLEWarningBox box) {
    const TLEWarningBox previous = warningBox;
    warningBox = box ? box : DefaultWarningBox;
    return previous;
}

void ParamSimple::_addTLEsField() {
    auto* tles = dynamic_cast<ParameterListTLEs*>(param);
    if (!tles) return;

    auto* clearButton = new QPushButton("Clear", this);
    clearButton->setEnabled(false);
    auto* loadButton = new QPushButton("Load from file..", this);
    loadButton->setMinimumWidth(100);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(clearButton);
    buttons->addStretch(1);
    buttons->addWidget(loadButton);
    controlLayout->addLayout(buttons, 0, 0);

    auto* area = new TLEsArea(this);
    area->setMinimumSize(350, 250);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Without a desktop theme the "fixed" system font is the general one.
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily("monospace");
        font.setStyleHint(QFont::TypeWriter);
    }
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    area->setFont(font);
    area->setLineWrapMode(QPlainTextEdit::NoWrap);
    controlLayout->addWidget(area, 1, 0);

    ParamSimple* row = this;
    // Cleared first: the box of the check takes the focus, and that must not check again.
    auto check = [row, tles, area] {
        area->edited = false;
        apply(row, tles, area);
    };

    connect(area, &QPlainTextEdit::textChanged, this, [row, tles, area, clearButton] {
        clearButton->setEnabled(!area->toPlainText().isEmpty());
        if (area->pasting) return;  // checked as a whole once the paste is in
        area->edited = true;
        applyTyped(row, tles, area);
    });
    area->onPasted = check;
    area->onLeft = [area, check] {
        if (area->edited) check();
    };

    connect(clearButton, &QPushButton::clicked, this, [tles, area, clearButton, check] {
        tles->setTLEs({});
        SetAreaQuietly(area, QString());
        check();
        clearButton->setEnabled(false);
    });

    connect(loadButton, &QPushButton::clicked, this, [row, area, clearButton, check] {
        const QString path = QFileDialog::getOpenFileName(row, ParamSimple::tr("Open TLEs File"), QString(),
                                                          ParamSimple::tr("Text file (*.txt);; All files (*)"));
        const QString current = area->toPlainText();
        CheckerTLE::Log log;
        std::string loaded;
        if (CheckerTLE::LoadFromFile(log, loaded, S(path)) != 0 || loaded.empty()) return;
        SetAreaQuietly(area, current.isEmpty() ? Q(loaded) : current + "\n\n" + Q(loaded));
        clearButton->setEnabled(true);
        check();
    });

    // A reload only shows the node: records failing the check stay out of the area but
    // in the node until the text next changes.
    connect(this, &ParamSimple::sig_update, area, [row, tles, area, clearButton] {
        area->edited = false;
        CheckerTLE::Log log;
        std::string out;
        if (CheckerTLE::TLEs2text(log, out, _convert(tles->getTLEs()), true) != 0)
            warningBox(row, "Warning!", __toText(log));
        SetAreaQuietly(area, out.empty() ? QString() : Q(out) + "\n\n");
        clearButton->setEnabled(!area->toPlainText().isEmpty());
    });
}
