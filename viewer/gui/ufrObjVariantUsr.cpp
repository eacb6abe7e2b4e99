/*
 * Shows the user's marks, kept in database tables of one list, as a paged grid that can be
 * filtered, sorted and edited, and moves the picture to the selected mark. The buttons start an
 * operation on the list; the list answers with events whose handlers set the controls and refill
 * the grid, and the button then shows the outcome kept in pendingError_. A refill counts the
 * filtered marks, gives the count to the navigator and reads one page. An edit is checked, written
 * by the mark's id and redrawn. The flags cellHandler_ and selectionHandler_ keep the grid's own
 * signals quiet while code changes it.
 */
#include "ufrObjVariantUsr.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezStrConvert.h"
#include "uKezSurvey.h"
#include "ufmMessageDlg.h"
#include "ufrDataNavigator.h"
#include "ufrProgress.h"

namespace {

// The mark's fid, stored on the cell of the fixed column. Updates and deletes find the mark by it,
// so they do not depend on the sort, the filter or the page shown.
constexpr int kRowIdRole = Qt::UserRole + 2;
// The text a cell had when it was filled or last written: what a failed check restores.
constexpr int kOldTextRole = Qt::UserRole + 3;

// The design of one data column. The field name goes straight into the SQL text of updates and of
// the sort, so it must be a real column of the mark tables.
struct TColumnDesign {
    const char* title;
    int width, minWidth, maxWidth;  // maxWidth 0: the toolkit's own
    bool centred;
    const char* field;
};
// The place in this table is the column position used throughout: the col constants, the texts of
// AddCellRow, the column menu and the saved widths index by it. Moving an entry means changing
// those with it.
const TColumnDesign kColumns[] = {{"X", 90, 40, 0, true, "fx"},        {"Y", 90, 40, 0, true, "fy"},
                                  {"Draw", 40, 40, 40, false, "fdraw"}, {"Kind", 70, 40, 0, true, "fkind"},
                                  {"Color", 70, 40, 0, false, "fcolor"}, {"Size", 40, 40, 40, true, "fsize"},
                                  {"Text", 90, 40, 0, false, "ftext"}};
// The data columns alone; the grid has one more, the fixed column in front, and GridColumn and
// ColumnIndex convert between the two counts.
constexpr int kColumnCount = 7;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Six hexadecimal digits from 000000 to FFFFFF.
bool IsColorText(const std::string& text) {
    // The cast to unsigned char is needed because isxdigit is undefined for negative values, which
    // bytes of non-ASCII text can have. Small letters pass too; GridValidateEntry turns the text
    // to capitals before it asks.
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Red sits in the lowest byte, then green, then blue. So 255 is pure red, and 33023, which is 255
// + 128 * 256, gives red 255, green 128, blue 0.
QColor ToQColor(int64_t c) {
    return QColor(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255), static_cast<int>((c >> 16) & 255));
}

// The sort marks of the column titles: a small triangle up (ascending) or down.
QIcon SortIcon(bool ascending) {
    QPixmap p(6, 6);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::black);
    const QPolygon up({QPoint(0, 5), QPoint(5, 5), QPoint(3, 0)}), down({QPoint(0, 0), QPoint(5, 0), QPoint(3, 5)});
    g.drawPolygon(ascending ? up : down);
    return QIcon(p);
}

// The pick list of Kind and the colour cells: the editor of a Color cell has a button
// that opens the colour dialog, and a Color cell not in focus shows its colour.
class TVariantUsrDelegate : public QStyledItemDelegate {
public:
    // The grid is the parent and so deletes the delegate, which setItemDelegate would not do. For
    // the same reason Grid must exist before the delegate is made.
    TVariantUsrDelegate(TfrObjVariantUsr* frame) : QStyledItemDelegate(frame->Grid), frame_(frame) {}

    // Kind gets a closed list, so its editor offers just the six known words. The other columns
    // take the toolkit's own editor, and a Color cell's line edit gains the button on top of that.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int position = TfrObjVariantUsr::ColumnIndex(index.column());
        if (position == TfrObjVariantUsr::colKind) {
            auto* combo = new QComboBox(parent);
            for (int k = 0; k < 6; ++k) combo->addItem(Q(TKezVariantUsr::KindWord(k)));
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (position == TfrObjVariantUsr::colColor)
            if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
                QAction* button = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
                button->setText("...");
                button->setObjectName("ColorButton");
                QObject::connect(button, &QAction::triggered, frame_, [this] { frame_->GridEditButtonClick(); });
            }
        return editor;
    }
    // A fixed combo box ignores a text it does not hold, so a cell with an unknown word opens with
    // the first kind shown.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentText(index.data().toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    // The write to the model raises the grid's itemChanged, so a picked kind takes the same path
    // through GridValidateEntry as typed text.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
    // With the focus, a Color cell is painted like the others, so that the current cell stays
    // recognisable. Without it the cell is filled with its colour, leaving a 2 pixel margin. The
    // painter is shared with the other cells, hence the save and restore around the pen change.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool focused = option.state & QStyle::State_HasFocus;
        if (TfrObjVariantUsr::ColumnIndex(index.column()) != TfrObjVariantUsr::colColor || focused) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString text = index.data().toString();
        const QColor colour = ToQColor(TKezVariantUsr::HexToColor(text.toStdString()));
        painter->save();
        painter->fillRect(option.rect.adjusted(2, 2, -2, -2), colour);
        // The digits in black or white, whichever reads on the colour.
        painter->setPen(colour.lightness() > 128 ? Qt::black : Qt::white);
        painter->drawText(option.rect, Qt::AlignCenter, text);
        painter->restore();
    }

private:
    TfrObjVariantUsr* frame_;
};

}  // namespace

bool TfrObjVariantUsr::IsAvailable() { return KezProfile && KezProfile->DevMode; }

