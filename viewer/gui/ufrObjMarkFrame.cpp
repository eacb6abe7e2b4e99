/*
 * Drives a table of objects and its tool bar on behalf of one TKezMarkList. Clicks and keys call
 * the list, and the list answers through events: ListHandler then refills the rows and sets the
 * buttons, so the click methods leave the grid contents alone. Moving to a row goes from
 * Grid1Selection or Grid1DblClick to NavigateToObject, which asks the virtual ObjectBox where the
 * object lies on its frame. The flags drawClick_, checkHandler_ and selectionHandler_ keep one
 * user action from setting off a second one. Handlers must be detached while list_ is still set,
 * which fixes the order in Release.
 */
#include "ufrObjMarkFrame.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "udmIcon.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezStrConvert.h"
#include "uKezSurvey.h"
#include "ufmManagerReports.h"
#include "ufmMessageDlg.h"
#include "ufrProgress.h"

// Builds the widgets from the options in kind_. A button whose option is off keeps its null
// pointer, so later code tests the pointer and not the option. The two report buttons are made
// together, so a test of BtnReportSelect covers BtnReportCheck as well.
TfrObjMarkFrame::TfrObjMarkFrame(QWidget* owner, TKezMarkList* list, TKind kind)
    : TfrObjCustom(owner), list_(list), kind_(std::move(kind)) {
    setObjectName(QString::fromStdString(kind_.Name));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(ToolBar1);
    BtnOpen = AddButton("BtnOpen", 0);
    BtnSave = AddButton("BtnSave", 1);
    if (kind_.Add) BtnAdd = AddButton("BtnAdd", 2);
    BtnClose = AddButton("BtnClose", 3);
    if (kind_.Photom) BtnPhotomTask = AddButton("BtnPhotomTask", 4);
    if (kind_.Report) {
        BtnReportSelect = AddButton("BtnReportSelect", 5);
        BtnReportCheck = AddButton("BtnReportCheck", 6);
    }
    ToolBar1->addSeparator();
    BtnView = AddButton("BtnView", 7, true);
    // The tags tell BtnViewClick which switch was pressed. With tracks they run 1, 2, 3, 4 and the
    // legend is 4; without tracks the legend takes 2. A change here must be matched there.
    BtnView->setProperty("tag", 1);
    if (kind_.Tracks) {
        BtnViewTrack = AddButton("BtnViewTrack", 8, true);
        BtnViewTrack->setText("t");
        BtnViewTrack->setProperty("tag", 2);
        BtnViewMark = AddButton("BtnViewMark", 9, true);
        BtnViewMark->setText("m");
        BtnViewMark->setProperty("tag", 3);
    }
    BtnViewLegend = AddButton("BtnViewLegend", 10, true);
    BtnViewLegend->setText("ab");
    BtnViewLegend->setProperty("tag", kind_.Tracks ? 4 : 2);
    for (QToolButton* b : {BtnView, BtnViewTrack, BtnViewMark, BtnViewLegend}) {
        if (!b) continue;
        // AddButton leaves buttons disabled. The display switches and the navigator are enabled at
        // once, because no list event does it for them.
        b->setEnabled(true);
        b->setChecked(true);
        connect(b, &QToolButton::clicked, this, [this, b] { BtnViewClick(b); });
    }
    BtnNavigator = AddButton("BtnNavigator", 11, true);
    BtnNavigator->setEnabled(true);
    BtnNavigator->setChecked(true);
    PmNavigator = new QMenu(this);
    miNavigatorScale = PmNavigator->addAction("Scale");
    miNavigatorScale->setCheckable(true);
    miNavigatorNearest = PmNavigator->addAction("Nearest frame");
    miNavigatorNearest->setCheckable(true);
    miNavigatorNearest->setChecked(true);
    BtnNavigator->setMenu(PmNavigator);
    BtnNavigator->setPopupMode(QToolButton::MenuButtonPopup);
    BtnHelp = AddButton("BtnHelp", 12);
    // The tool tip is also data: BtnHelpClick opens the path it finds here, and ZonStateHandler
    // puts the full path in once the file exists.
    BtnHelp->setToolTip(QString::fromStdString(kind_.ListFile));

    connect(BtnOpen, &QToolButton::clicked, this, &TfrObjMarkFrame::BtnOpenClick);
    connect(BtnSave, &QToolButton::clicked, this, &TfrObjMarkFrame::BtnSaveClick);
    connect(BtnClose, &QToolButton::clicked, this, &TfrObjMarkFrame::BtnCloseClick);
    connect(BtnNavigator, &QToolButton::clicked, this, &TfrObjMarkFrame::BtnNavigatorClick);
    connect(BtnHelp, &QToolButton::clicked, this, &TfrObjMarkFrame::BtnHelpClick);
    if (BtnAdd) connect(BtnAdd, &QToolButton::clicked, this, [this] { BtnAddClick(); });
    if (BtnPhotomTask) connect(BtnPhotomTask, &QToolButton::clicked, this, [this] { BtnPhotomTaskClick(); });
    if (BtnReportSelect) {
        connect(BtnReportSelect, &QToolButton::clicked, this, [this] { BtnReportClick(BtnReportSelect); });
        connect(BtnReportCheck, &QToolButton::clicked, this, [this] { BtnReportClick(BtnReportCheck); });
    }

    Grid1 = new QTableWidget(0, static_cast<int>(kind_.Columns.size()), this);
    Grid1->setObjectName("Grid1");
    layout->addWidget(Grid1);
    // Read before any width is set; a designed width of 0 falls back to this value.
    const int defaultWidth = Grid1->horizontalHeader()->defaultSectionSize();
    for (std::size_t c = 0; c < kind_.Columns.size(); ++c) {
        const int ci = static_cast<int>(c);
        Grid1->setHorizontalHeaderItem(ci, new QTableWidgetItem(QString::fromStdString(kind_.Columns[c].first)));
        Grid1->setColumnWidth(ci, kind_.Columns[c].second > 0 ? kind_.Columns[c].second : defaultWidth);
        // "N" is sorted ascending as designed.
        if (kind_.Columns[c].first == "N") Grid1->horizontalHeaderItem(ci)->setData(Qt::UserRole + 1, 0);
    }
    Grid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    BtnRebuildColumns = new QAction("Select columns", Grid1);
    Grid1->addAction(BtnRebuildColumns);
    connect(BtnRebuildColumns, &QAction::triggered, this, [this] {
        // Qt does not support exceptions leaving a slot through its event loop, so a failure is
        // caught here and handed to ShowError.
        try {
            ChooseColumns(QCursor::pos());
        } catch (const std::exception& e) {
            ShowError(&e);
        }
    });
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Setup(Grid1, &list_->Head, list_->DataBase.get(), &list_->Link, "Marks", "FN");
    // A table view receives its mouse events on the viewport, so a filter on the grid alone would
    // miss the presses on Draw cells.
    Grid1->viewport()->installEventFilter(this);
    connect(Grid1, &QTableWidget::cellDoubleClicked, this, [this] { Grid1DblClick(); });
    // Moving between cells of the same row does not navigate again, and ListHandler turns
    // selectionHandler_ off while it sets the current row itself.
    connect(Grid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int prev, int) {
        if (selectionHandler_ && row != prev) Grid1Selection(row);
    });
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        try {
            ToggleSort(c);
        } catch (const std::exception& e) {
            ShowError(&e);
        }
    });
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c) { ClampWidth(c); });
    UpdateLanguage();
    // Comes last, so that an event finds every widget in place.
    Handlers(true);
}