// Builds the pages, the grid and the menu first, then connects them, because UpdateLanguage and
// the event handlers touch nearly all of these widgets. Without KezObjects the list stays null and
// the frame is built just the same; the methods that use the list test for that.
TfrObjVariantUsr::TfrObjVariantUsr(QWidget* owner) : TfrObjCustom(owner) {
    setObjectName("frObjVariantUsr");
    list_ = KezObjects ? KezObjects->VariantUsr : nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The tab buttons and their pages.
    auto* tabs = new QWidget(this);
    auto* tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(2, 2, 2, 0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // Addresses of the four members, so that the loop can fill them while it numbers the buttons.
    // The number i is also the index of the page in Notebook1, so the pages must be added in the
    // same order.
    std::array<QToolButton**, 4> tabButtons{&TabPage1, &TabPage2, &TabPage3, &TabPage4};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(tabs);
        b->setObjectName(QString("TabPage%1").arg(i + 1));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setText(QString::number(i + 1));
        b->setProperty("tag", i);
        group->addButton(b);
        tabsLayout->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] { TabPageClick(i); });
        *tabButtons[static_cast<std::size_t>(i)] = b;
    }
    tabsLayout->addStretch(1);
    TabPage1->setChecked(true);
    layout->addWidget(tabs);
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    layout->addWidget(Notebook1);

    // Page 1: the data source.
    auto* page1 = new QWidget(Notebook1);
    page1->setObjectName("Page1");
    auto* l1 = new QHBoxLayout(page1);
    EditDataSource = new QLineEdit(page1);
    EditDataSource->setObjectName("EditDataSource");
    EditDataSource->setAlignment(Qt::AlignCenter);
    l1->addWidget(EditDataSource, 1);
    // Makes a button that starts disabled; the handlers of the list and of the zone enable it once
    // there is something for it to act on.
    const auto button = [](QWidget* parent, QLayout* l, const char* name) {
        auto* b = new QPushButton(parent);
        b->setObjectName(name);
        b->setEnabled(false);
        l->addWidget(b);
        return b;
    };
    BtnDataLoad = button(page1, l1, "BtnDataLoad");
    BtnDataClose = button(page1, l1, "BtnDataClose");
    BtnDataReload = button(page1, l1, "BtnDataReload");
    BtnDataSave = button(page1, l1, "BtnDataSave");
    EditDataSource->setEnabled(false);
    Notebook1->addWidget(page1);

    // Page 2: the data filter.
    auto* page2 = new QWidget(Notebook1);
    page2->setObjectName("Page2");
    auto* l2 = new QHBoxLayout(page2);
    ComboBoxFilter = new QComboBox(page2);
    ComboBoxFilter->setObjectName("ComboBoxFilter");
    ComboBoxFilter->setEditable(true);
    // Typed text must not become an entry: GetTableName uses the index in this box as the index in
    // the list's Tables, and an extra entry would shift the two apart.
    ComboBoxFilter->setInsertPolicy(QComboBox::NoInsert);
    // The completer, like the line edit connected further down, exists because the box was made
    // editable first; before that call both would be null.
    ComboBoxFilter->completer()->setCompletionMode(QCompleter::InlineCompletion);
    EditDataFilter = new QLineEdit(page2);
    EditDataFilter->setObjectName("EditDataFilter");
    EditDataFilter->setAlignment(Qt::AlignCenter);
    BtnDataFilterExact = new QToolButton(page2);
    BtnDataFilterExact->setObjectName("BtnDataFilterExact");
    BtnDataFilterExact->setCheckable(true);
    BtnDataFilterExact->setText("=");
    l2->addWidget(ComboBoxFilter, 1);
    l2->addWidget(EditDataFilter, 1);
    l2->addWidget(BtnDataFilterExact);
    BtnDataFilterOn = button(page2, l2, "BtnDataFilterOn");
    BtnDataFilterOff = button(page2, l2, "BtnDataFilterOff");
    Notebook1->addWidget(page2);
    SetFilterControls(false);

    // Page 3: the data display.
    auto* page3 = new QWidget(Notebook1);
    page3->setObjectName("Page3");
    auto* l3 = new QHBoxLayout(page3);
    const auto toggle = [page3, l3](const char* name) {
        auto* b = new QToolButton(page3);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(true);
        l3->addWidget(b);
        return b;
    };
    BtnDisplay = toggle("BtnDisplay");
    BtnLegend = toggle("BtnLegend");
    for (int k = 0; k < 6; ++k) {
        // The number k has three uses that must agree: the value stored in fkind, the index of the
        // button, and the bit in the list's DrawEnsemble.
        BtnKind[static_cast<std::size_t>(k)] = toggle(("BtnKind" + std::to_string(k)).c_str());
        BtnKind[static_cast<std::size_t>(k)]->setText(Q(TKezVariantUsr::KindWord(k)));
        BtnKind[static_cast<std::size_t>(k)]->setProperty("tag", k);
        connect(BtnKind[static_cast<std::size_t>(k)], &QToolButton::clicked, this, &TfrObjVariantUsr::BtnKindClick);
    }
    l3->addStretch(1);
    Notebook1->addWidget(page3);

    // Page 4: extras.
    auto* page4 = new QWidget(Notebook1);
    page4->setObjectName("Page4");
    auto* l4 = new QHBoxLayout(page4);
    ChbFitNav = new QCheckBox(page4);
    ChbFitNav->setObjectName("ChbFitNav");
    ChbFitNav->setChecked(true);
    ChbFitNavScl = new QCheckBox(page4);
    ChbFitNavScl->setObjectName("ChbFitNavScl");
    l4->addWidget(ChbFitNav);
    l4->addWidget(ChbFitNavScl);
    l4->addStretch(1);
    Notebook1->addWidget(page4);
    Notebook1->setCurrentIndex(0);

    // The grid: the fixed column "#" holds each row's mark id.
    Grid = new QTableWidget(0, kColumnCount + 1, this);
    Grid->setObjectName("Grid");
    Grid->verticalHeader()->hide();
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A single click just selects, which may move the picture to the mark; an editor opens on a
    // double click, the edit key or typing.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    Grid->setHorizontalHeaderItem(0, new QTableWidgetItem("#"));
    Grid->setColumnWidth(0, 24);
    for (int p = 0; p < kColumnCount; ++p) {
        Grid->setHorizontalHeaderItem(GridColumn(p), new QTableWidgetItem(kColumns[p].title));
        Grid->setColumnWidth(GridColumn(p), kColumns[p].width);
    }
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->setItemDelegate(new TVariantUsrDelegate(this));
    Grid->setEnabled(false);
    layout->addWidget(Grid, 1);
    GridNavigator = new TfrDataNavigator(this);
    GridNavigator->setObjectName("GridNavigator");
    GridNavigator->setEnabled(false);
    layout->addWidget(GridNavigator);

    PopupMenu1 = new QMenu(this);
    ItmSeparator = PopupMenu1->addSeparator();
    ItmDefault = PopupMenu1->addAction(QString());
    // Comes after the separator is made, since the column entries are inserted in front of it.
    BuildColumnMenu();

    connect(BtnDataLoad, &QPushButton::clicked, this, &TfrObjVariantUsr::BtnDataLoadClick);
    connect(BtnDataClose, &QPushButton::clicked, this, &TfrObjVariantUsr::BtnDataCloseClick);
    connect(BtnDataReload, &QPushButton::clicked, this, &TfrObjVariantUsr::BtnDataReloadClick);
    connect(BtnDataSave, &QPushButton::clicked, this, &TfrObjVariantUsr::BtnDataSaveClick);
    connect(ComboBoxFilter->lineEdit(), &QLineEdit::editingFinished, this, &TfrObjVariantUsr::ComboBoxFilterEditingDone);
    connect(EditDataFilter, &QLineEdit::returnPressed, this, &TfrObjVariantUsr::BtnDataFilterOnClick);
    connect(BtnDataFilterOn, &QPushButton::clicked, this, &TfrObjVariantUsr::BtnDataFilterOnClick);
    connect(BtnDataFilterOff, &QPushButton::clicked, this, &TfrObjVariantUsr::BtnDataFilterOffClick);
    connect(BtnDisplay, &QToolButton::clicked, this, &TfrObjVariantUsr::BtnDisplayClick);
    connect(BtnLegend, &QToolButton::clicked, this, &TfrObjVariantUsr::BtnLegendClick);
    connect(ItmDefault, &QAction::triggered, this, &TfrObjVariantUsr::ItmColumnDefaultClick);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrObjVariantUsr::PopupMenu1Popup);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { GridHeaderClick(ColumnIndex(column)); });
    // Holds a dragged width inside the column's limits, with 100000 standing in where the design
    // gives no maximum. X pulled to 25 goes back to 40, and Draw stays at 40 whatever is asked.
    // The correction raises this signal again, but then width equals size and it ends there.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        const int p = ColumnIndex(column);
        if (p < 0 || size == 0) return;  // the fixed column, or a hidden one
        const int width = std::clamp(size, kColumns[p].minWidth, kColumns[p].maxWidth ? kColumns[p].maxWidth : 100000);
        if (width != size) Grid->setColumnWidth(column, width);
    });
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0) GridRowHeaderClick(row);
    });
    // The row is -1 when the grid loses its current cell, as it does when it is emptied.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (selectionHandler_ && row >= 0) GridSelection(ColumnIndex(column), row);
    });
    // The grid raises this for changes made by code as well as by the user, and cellHandler_ tells
    // them apart. Draw has no text to check and goes straight to the write. The others are
    // compared with the text stored under kOldTextRole, since the cell already holds the new one.
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!cellHandler_) return;
        const int position = ColumnIndex(item->column());
        if (position == colDraw) {
            GridCheckboxToggled(item->row());
            return;
        }
        if (position < 0) return;
        GridValidateEntry(position, item->row(), item->data(kOldTextRole).toString().toStdString(),
                          item->text().toStdString());
    });
    GridNavigator->OnChange = [this](TfrDataNavigator*, int32_t index) { GridNavigatorChangeItem(index); };
    connect(GridNavigator->BtnItemAdd, &QToolButton::clicked, this, &TfrObjVariantUsr::GridNavigatorItemAddClick);
    connect(GridNavigator->BtnItemDel, &QToolButton::clicked, this, &TfrObjVariantUsr::GridNavigatorItemDelClick);

    UpdateLanguage();
    Handlers(true);
    // The display state was set before this frame listened, so the draw handler is called once by
    // hand. List must be filled in, because the handler drops events of other lists.
    if (list_) {
        TKezObjectsEventArgs args;
        args.List = list_;
        DrawHandler(args);
    }
    // A zone that is already open sends no further state event, so the load controls are enabled
    // here.
    if (KezObjects && KezObjects->Zone()) {
        EditDataSource->setEnabled(true);
        BtnDataLoad->setEnabled(true);
    }
}