// Makes a disabled button with its icon and puts it at the end of the tool bar, so the order of
// the calls is the order on screen. Without dmIcon, or with an index past the end of its images,
// the button stays without an icon.
QToolButton* TfrObjMarkFrame::AddButton(const char* name, int image, bool check) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(name);
    b->setCheckable(check);
    b->setEnabled(false);
    if (dmIcon && image < static_cast<int>(dmIcon->ilObjEnabled.size()))
        b->setIcon(QIcon(dmIcon->ilObjEnabled[static_cast<std::size_t>(image)]));
    ToolBar1->addWidget(b);
    return b;
}

// Attaches or detaches this frame, depending on add. The handlers are built again for removal from
// the same method and object, so both directions must go through the same events. It reads the
// event set from list_, which must not be null here.
void TfrObjMarkFrame::Handlers(bool add) {
    const TKezListEvents& ev = list_->ListEvents();
    if (KezSurvey) {
        const auto h = MakeSurveyHandler(&TfrObjMarkFrame::ZonStateHandler, this);
        add ? KezSurvey->Events.AddHandler(h, evnZonState) : KezSurvey->Events.RemoveHandler(h, evnZonState);
    }
    if (!KezObjects) return;
    auto& events = KezObjects->Events;
    const auto process = MakeObjectsHandler(&TfrObjMarkFrame::ProcessHandler, this);
    add ? events.AddHandler(process, evnObjProcess) : events.RemoveHandler(process, evnObjProcess);
    const auto h = MakeObjectsHandler(&TfrObjMarkFrame::ListHandler, this);
    for (TKezObjectsEvent e : {ev.Open, ev.Save, ev.Add, ev.Edit, ev.Close, ev.Draw}) {
        // ProcessHandler already serves this event, so a list that names it among its own does not
        // get ListHandler attached to it too.
        if (e == evnObjProcess) continue;
        add ? events.AddHandler(h, e) : events.RemoveHandler(h, e);
    }
}

// The order matters: Handlers still needs list_, and once the pointer is null the click methods
// that test it return without doing anything.
void TfrObjMarkFrame::Release() {
    Handlers(false);
    ClearRows();
    list_ = nullptr;
    TfrObjCustom::Release();
}

// CaptionText points at the language string and is read afresh on each call, so a changed language
// shows up without rebuilding the frame. Each kind must set the pointer, as it is followed
// unchecked.
void TfrObjMarkFrame::UpdateLanguage() {
    setWindowTitle(QString::fromStdString(ReplaceAppNames(*kind_.CaptionText)));
    BtnOpen->setToolTip(QString::fromStdString(rstextreload));
    BtnSave->setToolTip(QString::fromStdString(rstextsave));
    BtnClose->setToolTip(QString::fromStdString(rstextunload));
    if (BtnPhotomTask) {
        QString res = QString::fromStdString(rstextnewresearchobject).toLower();
        BtnPhotomTask->setToolTip(QString::fromStdString(rsfmphotomtaskcaption) + ": " + res);
    }
    if (BtnReportSelect) {
        BtnReportSelect->setToolTip(QString::fromStdString(rstextreportbuildforactivezoneselect));
        BtnReportCheck->setToolTip(QString::fromStdString(rstextreportbuildforactivezone));
    }
    BtnView->setToolTip(QString::fromStdString(rstextdisplay));
    if (BtnViewTrack) BtnViewTrack->setToolTip(QString::fromStdString(rstextdisplaytracks));
    if (BtnViewMark) BtnViewMark->setToolTip(QString::fromStdString(rstextdisplaymarks));
    BtnViewLegend->setToolTip(QString::fromStdString(rstextlegend));
    BtnNavigator->setToolTip(QString::fromStdString(rstextfitnavs));
    miNavigatorScale->setText(QString::fromStdString(rstextscale));
    miNavigatorNearest->setText(QString::fromStdString(rstextfitnearest));
    BtnRebuildColumns->setText(QString::fromStdString(rstextselectcolumns));
}

void TfrObjMarkFrame::Progress() {
    ShowProgress(windowTitle().toStdString(), "", -1, false, HostForm());
}