// One table of pairs serves both directions, so what the constructor adds is what Release takes
// away. A new event belongs in this table and not in a separate call.
void TfrObjVariantUsr::Handlers(bool add) {
    if (KezSurvey) {
        const auto h = MakeSurveyHandler(&TfrObjVariantUsr::ZonStateHandler, this);
        add ? KezSurvey->Events.AddHandler(h, evnZonState) : KezSurvey->Events.RemoveHandler(h, evnZonState);
    }
    if (!KezObjects) return;
    auto& events = KezObjects->Events;
    const std::pair<void (TfrObjVariantUsr::*)(const TKezObjectsEventArgs&), TKezObjectsEvent> handlers[] = {
        {&TfrObjVariantUsr::OpenHandler, evnVariantUsrOpen},   {&TfrObjVariantUsr::SaveHandler, evnVariantUsrSave},
        {&TfrObjVariantUsr::EditHandler, evnVariantUsrEdit},   {&TfrObjVariantUsr::CloseHandler, evnVariantUsrClose},
        {&TfrObjVariantUsr::DrawHandler, evnVariantUsrDraw}};
    for (const auto& handler : handlers) {
        const auto h = MakeObjectsHandler(handler.first, this);
        add ? events.AddHandler(h, handler.second) : events.RemoveHandler(h, handler.second);
    }
}

// The handlers go first, so that no list event reaches the frame while it is taken apart. The null
// list then makes later clicks return early.
void TfrObjVariantUsr::Release() {
    Handlers(false);
    ClearGrid();
    list_ = nullptr;
    lastSelected_ = -1;
    TfrObjCustom::Release();
}

void TfrObjVariantUsr::UpdateLanguage() {
    const std::string lineBreak = "\n\r";
    // The window title is also the name that ProcessHandler and the open dialog put into their
    // texts, so it has to be set before either runs.
    setWindowTitle(Q(rsfrobjvariantusrcaption));
    TabPage1->setToolTip(Q(rstextdatasource));
    TabPage2->setToolTip(Q(rstextdatafilter));
    TabPage3->setToolTip(Q(rstextdatadisplay));
    TabPage4->setToolTip(Q(rsfrobjvariantusrdataextra));
    EditDataSource->setToolTip(Q(rstextdatasource + lineBreak + rsfrobjvariantusrenterhint));
    BtnDataLoad->setText(Q(rsfrobjvariantusrload));
    BtnDataReload->setText(Q(rstextreload));
    BtnDataClose->setText(Q(rstextclose));
    BtnDataSave->setText(Q(rstextsave));
    ComboBoxFilter->setToolTip(Q(rsfrobjvariantusrselectid));
    EditDataFilter->setToolTip(Q(rsfrobjvariantusrenterparams + lineBreak + rsfrobjvariantusrenterhint));
    BtnDataFilterExact->setToolTip(Q(rstextexactlyequal));
    BtnDataFilterOn->setText(Q(rstextsearch));
    BtnDataFilterOff->setText(Q(rstextreset));
    BtnDisplay->setText(Q(rstextdisplay));
    BtnLegend->setText(Q(rstextlegend));
    ChbFitNav->setText(Q(rsfrobjvariantusrfitnav));
    ChbFitNavScl->setText(Q(rsfrobjvariantusrfitnavscl));
    ItmDefault->setText(Q(rstextdefault));
    GridNavigator->UpdateLanguage();
}

// ---- loading, saving, closing ----

void TfrObjVariantUsr::WithProgress(const std::string& caption, bool cancel, const std::function<void()>& operation) {
    // Drops an older failure, so that what is stored after the operation belongs to it.
    pendingError_.clear();
    ShowProgress(caption, "", -1, cancel, nullptr);
    // Only around the frame's own operation, so other lists' progress never drives this panel.
    const auto h = MakeObjectsHandler(&TfrObjVariantUsr::ProcessHandler, this);
    KezObjects->Events.AddHandler(h, evnObjProcess);
    // The cleanup sits in a destructor so that it also runs when the operation throws. Otherwise
    // the handler would stay attached, the panel would stay up and busy_ would go on holding back
    // messages.
    struct Finish {
        TfrObjVariantUsr* frame;
        TKezObjectsHandler handler;
        ~Finish() {
            KezObjects->Events.RemoveHandler(handler, evnObjProcess);
            frame->busy_ = false;
            GetProgress()->Finish();
        }
    } finish{this, h};
    // While this is set, ReportForeign stays silent and the button that started the operation
    // shows the one message. It is set after the guard exists, which clears it again.
    busy_ = true;
    operation();
}

// Resets cancelled_ before the load; ProcessHandler sets it if the user stops the load, and the
// calling button reads it afterwards to choose between the cancel text and the result.
void TfrObjVariantUsr::DataOpen(const std::string& path, const std::string& caption) {
    cancelled_ = false;
    WithProgress(caption, true, [this, &path] { list_->Open(path); });
}

// Offers no cancel, unlike a load.
void TfrObjVariantUsr::DataSave(const std::string& caption) {
    WithProgress(caption, false, [this] { list_->Save(); });
}