// Loads the list again from the folder of the active series. With unsaved changes only Yes goes
// on; No, Cancel and a closed dialog all leave the list as it is.
void TfrObjMarkFrame::BtnOpenClick() {
    if (!list_ || !KezObjects || !KezObjects->Zone()) return;
    if (list_->State == lsChanged &&
        ShowMessageDlg(rstextconfirmlostchanges, mtConfirmation, {mbYes, mbNo, mbCancel}, HostForm(), true) != mrYes)
        return;
    Progress();
    // The destructor ends the progress panel even when Open throws.
    struct Finish {
        ~Finish() { GetProgress()->Finish(); }
    } finish;
    // Folder and file name are joined as they stand, so the separator has to be part of one of
    // them. The grid is filled by ListHandler when the open event arrives.
    list_->Open(KezObjects->Zone()->GetFolder() + kind_.ListFile);
    KezObjects->Redraw();
}

void TfrObjMarkFrame::BtnSaveClick() {
    if (!list_) return;
    Progress();
    struct Finish {
        ~Finish() { GetProgress()->Finish(); }
    } finish;
    list_->Save();
}

// For a changed list, Yes saves and then closes, No closes and drops the changes, and any other
// answer keeps the list open. The question comes before the progress panel is shown.
void TfrObjMarkFrame::BtnCloseClick() {
    if (!list_) return;
    bool save = false;
    if (list_->State == lsChanged) {
        const int answer =
            ShowMessageDlg(rstextconfirmsavechanges, mtConfirmation, {mbYes, mbNo, mbCancel}, HostForm(), true);
        if (answer == mrYes) save = true;
        else if (answer != mrNo) return;
    }
    Progress();
    struct Finish {
        ~Finish() { GetProgress()->Finish(); }
    } finish;
    if (save) {
        list_->Save();
        // The failed save put its failure in the panel; the list stays open.
        if (ErrorShown()) return;
    }
    list_->Close();
    if (KezObjects) KezObjects->Redraw();
}

// Passes the state of the pressed switch to the list. Tag 2 means the track switch in a kind with
// tracks and the legend in one without, so kind_.Tracks is tested along with the number.
void TfrObjMarkFrame::BtnViewClick(QToolButton* button) {
    if (!list_) return;
    const int tag = button->property("tag").toInt();
    if (tag == 1) list_->SetDrawEnable(BtnView->isChecked());
    else if (kind_.Tracks && (tag == 2 || tag == 3)) {
        // Both switches travel in one value: 2 for tracks plus 1 for marks, so tracks off and
        // marks on gives 1, and both on gives 3. The cast is unchecked: a kind with Tracks set
        // must pass a TKezAsteroidQvt or a class derived from it.
        static_cast<TKezAsteroidQvt*>(list_)->SetDrawEnsemble((BtnViewTrack->isChecked() ? 2 : 0) |
                                                              (BtnViewMark->isChecked() ? 1 : 0));
    } else if (tag == (kind_.Tracks ? 4 : 2)) list_->SetDrawLegend(BtnViewLegend->isChecked());
}

// The way back from the list to the buttons, run on its draw event. setChecked does not emit
// clicked, so BtnViewClick is not called again and no loop arises.
void TfrObjMarkFrame::SetViewButtons() {
    BtnView->setChecked(list_->DrawEnable);
    BtnViewLegend->setChecked(list_->DrawLegend);
    if (kind_.Tracks) {
        const int32_t ensemble = static_cast<TKezAsteroidQvt*>(list_)->DrawEnsemble;
        BtnViewTrack->setChecked(ensemble & 2);
        BtnViewMark->setChecked(ensemble & 1);
    }
}

// navigator_ holds the real state and the button merely shows it, which is why Navigator and
// Grid1Selection read the field.
void TfrObjMarkFrame::BtnNavigatorClick() {
    navigator_ = !navigator_;
    // After the click: the button shows the switch whatever the tool bar did with it.
    QTimer::singleShot(0, this, [this] { BtnNavigator->setChecked(navigator_); });
}

void TfrObjMarkFrame::BtnHelpClick() {
    std::string target = BtnHelp->toolTip().toStdString();
    // Keeps everything up to the last slash: "/a/b/c.txt" becomes "/a/b/". Without a slash rfind
    // returns npos, npos + 1 wraps to 0, and the target becomes empty.
    if (kind_.HelpOpensFolder) target = target.substr(0, target.rfind('/') + 1);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(target)));
}

int TfrObjMarkFrame::CurrentObjectRow() const {
    const int row = Grid1->currentRow();
    return row >= 0 && row < Grid1->rowCount() ? row : -1;
}

// Goes to the object without zooming and with nearest set, whatever the navigator menu says and
// even while the navigator is off.
void TfrObjMarkFrame::Grid1DblClick() {
    const int row = CurrentObjectRow();
    if (row < 0) return;
    // The press on a Draw cell was meant for the flag; it is used up here once instead of moving
    // the view.
    if (drawClick_) {
        drawClick_ = false;
        return;
    }
    NavigateToObject(RowId(row), false, true);
}

// Moves the view to the new current row if exactly one row is selected and the navigator is on.
void TfrObjMarkFrame::Grid1Selection(int row) {
    if (row < 0 || row >= Grid1->rowCount()) return;
    const auto ranges = Grid1->selectedRanges();
    int top = row, bottom = row;
    for (const auto& r : ranges) {
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
    }
    // Any range that reaches beyond one row counts as a multiple selection: current row 5 with a
    // range over rows 3 to 5 gives top 3 and bottom 5, and the view stays where it is.
    if (bottom > top) return;
    if (!navigator_) return;
    if (drawClick_) {
        drawClick_ = false;
        return;
    }
    NavigateToObject(RowId(row), miNavigatorScale->isChecked(), miNavigatorNearest->isChecked());
}

void TfrObjMarkFrame::Grid1MouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
    // The comparison is exact, so a second button held down, or Ctrl or Shift used to extend a
    // selection, does not count as a click on the flag.
    if (buttons != Qt::LeftButton || modifiers != Qt::NoModifier) return;
    const int row = Grid1->rowAt(pos.y());
    const int column = Grid1->columnAt(pos.x());
    if (row >= 0 && column >= 0 && Caption(column) == "Draw") drawClick_ = true;
}

// Expects the cell to hold its new value already, since it copies the flag from the grid to the
// list. Does nothing while checkHandler_ is off, when Grid1KeyDown reports a whole group by
// itself.
void TfrObjMarkFrame::Grid1CheckboxToggled(int row) {
    if (!checkHandler_ || !list_ || list_->State == lsClosed || row < 0) return;
    list_->SetDraw({RowId(row)}, DrawValue(row) != 0);
    if (KezObjects) KezObjects->Redraw();
}

// Gives the Draw flag of all rows whose Draw cell is selected one common value, the opposite of
// the current row's. With flags 1, 0, 1 and the first row current, all three become 0.
void TfrObjMarkFrame::Grid1KeyDown(int key) {
    const int current = CurrentObjectRow();
    if (current < 0 || key != Qt::Key_Space || !list_ || list_->State == lsClosed) return;
    checkHandler_ = false;
    // Switches checkHandler_ back on when the method ends, also by an exception; otherwise later
    // clicks on Draw cells would no longer reach the list.
    struct Reattach {
        bool& h;
        ~Reattach() { h = true; }
    } reattach{checkHandler_};
    const int value = 1 - DrawValue(current);
    std::vector<int32_t> numbers;
    const int draw = DrawColumn();
    for (int r = 0; r < Grid1->rowCount(); ++r) {
        if (!Grid1->item(r, draw) || !Grid1->item(r, draw)->isSelected()) continue;
        SetDrawValue(r, value);
        numbers.push_back(RowId(r));
    }
    // One call with all the numbers, followed by one redraw, in place of a round for each row.
    list_->SetDraw(numbers, value != 0);
    if (KezObjects) KezObjects->Redraw();
}