// Runs during the list's own work. For a load it passes the panel's cancel state back through the
// pointer in the arguments, where the list can read it, and remembers it in cancelled_. For a save
// it just sets the text.
void TfrObjVariantUsr::ProcessHandler(const TKezObjectsEventArgs& args) {
    const std::string name = "<" + ReplaceAppNames(windowTitle().toStdString()) + ">";
    if (args.Operation == evnVariantUsrOpen) {
        if (args.Cancel) *args.Cancel = GetProgress()->Canceled();
        if (args.Cancel && *args.Cancel)
            cancelled_ = true;
        else
            GetProgress()->SetText(FormatDot(rstextobjectsloading, {name}));
    } else if (args.Operation == evnVariantUsrSave) {
        GetProgress()->SetText(FormatDot(rstextobjectssaving, {name}));
    }
}

// Tells whether the caller may go on and give up the present contents. That is so when nothing has
// changed, when the user declines the save, or when the save went through. Cancelling the
// question, or closing it without an answer, gives false. The caption is that of the button that
// asked, and it heads the progress panel.
bool TfrObjVariantUsr::ConfirmSave(const std::string& caption) {
    if (!list_ || list_->State != lsChanged) return true;
    const int answer = ShowMessageDlg(Format(rstextconfirmsavefile, {list_->FileName}), mtConfirmation,
                                      {mbYes, mbNo, mbCancel}, nullptr, true);
    if (answer == mrNo) return true;
    if (answer != mrYes) return false;
    DataSave(caption);
    // A save that failed keeps the list; the load or close that asked stops here.
    if (list_->State == lsChanged) {
        ShowResult(rsfrobjvariantusrsavingcomplete);
        return false;
    }
    return true;
}

// The same text heads both outcomes; a stored failure turns it into an error message with the
// details below. The failure is cleared once shown, so the next message does not repeat it.
void TfrObjVariantUsr::ShowResult(const std::string& text) {
    if (!pendingError_.empty())
        ShowMessageDlg(text + "\r\n" + pendingError_, mtError, {mbOK}, nullptr, true);
    else
        ShowMessageDlg(text, mtInformation, {mbOK}, nullptr, true);
    pendingError_.clear();
}

// Null means success and empties the stored text, so a handler can pass on the event's failure
// without testing it.
void TfrObjVariantUsr::SetError(const std::exception* failure) {
    pendingError_ = failure ? Format(rstextexception, {ExceptionClassName(*failure), failure->what()}) : std::string();
}

// For operations that something other than this frame's buttons started: no button waits to show
// the outcome, so a failure is shown here, while success passes without a message.
void TfrObjVariantUsr::ReportForeign(const std::string& text) {
    if (!busy_ && !pendingError_.empty()) ShowResult(text);
}

// Asks about unsaved changes before the dialog, so a cancelled question leaves both the list and
// the screen alone. Failures of the load do not show here directly: OpenHandler stores them and
// ShowResult picks them up at the end.
void TfrObjVariantUsr::BtnDataLoadClick() {
    if (!list_ || !KezObjects) return;
    const std::string caption = BtnDataLoad->text().toStdString();
    if (!ConfirmSave(caption)) return;
    QFileDialog dialog(this);
    dialog.setObjectName("OpenDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({"*.toc (*.toc)", "*.* (*)"});
    dialog.setWindowTitle(Q(rstextopenfile + ". " + windowTitle().toStdString()));
    // Starts in the folder of the open file, else in that of the zone. With neither, the dialog
    // chooses its own.
    if (list_->State != lsClosed)
        dialog.setDirectory(Q(ExtractFilePath(list_->FileName)));
    else if (KezObjects->Zone())
        dialog.setDirectory(Q(KezObjects->Zone()->GetFolder()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    DataOpen(dialog.selectedFiles().front().toStdString(), caption);
    KezObjects->Redraw();
    ShowResult(cancelled_ ? rsfrprogresslabelcancel : rsfrobjvariantusrloadingcomplete);
}

void TfrObjVariantUsr::BtnDataCloseClick() {
    if (!list_ || !KezObjects || !ConfirmSave(BtnDataClose->text().toStdString())) return;
    pendingError_.clear();
    // Closing has no progress panel, so busy_ is set by hand to keep CloseHandler from showing a
    // message ahead of the one below.
    busy_ = true;
    list_->Close();
    busy_ = false;
    KezObjects->Redraw();
    ShowResult(rsfrobjvariantusrunloaded);
}

void TfrObjVariantUsr::BtnDataReloadClick() {
    if (!list_ || !KezObjects) return;
    DataOpen(list_->FileName, BtnDataReload->text().toStdString());
    KezObjects->Redraw();
    ShowResult(cancelled_ ? rsfrprogresslabelcancel : rsfrobjvariantusrloadingcomplete);
}

void TfrObjVariantUsr::BtnDataSaveClick() {
    // The state is tested here as well as on the button, so nothing is written unless there are
    // changes.
    if (!list_ || list_->State != lsChanged) return;
    DataSave(BtnDataSave->text().toStdString());
    ShowResult(rsfrobjvariantusrsavingcomplete);
}

// ---- the list's events ----

void TfrObjVariantUsr::SetFilterControls(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBoxFilter, EditDataFilter, BtnDataFilterExact,
                                                      BtnDataFilterOn, BtnDataFilterOff})
        w->setEnabled(enabled);
}

// Brings the frame in line with the list after a load, whoever started it. Success enables the
// controls, fills the table box and shows the first table. Failure with the list closed disables
// them and leaves the reason in pendingError_.
void TfrObjVariantUsr::OpenHandler(const TKezObjectsEventArgs& args) {
    if (!list_ || args.List != list_) return;
    SetError(args.Failure);
    // A missing file leaves the open list as it was, and so the frame.
    if (args.Failure && list_->State != lsClosed) {
        ReportForeign(rsfrobjvariantusrloadingcomplete);
        return;
    }
    const bool ok = !args.Failure;
    EditDataSource->setText(Q(list_->FileName));
    BtnDataClose->setEnabled(ok);
    BtnDataReload->setEnabled(ok);
    // A file without marks has no frame to filter.
    SetFilterControls(ok && list_->Tables.Count() > 0);
    Grid->setEnabled(ok);
    GridNavigator->setEnabled(ok);
    if (ok && list_->Tables.Count() > 0) {
        ComboBoxFilter->clear();
        // Filled in the order of Tables, because GetTableName turns the index in the box back into
        // a table by that order.
        for (int i = 0; i < list_->Tables.Count(); ++i) ComboBoxFilter->addItem(Q(list_->Tables.GetItem(i).Key));
        ComboBoxFilter->setCurrentIndex(0);
        // The refill runs SQL and can throw. The exception is caught here so that it is reported
        // as the outcome of the load and does not travel back through the event into the list.
        try {
            RefreshData();
        } catch (const std::exception& e) {
            SetError(&e);
        }
    }
    ReportForeign(rsfrobjvariantusrloadingcomplete);
}

void TfrObjVariantUsr::SaveHandler(const TKezObjectsEventArgs& args) {
    if (!list_ || args.List != list_) return;
    SetError(args.Failure);
    BtnDataSave->setEnabled(false);
    ReportForeign(rsfrobjvariantusrsavingcomplete);
}

// A successful edit makes Save available. A failed one is shown at once, since edits come from the
// grid and no button is waiting to report them.
void TfrObjVariantUsr::EditHandler(const TKezObjectsEventArgs& args) {
    if (!list_ || args.List != list_) return;
    if (!args.Failure) {
        BtnDataSave->setEnabled(true);
        return;
    }
    SetError(args.Failure);
    ShowResult(rsfrobjvariantusrerrorediting);
}

// Empties the table box along with the fields. Its index is then -1, GetTableName returns an empty
// name, and the methods that query stop on that.
void TfrObjVariantUsr::CloseHandler(const TKezObjectsEventArgs& args) {
    if (!list_ || args.List != list_) return;
    SetError(args.Failure);
    EditDataSource->clear();
    ComboBoxFilter->clear();
    ComboBoxFilter->setEditText(QString());
    EditDataFilter->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{BtnDataClose, BtnDataReload, BtnDataSave})
        w->setEnabled(false);
    SetFilterControls(false);
    ClearGrid();
    Grid->setEnabled(false);
    GridNavigator->setEnabled(false);
    ReportForeign(rsfrobjvariantusrunloaded);
}