// Turns raw mouse and key events into the Grid1 methods. Mouse presses are passed on afterwards,
// so the table still moves its current cell and selection.
bool TfrObjMarkFrame::eventFilter(QObject* watched, QEvent* event) {
    if (Grid1 && watched == Grid1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            const int row = Grid1->rowAt(m->pos().y());
            const int column = Grid1->columnAt(m->pos().x());
            // Must run before the test below, as it sets drawClick_ for this press.
            Grid1MouseDown(m->buttons(), m->modifiers(), m->pos());
            // A plain click on a Draw cell toggles the flag.
            if (drawClick_ && row >= 0 && column == DrawColumn() && list_ && list_->State != lsClosed) {
                try {
                    const int value = 1 - DrawValue(row);
                    SetDrawValue(row, value);
                    Grid1CheckboxToggled(row);
                } catch (const std::exception& e) {
                    ShowError(&e);
                }
            }
        }
    } else if (watched == Grid1 && event->type() == QEvent::KeyPress) {
        try {
            Grid1KeyDown(static_cast<QKeyEvent*>(event)->key());
        } catch (const std::exception& e) {
            ShowError(&e);
        }
        // Space is swallowed so that the table does not use it for its own selection or editing.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) return true;
    }
    return TfrObjCustom::eventFilter(watched, event);
}

// Fills box with the minimum and maximum corners, rounded to whole pixels. An object absent from
// the table leaves box untouched, which NavigateToObject recognises by its size.
void TfrObjMarkFrame::ObjectBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box) {
    TKezQuery& q = list_->DataBase->Query;
    // A table name cannot be bound as a parameter, so it is put into the text, while the number is
    // bound.
    q.Open("select Ftxmin, Ftymin, Ftxmax, Ftymax from " + table + " where FN = ?", {int64_t(number)});
    if (!q.Eof()) {
        box = {{std::round(q.Field(0).AsFloat()), std::round(q.Field(1).AsFloat())},
               {std::round(q.Field(2).AsFloat()), std::round(q.Field(3).AsFloat())}};
    }
    q.Close();
}

void TfrObjMarkFrame::SatelliteBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box) {
    TKezQuery& q = list_->DataBase->Query;
    q.Open("select Fmx, Fmy from " + table + " where FN = ?", {int64_t(number)});
    // An object without a stored position leaves box empty, and the view is then not moved.
    if (!q.Eof() && !q.Field(0).IsNull() && !q.Field(1).IsNull()) {
        const double x = q.Field(0).AsFloat(), y = q.Field(1).AsFloat();
        // A position of 100, 50 gives the corners 80, 30 and 120, 70.
        box = {{x - 20, y - 20}, {x + 20, y + 20}};
    }
    q.Close();
}

void TfrObjMarkFrame::OpenReport(const std::string& reportClass, const std::string& preset) {
    ShowProgress(windowTitle().toStdString(), "", -1, false, HostForm());
    try {
        if (fmManagerReports && KezObjects) fmManagerReports->OpenReport(reportClass, KezObjects->Zone(), preset);
        GetProgress()->Finish();
    } catch (const std::exception& e) {
        // The panel is ended before the message opens, so that it does not stay up while the user
        // reads.
        GetProgress()->Finish();
        ShowMessageDlg(FormatDot(rstextexception, {ExceptionClassName(e), std::string(e.what())}), mtError, {mbOK},
                       HostForm(), true);
    }
}

// Answers with the list's present value, so a missing key changes nothing. Kinds without tracks,
// and a released frame, give 0.
int32_t TfrObjMarkFrame::DefaultDrawEnsemble() const {
    return kind_.Tracks && list_ ? static_cast<TKezAsteroidQvt*>(list_)->DrawEnsemble : 0;
}