// Copies the list's display state to the buttons. DrawEnsemble holds one bit for each kind, so 5,
// bits 0 and 2, checks kinds 0 and 2. Setting the buttons does not run their handlers, which
// listen to clicks and not to state changes, so this cannot loop.
void TfrObjVariantUsr::DrawHandler(const TKezObjectsEventArgs& args) {
    if (!list_ || args.List != list_) return;
    BtnDisplay->setChecked(list_->DrawEnable);
    BtnLegend->setChecked(list_->DrawLegend);
    for (int k = 0; k < 6; ++k) BtnKind[static_cast<std::size_t>(k)]->setChecked(list_->DrawEnsemble & (1 << k));
}

// Just the source controls follow the zone here; the rest follow the list's own open and close
// events.
void TfrObjVariantUsr::ZonStateHandler(const TKezSurveyEventArgs& args) {
    EditDataSource->setEnabled(args.State);
    BtnDataLoad->setEnabled(args.State);
}

// ---- pages and buttons ----

void TfrObjVariantUsr::TabPageClick(int page) { Notebook1->setCurrentIndex(page); }

// Turns typed text back into a table: an exact match with the same case is selected, and anything
// else falls back to the first entry. An empty box has no first entry, hence the early return.
void TfrObjVariantUsr::ComboBoxFilterEditingDone() {
    if (ComboBoxFilter->count() == 0) return;
    const int index = ComboBoxFilter->findText(ComboBoxFilter->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ComboBoxFilter->setCurrentIndex(index >= 0 ? index : 0);
}

// Serves the search button, the Enter key in the filter field and the reset. It takes table, text
// and the exact switch as they stand at that moment and goes back to the first mark.
void TfrObjVariantUsr::BtnDataFilterOnClick() {
    if (!list_ || list_->State == lsClosed) return;
    try {
        RefreshData();
    } catch (const std::exception& e) {
        SetError(&e);
        ShowResult(rsfrobjvariantusrerrorediting);
    }
}

// Searching with an empty text drops the condition, so the reset is a search for the whole table.
// The chosen table and the exact switch stay as they were.
void TfrObjVariantUsr::BtnDataFilterOffClick() {
    EditDataFilter->clear();
    BtnDataFilterOnClick();
}

void TfrObjVariantUsr::BtnDisplayClick() {
    if (list_) list_->SetDrawEnable(BtnDisplay->isChecked());
}

void TfrObjVariantUsr::BtnLegendClick() {
    if (list_) list_->SetDrawLegend(BtnLegend->isChecked());
}

// Rebuilds the whole set from the six buttons, whichever was clicked; it is the reverse of
// DrawHandler. Kinds 1 and 3 checked give 2 + 8 = 10.
void TfrObjVariantUsr::BtnKindClick() {
    if (!list_) return;
    int32_t set = 0;
    for (int k = 0; k < 6; ++k)
        if (BtnKind[static_cast<std::size_t>(k)]->isChecked()) set |= 1 << k;
    list_->SetDrawEnsemble(set);
}

// ---- the shown data ----

std::string TfrObjVariantUsr::GetTableName() const {
    // An empty result means there is no table to query, and the callers stop on it. The upper
    // bound guards against a box and a list that do not match in length.
    const int index = ComboBoxFilter->currentIndex();
    if (!list_ || index < 0 || index >= list_->Tables.Count()) return {};
    return list_->Tables.GetItem(index).Value;
}

// Adds the where part and appends its value, if there is one, to values. The text is trimmed
// first, and an empty one adds neither. With "ab" typed, an exact search binds "ab", and a loose
// one binds "%AB%" against the text in capitals. The question marks are matched by order, so a
// caller must append its own values after this call.
std::string TfrObjVariantUsr::AddFilter(std::string sql, TKezSqlValues& values) const {
    const std::string text = TrimText(EditDataFilter->text().toStdString());
    if (text.empty()) return sql;
    if (BtnDataFilterExact->isChecked()) {
        values.emplace_back(text);
        return sql + " where ftext = ?";
    }
    values.emplace_back("%" + UpperCaseAscii(text) + "%");
    return sql + " where upper(ftext) like ?";
}

// A column name cannot be bound as a value, so it comes from the fixed design table. Without a
// sorted column the rows keep the order the database gives. This part has to stand after the where
// and before the limit.
std::string TfrObjVariantUsr::AddOrder(std::string sql) const {
    if (sortColumn_ < 0) return sql;
    return sql + " order by " + kColumns[sortColumn_].field + (ascending_ ? " asc" : " desc");
}

// Counts with the same filter that FillPage uses; if the two differed, the navigator would offer
// pages that do not exist or miss some that do.
int32_t TfrObjVariantUsr::CountMarks() {
    const std::string table = GetTableName();
    if (table.empty()) return 0;
    TKezSqlValues values;
    TKezQuery& q = list_->DataBase->Query;
    // The query belongs to the database and is shared with the other reads of this frame, so it is
    // closed on the way out even when opening or reading it throws.
    struct Close {
        TKezQuery& q;
        ~Close() { q.Close(); }
    } close{q};
    q.Open(AddFilter("select count(*) from \"" + table + "\"", values), values);
    return static_cast<int32_t>(q.Field(0).AsInteger());
}

// The count has to reach the navigator first, since FillPage asks it for the range to read. It is
// set quietly because the navigator's own event would fill the page once more, take the focus and
// move the picture.
void TfrObjVariantUsr::RefreshData() {
    SetItemsQuietly(CountMarks(), 0);
    FillPage();
}

// Forgetting the last selected id lets the same mark move the picture again after the next fill.
void TfrObjVariantUsr::ClearGrid() {
    cellHandler_ = false;
    Grid->setRowCount(0);
    cellHandler_ = true;
    lastSelected_ = -1;
}

// Appends one row from the query's current record, reading fields by their place in FillPage's
// select. It has to run with cellHandler_ off, or the new cells would be taken for edits by the
// user.
void TfrObjVariantUsr::AddCellRow(const TKezQuery& q) {
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    auto* fixed = new QTableWidgetItem();
    // Enabled alone: the cell can be clicked, which selects the row, but it can be neither edited
    // nor selected itself.
    fixed->setFlags(Qt::ItemIsEnabled);
    fixed->setData(kRowIdRole, QVariant::fromValue<qlonglong>(q.Field(0).AsInteger()));
    Grid->setItem(row, 0, fixed);
    // In the order of kColumns, which is not the order of the select: colour, field 6, comes
    // before size, field 5. A stored fdraw other than 1 shows as not drawn.
    const std::string texts[kColumnCount] = {FloatToStrFDot(3, q.Field(1).AsFloat()),
                                             FloatToStrFDot(3, q.Field(2).AsFloat()),
                                             q.Field(3).AsInteger() == 1 ? "1" : "0",
                                             TKezVariantUsr::KindWord(q.Field(4).AsInteger()),
                                             TKezVariantUsr::ColorToHex(q.Field(6).AsInteger()),
                                             std::to_string(q.Field(5).AsInteger()),
                                             q.Field(7).AsString()};
    for (int p = 0; p < kColumnCount; ++p) {
        auto* item = new QTableWidgetItem();
        // Here the check box is the value, so the cell has no text, no remembered old text and no
        // edit flag.
        if (p == colDraw) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(texts[p] == "1" ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setText(Q(texts[p]));
            item->setData(kOldTextRole, Q(texts[p]));
        }
        if (kColumns[p].centred) item->setTextAlignment(Qt::AlignCenter);
        Grid->setItem(row, GridColumn(p), item);
    }
}

// Empties the grid and reads the navigator's current page into it, with the present filter and
// sort. With no table chosen the grid just stays empty. It does not count, so the navigator must
// already hold the right number.
void TfrObjVariantUsr::FillPage() {
    cellHandler_ = false;
    Grid->setUpdatesEnabled(false);
    // Restores painting and edit handling on each way out, including the early return and a query
    // that throws; without it the grid would stay frozen.
    struct Restore {
        TfrObjVariantUsr* f;
        ~Restore() {
            f->Grid->setUpdatesEnabled(true);
            f->cellHandler_ = true;
        }
    } restore{this};
    // Removing the rows moves the current cell, and that must not count as a selection.
    selectionHandler_ = false;
    Grid->setRowCount(0);
    selectionHandler_ = true;
    lastSelected_ = -1;
    const std::string table = GetTableName();
    if (table.empty() || !list_) return;
    int32_t first = 0, last = 0;
    GridNavigator->GetPageRange(first, last);
    TKezSqlValues values;
    std::string sql = AddFilter("select fid, fx, fy, fdraw, fkind, fsize, fcolor, ftext from \"" + table + "\"", values);
    sql = AddOrder(sql) + " limit ? offset ?";
    // Appended in the order of the question marks: the filter's value, if there is one, then the
    // page size, then the offset. With a page size of 50 and first at 100 the query skips 100
    // marks and reads the next 50.
    values.emplace_back(int64_t{GridNavigator->PageSize});
    values.emplace_back(int64_t{first});
    TKezQuery& q = list_->DataBase->Query;
    struct Close {
        TKezQuery& q;
        ~Close() { q.Close(); }
    } close{q};
    q.Open(sql, values);
    while (!q.Eof()) {
        AddCellRow(q);
        q.Next();
    }
}

// Goes to a mark by its place in the whole filtered list: reads its page, makes its row current
// and handles the selection. With no marks it ends after the fill, which has emptied the grid.
void TfrObjVariantUsr::GridNavigatorChangeItem(int32_t index) {
    FillPage();
    if (GridNavigator->Count() <= 0) return;
    int32_t page = 0, place = 0;
    GridNavigator->GetPage(page, place);
    // From the place in the list to the row on the page: with 20 marks to a page, index 47 lies on
    // page 2, counted from 0, and 47 - 40 gives row 7.
    const int row = index - GridNavigator->PageSize * page;
    if (row < 0 || row >= Grid->rowCount()) return;
    Grid->setFocus();
    // Column 0 is the fixed one and -1 means no current cell; both become the first data column.
    const int column = std::max(1, Grid->currentColumn());
    // Muted so that the selection is handled once, by the direct call below, whether or not the
    // current cell really changes.
    selectionHandler_ = false;
    Grid->setCurrentCell(row, column);
    selectionHandler_ = true;
    GridSelection(ColumnIndex(column), row);
}

// Sets the navigator without its OnChange running. The callback is moved aside and put back by a
// destructor, so an exception from SetItems cannot leave the navigator disconnected.
void TfrObjVariantUsr::SetItemsQuietly(int32_t count, int32_t index) {
    auto change = std::move(GridNavigator->OnChange);
    GridNavigator->OnChange = nullptr;
    struct Restore {
        TfrDataNavigator* navigator;
        std::function<void(TfrDataNavigator*, int32_t)>& change;
        ~Restore() { navigator->OnChange = std::move(change); }
    } restore{GridNavigator, change};
    GridNavigator->SetItems(count, index);
}

// Uses the index the navigator ended up with and not the one passed in, which may be -1 when an
// insert leaves nothing to show.
void TfrObjVariantUsr::ShowItem(int32_t count, int32_t index) {
    SetItemsQuietly(count, index);
    GridNavigatorChangeItem(GridNavigator->ItemIndex());
}

// Gives -1 for a row outside the page or without a fixed cell; callers read a negative id as no
// mark.
int64_t TfrObjVariantUsr::RowId(int row) const {
    const QTableWidgetItem* item = row >= 0 && row < Grid->rowCount() ? Grid->item(row, 0) : nullptr;
    return item ? item->data(kRowIdRole).toLongLong() : -1;
}

// The check box is given as "1" or "0", the form that UpdateCell expects for Draw.
std::string TfrObjVariantUsr::CellText(int row, int position) const {
    const QTableWidgetItem* item = Grid->item(row, GridColumn(position));
    if (!item) return {};
    if (position == colDraw) return item->checkState() == Qt::Checked ? "1" : "0";
    return item->text().toStdString();
}

// ---- editing ----

void TfrObjVariantUsr::UpdateCell(int row, int position, const std::string& text) {
    // Writes one checked value to the mark of the given row, converting the text to the type of
    // its field. The checks are in GridValidateEntry, so a new caller has to pass text that is
    // already valid. Table and field names come from the list and the design table, while value
    // and id are bound.
    const std::string table = GetTableName();
    const int64_t id = RowId(row);
    if (!list_ || table.empty() || id < 0) return;
    TKezSqlValue value;
    switch (position) {
        case colX:
        case colY: value = StrToFloatDot(text); break;
        case colDraw: value = int64_t{text == "1" ? 1 : 0}; break;
        case colKind: value = int64_t{TKezVariantUsr::KindOf(text)}; break;
        case colColor: value = TKezVariantUsr::HexToColor(text); break;
        case colSize: {
            int size = 0;
            TryStrToInt(text, size);
            value = int64_t{size};
            break;
        }
        default: value = text; break;
    }
    list_->ExecSql("update \"" + table + "\" set " + kColumns[position].field + " = ? where fid = ?", {value, id});
    if (KezObjects) KezObjects->Redraw();
}

// Accepts or undoes an edit. "12,5" typed in X becomes "12.5", is put back into the cell,
// remembered and written. "-3" in Size fails and the old text returns, with no write. Kind must be
// one of the six words, Color six hexadecimal digits, and Text must not be empty. Unchanged text
// returns at once and costs no write.
void TfrObjVariantUsr::GridValidateEntry(int position, int row, const std::string& oldText, const std::string& newText) {
    if (newText == oldText) return;
    QTableWidgetItem* item = Grid->item(row, GridColumn(position));
    if (!item) return;
    std::string text = newText;
    bool ok = false;
    switch (position) {
        case colX:
        case colY: {
            double value = 0;
            // A decimal comma is accepted; just the first one is turned into a point before the
            // number is read.
            const std::size_t comma = text.find(',');
            if (comma != std::string::npos) text[comma] = '.';
            ok = TKezVariantUsr::ReadCoordinate(text, value);
            break;
        }
        case colKind:
            for (int k = 0; k < 6; ++k) ok = ok || text == TKezVariantUsr::KindWord(k);
            break;
        case colColor:
            text = UpperCaseAscii(text);
            ok = IsColorText(text);
            break;
        case colSize: {
            int size = 0;
            ok = TryStrToInt(text, size) && size >= 0;
            break;
        }
        case colText: ok = !text.empty(); break;
        default: return;
    }
    // Putting the text back would raise itemChanged and lead here again, so edits are muted around
    // it. Good text also becomes the new old text, which a later failed edit restores.
    cellHandler_ = false;
    item->setText(Q(ok ? text : oldText));
    if (ok) item->setData(kOldTextRole, Q(text));
    cellHandler_ = true;
    if (ok) UpdateCell(row, position, text);
}

// Both states are valid, so the toggle skips the check and is written directly.
void TfrObjVariantUsr::GridCheckboxToggled(int row) { UpdateCell(row, colDraw, CellText(row, colDraw)); }

// The dialog opens on the colour chosen last and not on the cell's own. Cancelling it gives an
// invalid colour, and the cell stays as it is.
void TfrObjVariantUsr::GridEditButtonClick() {
    const int row = Grid->currentRow();
    if (row < 0) return;
    const QColor chosen = QColorDialog::getColor(lastColor_, this, QString(), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return;
    lastColor_ = chosen;
    // Packs the parts the way ToQColor unpacks them: red 1, green 2 and blue 3 give 1 + 512 +
    // 196608 = 197121.
    const std::string text = TKezVariantUsr::ColorToHex(chosen.red() + 256 * chosen.green() + 65536 * chosen.blue());
    if (QTableWidgetItem* item = Grid->item(row, GridColumn(colColor))) {
        // The open editor would write its own text back when it closes.
        Grid->closePersistentEditor(item);
        // Muted because the write follows below; otherwise the change of text would cause a second
        // one.
        cellHandler_ = false;
        item->setText(Q(text));
        item->setData(kOldTextRole, Q(text));
        cellHandler_ = true;
    }
    UpdateCell(row, colColor, text);
}

// Inserts a mark at 0, 0 that is drawn, has kind 0, size 30 and colour 255, which is red, and then
// jumps to it so that it can be edited.
void TfrObjVariantUsr::GridNavigatorItemAddClick() {
    const std::string table = GetTableName();
    if (!list_ || list_->State == lsClosed || table.empty()) return;
    list_->ExecSql("insert into \"" + table +
                       "\" (fx, fy, fdraw, fkind, fsize, fcolor, ftext) values (0, 0, 1, 0, 30, 255, ?)",
                   {std::string("New mark")});
    if (KezObjects) KezObjects->Redraw();
    // The jump below goes to the last place, where the new mark is expected; a sort by some column
    // could put it anywhere.
    sortColumn_ = -1;
    ascending_ = true;
    UpdateSortImages();
    // Counted again, so that a failed insert or a filter that hides the new mark leaves
    // the navigator right.
    const int32_t count = CountMarks();
    // When the filter hides everything the count is 0 and the index -1, and the jump just empties
    // the grid.
    ShowItem(count, count - 1);
}

// Deletes the mark of the current row and moves to the one that takes its place in the list, or to
// the last one if the end was deleted.
void TfrObjVariantUsr::GridNavigatorItemDelClick() {
    const int row = Grid->currentRow();
    const std::string table = GetTableName();
    if (!list_ || row < 0 || RowId(row) < 0 || GridNavigator->Count() == 0 || table.empty()) return;
    int32_t page = 0, place = 0;
    GridNavigator->GetPage(page, place);
    // The place in the whole list, taken before the delete changes the pages: with 20 marks to a
    // page, row 4 of page 1 is 24.
    const int32_t index = page * GridNavigator->PageSize + row;
    list_->ExecSql("delete from \"" + table + "\" where fid = ?", {RowId(row)});
    if (KezObjects) KezObjects->Redraw();
    sortColumn_ = -1;
    ascending_ = true;
    UpdateSortImages();
    const int32_t count = CountMarks();
    // If 24 marks are left, place 24 is past the end and becomes 23. An empty list needs its own
    // case, because clamp is undefined when its upper bound, here -1, lies below the lower.
    ShowItem(count, count > 0 ? std::clamp(index, 0, count - 1) : 0);
}

// ---- sorting, selection, columns ----

int TfrObjVariantUsr::SortMark(int position) const {
    // 0 for ascending, 1 for descending and -1 for a column that is not sorted; UpdateSortImages
    // chooses the icon by these numbers.
    return position == sortColumn_ ? (ascending_ ? 0 : 1) : -1;
}

void TfrObjVariantUsr::UpdateSortImages() {
    for (int p = 0; p < kColumnCount; ++p) {
        QTableWidgetItem* title = Grid->horizontalHeaderItem(GridColumn(p));
        const int mark = SortMark(p);
        title->setIcon(mark < 0 ? QIcon() : SortIcon(mark == 0));
    }
}

// Repeated clicks on one title go from ascending to descending to unsorted, and a click on another
// title starts again with ascending. The title of the fixed column opens the column menu instead.
void TfrObjVariantUsr::GridHeaderClick(int position) {
    if (position < 0) {
        const QHeaderView* header = Grid->horizontalHeader();
        // The lower left corner of that title on the screen. It is kept because the menu is opened
        // again at the same spot after a column is switched.
        menuAt_ = header->mapToGlobal(QPoint(header->sectionViewportPosition(0), header->height()));
        PopupMenu1->popup(menuAt_);
        return;
    }
    if (position != sortColumn_) {
        sortColumn_ = position;
        ascending_ = true;
    } else if (ascending_) {
        ascending_ = false;
    } else {
        sortColumn_ = -1;
        ascending_ = true;
    }
    UpdateSortImages();
    // With the list closed just the marks in the titles change; the chosen order applies to the
    // next fill.
    if (!list_ || list_->State == lsClosed) return;
    try {
        RefreshData();
    } catch (const std::exception& e) {
        SetError(&e);
        ShowResult(rsfrobjvariantusrerrorediting);
    }
}

// A click on the row's fixed cell moves the picture even if the mark was already selected, because
// the last id is forgotten first. That brings a mark back after the user has moved the picture
// away.
void TfrObjVariantUsr::GridRowHeaderClick(int row) {
    if (row < 0 || row >= Grid->rowCount()) return;
    lastSelected_ = -1;
    const int column = std::max(1, Grid->currentColumn());
    selectionHandler_ = false;
    Grid->setCurrentCell(row, column);
    selectionHandler_ = true;
    GridSelection(ColumnIndex(column), row);
}

// Centres the picture on the mark when that is switched on. The id is compared first, so moving
// between the cells of one row does nothing. It is remembered before the other tests, so a mark
// selected while centring was off counts as handled.
void TfrObjVariantUsr::GridSelection(int, int row) {
    const int64_t id = RowId(row);
    if (id < 0 || id == lastSelected_) return;
    lastSelected_ = id;
    TKezFits* fits = KezObjects ? KezObjects->DrawFits() : nullptr;
    const std::string table = GetTableName();
    if (!fits || !ChbFitNav->isChecked() || table.empty() || !list_) return;
    TKezQuery& q = list_->DataBase->Query;
    // Position and size are read from the table and not from the cells, whose coordinates have
    // passed through formatting.
    q.Open("select fx, fy, fsize from \"" + table + "\" where fid = ?", {id});
    if (q.Eof()) {
        q.Close();
        return;
    }
    const double x = q.Field(0).AsFloat(), y = q.Field(1).AsFloat(), size = static_cast<double>(q.Field(2).AsInteger());
    q.Close();
    // With scaling the picture is fitted to the square around the mark, otherwise just centred. A
    // mark at 100, 50 with size 30 gives the corners 85, 35 and 115, 65.
    if (ChbFitNavScl->isChecked())
        fits->CenterOnPoints({{x - size / 2, y - size / 2}, {x + size / 2, y + size / 2}}, 1, true);
    else
        fits->CenterOn(x, y);
}

// The entries are put in front of the separator one after another, so entry p of the menu belongs
// to column p; PopupMenu1Popup relies on that order.
void TfrObjVariantUsr::BuildColumnMenu() {
    for (int p = 0; p < kColumnCount; ++p) {
        auto* item = new QAction(kColumns[p].title, PopupMenu1);
        item->setCheckable(true);
        item->setChecked(true);
        item->setData(kColumns[p].width);
        PopupMenu1->insertAction(ItmSeparator, item);
        // Choosing an entry closes the menu, so it is opened again at the same place and several
        // columns can be switched in a row.
        connect(item, &QAction::triggered, this, [this, p, item] {
            SetColumnVisible(p, item->isChecked());
            PopupMenu1->popup(menuAt_);
        });
    }
}

// Takes the check marks from the grid each time the menu opens, since the default entry and the
// loaded settings change columns without touching the menu.
void TfrObjVariantUsr::PopupMenu1Popup() {
    const QList<QAction*> items = PopupMenu1->actions();
    for (int p = 0; p < kColumnCount && p < items.size(); ++p) items[p]->setChecked(!Grid->isColumnHidden(GridColumn(p)));
}

// A column that is shown gets its design width back, and not the width it had before it was
// hidden. The default entry uses this to reset the widths as well.
void TfrObjVariantUsr::SetColumnVisible(int position, bool visible) {
    Grid->setColumnHidden(GridColumn(position), !visible);
    if (visible) Grid->setColumnWidth(GridColumn(position), kColumns[position].width);
}

void TfrObjVariantUsr::ItmColumnDefaultClick() {
    for (int p = 0; p < kColumnCount; ++p) SetColumnVisible(p, true);
}

// ---- settings ----

void TfrObjVariantUsr::SaveSettings() {
    // Two separate switches of the profile decide what is kept: one for the look of the frame,
    // under its object name, and one for the display state of the list, under the list's own
    // section.
    if (!KezProfile || !KezProfile->Ini) return;
    const std::string section = objectName().toStdString();
    if (KezProfile->AppSaveWindows) {
        std::string states;
        // Writes visible and width for each column, joined by colons, as in "1-90:1-90:0-40". A
        // hidden column reports a width of 0, so its design width is saved in its place.
        for (int p = 0; p < kColumnCount; ++p) {
            const int c = GridColumn(p);
            states += (p ? ":" : "") + std::to_string(Grid->isColumnHidden(c) ? 0 : 1) + "-" +
                      std::to_string(Grid->isColumnHidden(c) ? kColumns[p].width : Grid->columnWidth(c));
        }
        KezProfile->Ini->WriteString(section, "GridColumns", states);
        KezProfile->Ini->WriteBool(section, "DataFilterExact", BtnDataFilterExact->isChecked());
        KezProfile->Ini->WriteBool(section, "FitNav", ChbFitNav->isChecked());
        KezProfile->Ini->WriteBool(section, "FitNavScl", ChbFitNavScl->isChecked());
    }
    if (KezProfile->AppSaveParameters && list_) {
        KezProfile->Ini->WriteBool("TKezVariantUsr", "DrawEnable", list_->DrawEnable);
        KezProfile->Ini->WriteBool("TKezVariantUsr", "DrawLegend", list_->DrawLegend);
        KezProfile->Ini->WriteInteger("TKezVariantUsr", "DrawEnsemble", list_->DrawEnsemble);
    }
}

// Reads back what SaveSettings wrote. The present value serves as the default for the switches and
// the display state, so a missing key changes nothing.
void TfrObjVariantUsr::LoadSettings() {
    if (!KezProfile || !KezProfile->Ini) return;
    const std::string section = objectName().toStdString();
    if (KezProfile->AppSaveWindows) {
        const std::string text = KezProfile->Ini->ReadString(section, "GridColumns", "");
        std::vector<std::pair<int, int>> states;
        std::size_t start = 0;
        bool valid = !text.empty();
        // Takes one item up to the next colon or the end. In "1-90:0-40" the first item ends at 4
        // and the next starts at 5; that one ends at 9, the length of the text, so start becomes
        // 10 and the loop stops. An item without a dash or with a bad number ends it early.
        while (valid && start <= text.size()) {
            const std::size_t end = std::min(text.find(':', start), text.size());
            const std::string item = text.substr(start, end - start);
            const std::size_t dash = item.find('-');
            int visible = 0, width = 0;
            valid = dash != std::string::npos && TryStrToInt(item.substr(0, dash), visible) &&
                    TryStrToInt(item.substr(dash + 1), width);
            states.emplace_back(visible, width);
            start = end + 1;
        }
        // All or nothing: the widths are used when the whole text was readable and has an item for
        // each of the seven columns, so a damaged or older setting leaves the design as it is.
        if (valid && states.size() == kColumnCount)
            for (int p = 0; p < kColumnCount; ++p) {
                Grid->setColumnHidden(GridColumn(p), states[static_cast<std::size_t>(p)].first == 0);
                // A hidden column needs no width, as it gets the design one when shown. A width
                // set here still passes the limits in the resize handler, so 500 for Draw ends as
                // 40.
                if (states[static_cast<std::size_t>(p)].first != 0)
                    Grid->setColumnWidth(GridColumn(p), states[static_cast<std::size_t>(p)].second);
            }
        BtnDataFilterExact->setChecked(KezProfile->Ini->ReadBool(section, "DataFilterExact", BtnDataFilterExact->isChecked()));
        ChbFitNav->setChecked(KezProfile->Ini->ReadBool(section, "FitNav", ChbFitNav->isChecked()));
        ChbFitNavScl->setChecked(KezProfile->Ini->ReadBool(section, "FitNavScl", ChbFitNavScl->isChecked()));
    }
    if (KezProfile->AppSaveParameters && list_) {
        // Goes through the list's setters, as the display buttons do, and does not write the
        // fields directly.
        list_->SetDrawEnable(KezProfile->Ini->ReadBool("TKezVariantUsr", "DrawEnable", list_->DrawEnable));
        list_->SetDrawLegend(KezProfile->Ini->ReadBool("TKezVariantUsr", "DrawLegend", list_->DrawLegend));
        list_->SetDrawEnsemble(KezProfile->Ini->ReadInteger("TKezVariantUsr", "DrawEnsemble", list_->DrawEnsemble));
    }
}