// Finds the frame that carries the object, makes it active and centres it on the object's box.
// Each missing piece, whether list, frame, table or box, ends the attempt without a message.
void TfrObjMarkFrame::NavigateToObject(int32_t number, bool zoom, bool nearest) {
    if (!list_ || !KezObjects) return;
    TKezFits* fits = list_->FindFitsWithMark(number);
    if (!fits) return;
    // Without nearest the view moves only if the object lies on the frame already drawn, so the
    // user is not taken to another one.
    if (!nearest && fits != KezObjects->DrawFits()) return;
    if (!fits->IsActive()) fits->SetActive(true);
    // Tested after the activation, so that the database is not queried if the list is closed by
    // then.
    if (list_->State == lsClosed) return;
    const std::string table = list_->FitsTable(fits);
    if (table.empty()) return;
    std::vector<TKezPointD> box;
    ObjectBox(table, number, box);
    if (box.size() == 2) fits->CenterOnPoints(box, 1, zoom);
}

// Sets what depends on the list being open. Saving is only ever switched off here; it is switched
// on by the events that report a change.
void TfrObjMarkFrame::SetListButtons(bool open) {
    Grid1->setEnabled(open);
    BtnClose->setEnabled(open);
    if (BtnAdd) BtnAdd->setEnabled(open);
    if (BtnReportSelect) BtnReportSelect->setEnabled(open);
    // Needs at least one row. On opening this runs before the grid is filled, so ListHandler sets
    // the button again after Fill.
    if (BtnPhotomTask) BtnPhotomTask->setEnabled(open && Grid1->rowCount() > 0);
    if (!open) BtnSave->setEnabled(false);
}

// Follows the active series: opening and the report check need its state, and help also needs the
// list's file to exist.
void TfrObjMarkFrame::ZonStateHandler(const TKezSurveyEventArgs& args) {
    BtnOpen->setEnabled(args.State);
    if (BtnReportCheck) BtnReportCheck->setEnabled(args.State);
    const std::string path = args.Zone ? args.Zone->GetFolder() + kind_.ListFile : kind_.ListFile;
    std::error_code ec;
    // With the error code argument a failed look at the file gives false instead of an exception.
    BtnHelp->setEnabled(args.State && std::filesystem::is_regular_file(path, ec));
    BtnHelp->setToolTip(QString::fromStdString(BtnHelp->isEnabled() ? path : kind_.ListFile));
}

void TfrObjMarkFrame::ProcessHandler(const TKezObjectsEventArgs& args) {
    const TKezListEvents& ev = list_->ListEvents();
    const std::string name = "<" + ReplaceAppNames(windowTitle().toStdString()) + ">";
    if (args.Operation == ev.Open) {
        // Carries a cancel request from the progress panel back to the running operation through
        // the pointer in the event. After a cancel the text is left alone.
        if (args.Cancel) *args.Cancel = GetProgress()->Canceled();
        if (!args.Cancel || !*args.Cancel) GetProgress()->SetText(FormatDot(rstextobjectsloading, {name}));
    } else if (args.Operation == ev.Save) {
        GetProgress()->SetText(FormatDot(rstextobjectssaving, {name}));
    }
}

// Brings grid and buttons in line with what the list reports, whether the change began in this
// frame or elsewhere. Events of other lists are ignored.
void TfrObjMarkFrame::ListHandler(const TKezObjectsEventArgs& args) {
    if (!list_ || args.List != list_) return;
    const TKezListEvents& ev = list_->ListEvents();
    if (args.Event == ev.Open) {
        // Cleared before the failure is looked at, so a failed open leaves an empty, disabled grid
        // and not the old rows.
        ClearRows();
        if (ShowError(args.Failure)) {
            Grid1->setEnabled(false);
            return;
        }
        SetListButtons(true);
        try {
            BindColumns();
            Fill();
        } catch (const std::exception& e) {
            ShowError(&e);
        }
        if (BtnPhotomTask) BtnPhotomTask->setEnabled(Grid1->rowCount() > 0);
    } else if (args.Event == ev.Save) {
        if (!ShowError(args.Failure)) BtnSave->setEnabled(false);
    } else if (args.Event == ev.Add) {
        if (ShowError(args.Failure)) return;
        try {
            AppendNew();
        } catch (const std::exception& e) {
            ShowError(&e);
            return;
        }
        if (isVisible() && Grid1->rowCount() > 0) {
            // Putting the current cell on the new last row would otherwise count as a user's
            // choice and move the image view.
            selectionHandler_ = false;
            Grid1->setCurrentCell(Grid1->rowCount() - 1, 0);
            selectionHandler_ = true;
        }
        BtnSave->setEnabled(true);
    } else if (args.Event == ev.Edit) {
        // A failed edit does not enable saving, and a failed save above leaves the button enabled
        // so the user can try again.
        if (!ShowError(args.Failure)) BtnSave->setEnabled(true);
    } else if (args.Event == ev.Close) {
        ClearRows();
        Grid1->setEnabled(false);
        ShowError(args.Failure);
        SetListButtons(false);
    } else if (args.Event == ev.Draw) {
        SetViewButtons();
    }
}

// Writes two groups, each under its own profile switch: window state in the section named after
// the kind, and display parameters in the section named after the list's class. LoadSettings must
// use the same sections and keys.
void TfrObjMarkFrame::SaveSettings() {
    if (!KezProfile || !KezProfile->Ini) return;
    TStorIni& ini = *KezProfile->Ini;
    const std::string s = kind_.Name;
    if (KezProfile->AppSaveWindows) {
        SaveColumns();
        SaveFrameSettings();
        ini.WriteBool(s, "Navigator", navigator_);
        ini.WriteBool(s, "NavigatorScale", miNavigatorScale->isChecked());
        ini.WriteBool(s, "NavigatorNearest", miNavigatorNearest->isChecked());
    }
    if (KezProfile->AppSaveParameters && list_) {
        const std::string l = list_->ClassName();
        ini.WriteBool(l, "DrawEnable", list_->DrawEnable);
        ini.WriteBool(l, "DrawLegend", list_->DrawLegend);
        if (kind_.Tracks) ini.WriteInteger(l, "DrawEnsemble", static_cast<TKezAsteroidQvt*>(list_)->DrawEnsemble);
        ini.WriteBool(l, "AutoDataOpen", list_->AutoDataOpen);
    }
}

// Each read passes the present value as its default, so a key that is not stored leaves the
// setting as it was. DrawEnsemble is the exception and takes its default from a virtual method.
void TfrObjMarkFrame::LoadSettings() {
    if (!KezProfile || !KezProfile->Ini) return;
    TStorIni& ini = *KezProfile->Ini;
    const std::string s = kind_.Name;
    if (KezProfile->AppSaveWindows) {
        LoadColumns();
        LoadFrameSettings();
        navigator_ = ini.ReadBool(s, "Navigator", navigator_);
        // The button is set along with the field, because setChecked alone would not change
        // navigator_.
        BtnNavigator->setChecked(navigator_);
        miNavigatorScale->setChecked(ini.ReadBool(s, "NavigatorScale", miNavigatorScale->isChecked()));
        miNavigatorNearest->setChecked(ini.ReadBool(s, "NavigatorNearest", miNavigatorNearest->isChecked()));
    }
    if (KezProfile->AppSaveParameters && list_) {
        const std::string l = list_->ClassName();
        list_->SetDrawEnable(ini.ReadBool(l, "DrawEnable", list_->DrawEnable));
        list_->SetDrawLegend(ini.ReadBool(l, "DrawLegend", list_->DrawLegend));
        if (kind_.Tracks) {
            auto* q = static_cast<TKezAsteroidQvt*>(list_);
            q->SetDrawEnsemble(ini.ReadInteger(l, "DrawEnsemble", DefaultDrawEnsemble()));
        }
        list_->AutoDataOpen = ini.ReadBool(l, "AutoDataOpen", list_->AutoDataOpen);
    }
}
