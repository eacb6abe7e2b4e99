/*
 * Extends the mark frame with what satellite tracks need: cells edited in place, a choice of
 * report format, a hand-over to the analysis and the merging of several tracks into one. Its
 * widgets are inserted between those the base constructor has made, and SatHandler listens beside
 * the base's ListHandler to look after them. An edit runs from the delegate through
 * Grid1ValidateEntry to the list. Merge reads the selected groups from the list's database, has an
 * orbit solved, asks the user, has the new track measured and gives it to the list.
 */
#include "ufrObjSatelliteQvt.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <cmath>
#include <limits>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezStrConvert.h"
#include "uKezTools.h"
#include "uVastrelOrbit.h"
#include "ufmManagerMeasurers.h"
#include "ufmManagerReductions.h"
#include "ufmMessageDlg.h"
#include "ufmPhotomTask.h"
#include "ufrProgress.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Hands an edited name or NORAD cell to the frame, which says what the cell keeps.
class TSatelliteDelegate : public QStyledItemDelegate {
public:
    TSatelliteDelegate(TfrObjSatelliteQvt* frame) : QStyledItemDelegate(frame), frame_(frame) {}
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        // Editors other than a line edit keep the standard behaviour.
        if (!line) return QStyledItemDelegate::setModelData(editor, model, index);
        const std::string oldText = index.data().toString().toStdString();
        // Starts as the old text, so when the frame throws, the cell is written back unchanged and
        // does not show a value the list refused.
        std::string kept = oldText;
        try {
            kept = frame_->Grid1ValidateEntry(index.column(), index.row(), oldText, line->text().toStdString());
        } catch (const std::exception& e) {
            frame_->ShowError(&e);
        }
        model->setData(index, Q(kept));
    }

private:
    TfrObjSatelliteQvt* frame_;
};

// The "?" marks of an "in" clause and the numbers bound to them.
std::string InMarks(std::size_t count) {
    // A count of 3 gives "(?, ?, ?)"; the caller must bind exactly that many values. Merge makes
    // sure there are at least two, so the brackets are never empty.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i ? ", ?" : "?";
    return "(" + text + ")";
}

// NaN marks a value that was not computed and is shown as a word; 0.123456 becomes "0.12346".
std::string Rms(double value) { return std::isnan(value) ? std::string("Nan") : FormatDot("%.5f", {value}); }

// The action of a tool bar widget.
QAction* ActionOf(QToolBar* bar, QWidget* widget) {
    // QToolBar inserts before an action, not before a widget, so the action that wraps the widget
    // has to be looked up.
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == widget) return a;
    return nullptr;
}

}  // namespace

// ---- analysis source ----

TReduObjSatelQvtSourceRoot::TReduObjSatelQvtSourceRoot(TReduManager* manager, TfrObjSatelliteQvt* frame)
    : TReduObjCustomSourceRoot(manager), frame_(frame) {
    List = frame->SatList();
}

std::string TReduObjSatelQvtSourceRoot::GetCaption() const { return frame_->windowTitle().toStdString(); }

// Takes the selection as it is at the moment of loading; rows selected later are not added to
// Pending by themselves.
void TReduObjSatelQvtSourceRoot::LoadItems() {
    TReduObjCustomSourceRoot::LoadItems();
    for (const int32_t n : frame_->SelectedObjects()) Pending.push_back(std::to_string(n));
}

// ---- frame ----

TfrObjSatelliteQvt::TfrObjSatelliteQvt(QWidget* owner)
    : TfrObjMarkFrame(owner, KezObjects->SatelliteQvt,
                      {"frObjSatelliteQvt", TKezObjects::SatelliteQvtFile, &rsfrobjsatelliteqvtcaption, true, true,
                       true, true, false,
                       {{"Draw", 50}, {"N", 50}, {"QVTName", 100}, {"NORAD", 80}, {"m_m", 80}, {"V", 80},
                        {"D_XY", 80}, {"PA", 80}, {"TrMade", 80}}}) {
    // Bound to the analysis manager of the run (made before the windows); without one the
    // frame hands nothing to an analysis.
    if (ReduManager) sourceRoot_ = std::make_unique<TReduObjSatelQvtSourceRoot>(ReduManager, this);
    // Places a disabled button before an existing one. The open and close events in SatHandler
    // switch it later.
    const auto button = [this](const char* name, QWidget* before) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setEnabled(false);
        ToolBar1->insertWidget(ActionOf(ToolBar1, before), b);
        return b;
    };
    // Both are inserted before the same button, so they end up in the order of the calls: reduce,
    // merge, photometry.
    BtnReduce = button("BtnReduce", BtnPhotomTask);
    BtnMerge = button("BtnMerge", BtnPhotomTask);
    // After BtnReportCheck: before the tool bar item that follows it.
    const QList<QAction*> actions = ToolBar1->actions();
    const int check = static_cast<int>(actions.indexOf(ActionOf(ToolBar1, BtnReportCheck)));
    BtnReportFormat = new QToolButton(ToolBar1);
    BtnReportFormat->setObjectName("BtnReportFormat");
    // If nothing follows the check button, value returns null for the index past the end, and
    // insertWidget then appends.
    ToolBar1->insertWidget(actions.value(check + 1), BtnReportFormat);
    PmReportFormat = new QMenu(this);
    auto* group = new QActionGroup(PmReportFormat);
    // Checking one format unchecks the others, so the loops that look for the checked action find
    // a single one.
    group->setExclusive(true);
    miReportFormatTelegram = PmReportFormat->addAction(QString());
    // The tool tips carry the class names of the reports. BtnReportClick and the settings methods
    // read them back, so they must not be translated; only the visible texts change with the
    // language.
    miReportFormatTelegram->setToolTip("TfrRptSatelliteTelegramCoord");
    miReportFormatMea = PmReportFormat->addAction(QString());
    miReportFormatMea->setToolTip("TfrRptSatelliteMeaCoord");
    miReportFormatMpc = PmReportFormat->addAction(QString());
    miReportFormatMpc->setToolTip("TfrRptSatelliteMpcOpticalObs");
    for (QAction* a : {miReportFormatTelegram, miReportFormatMea, miReportFormatMpc}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    miReportFormatTelegram->setChecked(true);
    odMerge = new QFileDialog(this);
    odMerge->setOption(QFileDialog::DontUseNativeDialog);
    odMerge->setFileMode(QFileDialog::ExistingFile);
    // Changes the button alone: setChecked does not emit clicked, so the list's value is not
    // touched.
    BtnViewTrack->setChecked(false);

    connect(BtnReduce, &QToolButton::clicked, this, &TfrObjSatelliteQvt::BtnReduceClick);
    connect(BtnMerge, &QToolButton::clicked, this, &TfrObjSatelliteQvt::BtnMergeClick);
    connect(BtnReportFormat, &QToolButton::clicked, this, &TfrObjSatelliteQvt::BtnReportFormatClick);
    Grid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The same upper-case captions are compared in Grid1ValidateEntry; a further editable column
    // needs an entry here and a branch there.
    EditableColumns.push_back("QVTNAME");
    EditableColumns.push_back("NORAD");
    // Replaces the setting of the base constructor, which allows no editing at all.
    Grid1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                           QAbstractItemView::SelectedClicked);
    // The grid does not take ownership of a delegate; it is freed with the frame, its parent.
    Grid1->setItemDelegate(new TSatelliteDelegate(this));
    // A virtual call inside the base constructor reaches only the base version, so the texts of
    // the widgets made here are still missing until now.
    UpdateLanguage();
    SatHandlers(true);
}

bool TfrObjSatelliteQvt::IsAvailable() {
    return KezProfile && (KezProfile->AppMode == amFull || KezProfile->AppMode == amSat);
}

// The cast holds because the constructor passes KezObjects->SatelliteQvt to the base. After
// Release the result is null, so callers test it.
TKezSatelliteQvt* TfrObjSatelliteQvt::SatList() const { return static_cast<TKezSatelliteQvt*>(List()); }

// Undoes the set-up from the derived side first: the handlers go, then the analysis source, which
// keeps a pointer to this frame, and last the base part, which drops the list.
void TfrObjSatelliteQvt::Release() {
    SatHandlers(false);
    sourceRoot_.reset();
    TfrObjMarkFrame::Release();
}

void TfrObjSatelliteQvt::UpdateLanguage() {
    TfrObjMarkFrame::UpdateLanguage();
    if (!BtnReduce) return;  // the base constructor's call
    BtnReduce->setToolTip(Q(rsfmmanagerreductionscaption));
    BtnMerge->setToolTip(Q(rstextmergeobjects));
    BtnReportFormat->setToolTip(Q(rstextreportsselectformat));
    miReportFormatTelegram->setText(Q(rsfrrptsatellitetelegramcoordcaption));
    miReportFormatMea->setText(Q(rsfrrptsatellitemeacoordcaption));
    miReportFormatMpc->setText(Q(rsfrrptsatellitempcopticalobscaption));
    odMerge->setWindowTitle(Q(rstextselectinitapprox));
}

// These registrations stand beside those of the base frame, so an open or close event reaches both
// SatHandler and ListHandler.
void TfrObjSatelliteQvt::SatHandlers(bool add) {
    if (!KezObjects) return;
    const auto h = MakeObjectsHandler(&TfrObjSatelliteQvt::SatHandler, this);
    for (TKezObjectsEvent e : {evnSatelliteQvtOpen, evnSatelliteQvtRemove, evnSatelliteQvtReduce, evnSatelliteQvtClose})
        add ? KezObjects->Events.AddHandler(h, e) : KezObjects->Events.RemoveHandler(h, e);
}

// Handles what the base does not know: the reduce and merge buttons, and the two events after
// which existing rows may have changed.
void TfrObjSatelliteQvt::SatHandler(const TKezObjectsEventArgs& args) {
    if (!List() || args.List != List()) return;
    switch (args.Event) {
    case evnSatelliteQvtOpen:
        BtnReduce->setEnabled(!args.Failure);
        BtnMerge->setEnabled(!args.Failure);
        break;
    case evnSatelliteQvtRemove:
    case evnSatelliteQvtReduce:
        if (ShowError(args.Failure)) return;
        try {
            // All rows are read again, and saving is enabled only if that succeeds.
            Fill();
        } catch (const std::exception& e) {
            ShowError(&e);
            return;
        }
        BtnSave->setEnabled(true);
        break;
    case evnSatelliteQvtClose:
        BtnReduce->setEnabled(false);
        BtnMerge->setEnabled(false);
        // A closed list must not remain the active source of the analysis.
        TReduSourceRoot::SetActive(sourceRoot_.get(), false);
        break;
    default: break;
    }
}

// Returns the object numbers of the selected rows, each row once. They follow the order of the
// selection ranges, which need not be the order of the rows; Merge takes the first number as its
// reference.
std::vector<int32_t> TfrObjSatelliteQvt::SelectedObjects() const {
    std::vector<int32_t> numbers;
    std::vector<bool> taken(static_cast<std::size_t>(Grid1->rowCount()), false);
    for (const QTableWidgetSelectionRange& r : Grid1->selectedRanges())
        for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
            // Cells selected in several columns can give ranges that share rows: 2 to 4 and 4 to 5
            // yield rows 2, 3, 4 and 5, with row 4 taken once.
            if (row < 0 || row >= Grid1->rowCount() || taken[static_cast<std::size_t>(row)]) continue;
            taken[static_cast<std::size_t>(row)] = true;
            numbers.push_back(RowId(row));
        }
    return numbers;
}

// Stores an edited cell in the list and returns the text the cell is to show. An unchanged text, a
// row out of range or a closed list leaves the list untouched.
std::string TfrObjSatelliteQvt::Grid1ValidateEntry(int column, int row, const std::string& oldText,
                                                   const std::string& newText) {
    TKezSatelliteQvt* list = SatList();
    if (row < 0 || row >= Grid1->rowCount() || newText == oldText || !list || list->State == lsClosed)
        return newText == oldText ? oldText : newText;
    std::string text = TrimText(newText);
    const std::string caption = UpperCaseAscii(Caption(column));
    if (caption == "QVTNAME") {
        // A name cannot be emptied: blank input falls back to the old text. The NORAD column has
        // no such rule, so an empty entry there is passed to the list.
        if (text.empty()) text = oldText;
        list->SetQVTName(RowId(row), text);
        if (KezObjects) KezObjects->Redraw();
    } else if (caption == "NORAD") {
        list->SetNorad(RowId(row), text);
    }
    return text;
}

void TfrObjSatelliteQvt::BtnAddClick() {
    if (fmManagerMeasurers) fmManagerMeasurers->OpenMeasurer("TfrMeaSatelliteQvt");
}

// Works on the current row, not on the selection, and needs an open list.
void TfrObjSatelliteQvt::BtnPhotomTaskClick() {
    const int row = CurrentObjectRow();
    if (!List() || List()->State == lsClosed || row < 0 || !fmPhotomTask) return;
    fmPhotomTask->NewTaskObject(RowId(row), 1, 0);
}

void TfrObjSatelliteQvt::BtnReportFormatClick() {
    // popup wants screen coordinates, so the point is mapped from the button; the menu opens 4
    // pixels below BtnReportSelect.
    PmReportFormat->popup(BtnReportSelect->mapToGlobal(QPoint(0, BtnReportSelect->height() + 4)));
}

// Opens the report named by the checked format. The select button limits it to the selected
// objects, passed as a list such as "3,7,12"; the check button passes an empty preset.
void TfrObjSatelliteQvt::BtnReportClick(QToolButton* button) {
    std::string report;
    for (QAction* a : {miReportFormatTelegram, miReportFormatMea, miReportFormatMpc})
        if (a->isChecked()) report = a->toolTip().toStdString();
    std::string preset;
    if (button == BtnReportSelect) {
        for (const int32_t n : SelectedObjects()) preset += (preset.empty() ? "" : ",") + std::to_string(n);
        // Nothing selected: no report.
        if (preset.empty()) return;
    }
    OpenReport(report, preset);
}

void TfrObjSatelliteQvt::ObjectBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box) {
    SatelliteBox(table, number, box);
}

void TfrObjSatelliteQvt::SaveFrameSettings() {
    std::string value;
    for (QAction* a : {miReportFormatTelegram, miReportFormatMea, miReportFormatMpc})
        if (a->isChecked()) value = a->toolTip().toStdString();
    // SaveSettings calls this after it has tested KezProfile and Ini, so they are not tested
    // again. The object name equals the kind's name, which puts the key in the same section as the
    // other window settings.
    KezProfile->Ini->WriteString(objectName().toStdString(), "ReportFormat", value);
}

void TfrObjSatelliteQvt::LoadFrameSettings() {
    std::string current;
    for (QAction* a : {miReportFormatTelegram, miReportFormatMea, miReportFormatMpc})
        if (a->isChecked()) current = a->toolTip().toStdString();
    // The checked format is the default, so it stays when nothing is stored. A stored name that
    // matches none of the three actions also leaves it in place.
    const std::string value = KezProfile->Ini->ReadString(objectName().toStdString(), "ReportFormat", current);
    for (QAction* a : {miReportFormatTelegram, miReportFormatMea, miReportFormatMpc})
        if (a->toolTip().toStdString() == value) a->setChecked(true);
}

int32_t TfrObjSatelliteQvt::DefaultDrawEnsemble() const {
    // Satellite observers see the measurements only, unless they chose otherwise.
    if (KezProfile && KezProfile->AppMode == amSat) return 1;
    return TfrObjMarkFrame::DefaultDrawEnsemble();
}

// ---- reduce ----

void TfrObjSatelliteQvt::BtnReduceClick() {
    ShowProgress(rsfmmanagerreductionscaption, rstextmeaanalysis, -1, false, nullptr);
    // Ends the panel on every way out, also if activating the source or showing the dock throws.
    struct Finish {
        ~Finish() { GetProgress()->Finish(); }
    } finish;
    if (sourceRoot_) TReduSourceRoot::SetActive(sourceRoot_.get(), true);
    if (fmManagerReductions) fmManagerReductions->ShowDock();
}

// ---- merge ----

void TfrObjSatelliteQvt::BtnMergeClick() {
    if (!KezObjects || !KezObjects->Zone() || !SatList()) return;
    Merge(KezObjects->Zone());
}

// Combines the selected groups into one new track. The steps are reading the marks, solving the
// orbit, asking the user, measuring on the frames and checking the answer. Until AddMarks at the
// very end the list is only read, so an error or a refusal before that adds nothing to it.
// Problems found on the way are thrown and shown by the handler at the end.
void TfrObjSatelliteQvt::Merge(TKezZone* zone) {
    TKezSatelliteQvt* list = SatList();
    TKezQuery& q = list->DataBase->Query;
    void* ephems = nullptr;
    // Released whatever happens.
    struct Cleanup {
        TKezQuery& q;
        // Held by reference, because ephems is still null when the guard is made and gets its
        // value later.
        void*& ephems;
        ~Cleanup() {
            q.Close();
            // An exception that left a destructor would end the program, so it is swallowed here.
            try {
                TVastrelOrbit::DeleteEphems(ephems);
            } catch (...) {
            }
            GetProgress()->Finish();
        }
    };
    try {
        // Lives inside the try block, so the query is closed and the panel ended before the catch
        // block opens its message.
        Cleanup cleanup{q, ephems};
        ShowProgress(rstextmergeobjects, "vastrelorbit solution", -1, false, nullptr);
        double latitude = 0, longitude = 0, altitude = 0;
        if (!zone->GetObservatory(latitude, longitude, altitude))
            throw EVastrelOrbit("undefined position observatory");
        const std::vector<int32_t> groups = SelectedObjects();
        if (groups.size() < 2) throw EVastrelOrbit("count of measurement groups must be more than one");
        TKezSqlValues all;
        for (const int32_t g : groups) all.emplace_back(int64_t{g});
        const std::string in = InMarks(groups.size());
        // Runs a query for a single number and gives 0 if there is no row. It closes the query
        // again because q is shared by every step of the merge.
        const auto integer = [&](const std::string& sql, const TKezSqlValues& values) {
            q.Open(sql, values);
            const int64_t v = q.Eof() ? 0 : q.Field(0).AsInteger();
            q.Close();
            return v;
        };
        // Holds the number of marks of each group in the order of groups. The arrays below are
        // filled in that same order, so counts of 5 and 3 mean that the first five entries belong
        // to the first group and the next three to the second.
        std::vector<int32_t> counts;
        for (const int32_t g : groups)
            counts.push_back(static_cast<int32_t>(integer("select count(*) from Marks where FN = ?", {int64_t{g}})));
        const std::size_t total = static_cast<std::size_t>(integer("select count(*) from Marks where FN in " + in, all));
        std::vector<int32_t> years, months, days, hours, minutes;
        std::vector<double> seconds, ra, de;
        for (auto* v : {&years, &months, &days, &hours, &minutes}) v->reserve(total);
        for (const int32_t g : groups) {
            // Sorting by the sum of date and time keeps the marks of a group in sequence even when
            // they run past midnight.
            q.Open("select (Fdate + Ftime) as FDateTime, FRA, FDE from Marks where FN = ? order by FDateTime",
                   {int64_t{g}});
            while (!q.Eof()) {
                int y = 0, mo = 0, d = 0, h = 0, mi = 0;
                double s = 0;
                SplitDateTime(q.Field(0).AsFloat(), y, mo, d, h, mi, s);
                years.push_back(y);
                months.push_back(mo);
                days.push_back(d);
                hours.push_back(h);
                minutes.push_back(mi);
                seconds.push_back(s);
                // The table holds degrees and the solution gets radians: 90 becomes about 1.5708.
                ra.push_back(q.Field(1).AsFloat() * M_PI / 180);
                de.push_back(q.Field(2).AsFloat() * M_PI / 180);
                q.Next();
            }
            q.Close();
        }
        std::string norad;
        {
            q.Open("select FNORAD from Marks where FN in " + in + " group by FNORAD", all);
            int rows = 0;
            while (!q.Eof()) {
                norad = q.Field(0).AsString();
                ++rows;
                q.Next();
            }
            q.Close();
            // The number is used only if all groups agree on one value. Two different values, or a
            // null beside a number, make two rows and leave the text empty.
            if (rows != 1) norad.clear();
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Slot 0 belongs to the merged track and slot i + 1 to group i, so three groups need four
        // slots. Slots that the solution does not fill stay NaN and are shown as "Nan".
        std::vector<double> rmsRa(groups.size() + 1, nan), rmsDe(groups.size() + 1, nan);
        // The file is optional. Cancelling the dialog is not an error and leads to CreateEphems1
        // without a file.
        if (odMerge->exec() == QDialog::Accepted && !odMerge->selectedFiles().isEmpty()) {
            try {
                ephems = TVastrelOrbit::CreateEphems2(LoadTextFromFile(odMerge->selectedFiles().value(0).toStdString()),
                                                      norad);
            } catch (const std::exception&) {
                // A file that cannot be read or is not accepted is treated as if none had been
                // chosen, so the merge goes on.
                ephems = TVastrelOrbit::CreateEphems1();
            }
        } else {
            ephems = TVastrelOrbit::CreateEphems1();
        }
        TVastrelOrbit::MergeInfo(counts, years, months, days, hours, latitude, longitude, altitude, minutes, seconds,
                                 ra, de, ephems, rmsRa, rmsDe);
        // Ended before the question, so that the panel is not up while the user decides; it is
        // shown again for the second half.
        GetProgress()->Finish();

        std::string question = "Create new track?\n\n# name rmsra rmsde [arcsec]\n\n";
        question += "XXXXX " + Rms(rmsRa[0]) + " " + Rms(rmsDe[0]) + "\n\n";
        for (std::size_t i = 0; i < groups.size(); ++i) {
            q.Open("select distinct FQVTName from Marks where FN = ?", {int64_t{groups[i]}});
            const std::string name = q.Eof() ? std::string() : q.Field(0).AsString();
            q.Close();
            question += name + " " + Rms(rmsRa[i + 1]) + " " + Rms(rmsDe[i + 1]) + "\n";
        }
        // Leaving here still runs the cleanup, which frees ephems and closes the query.
        if (ShowMessageDlg(question, mtConfirmation, {mbYes, mbNo, mbCancel}, nullptr, false) != mrYes) return;

        ShowProgress(rstextmergeobjects, rstextmakeobject, -1, false, nullptr);
        // One above the highest number in use: 13 after 12. For an empty table max gives null,
        // coalesce turns it into 0, and the first number is 1.
        const int64_t number = integer("select coalesce(max(FN), 0) + 1 from Marks", {});
        // Stays in force when there is no profile or no configuration for the series.
        std::string mask = "99";
        if (KezProfile) {
            const std::unique_ptr<TStorXml> conf = KezProfile->OpenConf(zone->GetFolder(), KezProfile->AppMode);
            if (conf) mask = conf->ReadString("/root/Personal/MPC/NumberingTracksInZoneMask1", "99");
        }
        TMeaTrack track;
        track.Num = static_cast<int32_t>(number);
        // The number is padded to at least three digits: mask "99" and number 13 give "99013",
        // while 1234 gives "991234".
        track.Name = Format("%s%.3d", {mask, static_cast<int>(number)});
        track.IdentName = "NORAD";
        track.IdentText.clear();
        // Starts as a failure, so a track that the measurement leaves without a result is rejected
        // by the test for 0 below.
        track.Code = -1;

        // The reference measurement gives the measurement program's row header.
        q.Open("select (Fdate + Ftime) as FDateTime, FRA, FDE from Marks where FN = ?", {int64_t{groups[0]}});
        const double dateTime = q.Eof() ? 0 : q.Field(0).AsFloat();
        const double markRa = q.Eof() ? 0 : q.Field(1).AsFloat(), markDe = q.Eof() ? 0 : q.Field(2).AsFloat();
        q.Close();
        const int32_t index = zone->IndexOfDate(fkStep, dateTime);
        // A negative index means that no frame belongs to the time of the reference mark.
        if (index < 0) throw EVastrelOrbit("unable to find a frame for measurements");
        TKezFits* fits = zone->GetFits(index, fkStep);
        TMeaMarks marks(1);
        // The coordinates go in as stored, in degrees, unlike the radians handed to MergeInfo.
        fits->RaDeToXY(markRa, markDe, marks[0].X, marks[0].Y);
        // Done for the sake of DataHeader, the only result used further on. The frame number
        // passed is one above the index in the zone, so index 0 goes in as 1.
        MeasureMarks(fits->GetFileName(), index + 1, 1, 0.1, marks);
        if (marks[0].Code != 0) throw EVastrelOrbit(Format("%d, %s", {marks[0].Code, marks[0].Comment}));
        TKezFileHead header;
        header.BuidText(marks[0].DataHeader, '\t');
        // The first line names the columns; the rows added below must keep exactly its order.
        track.MarkLines.push_back(header.HeadToText('\t'));

        // The list's values of the fields the program measures; 0 for those it lacks.
        std::string select;
        std::vector<bool> inList;
        for (int i = 0; i < header.FieldCount(); ++i) {
            const TField f = header.GetField(i);
            // A field the list lacks still takes its place in the select, so the column index
            // stays equal to the header index. With fields A, B, C and no B in the list, the query
            // asks for "A", 0 and "C".
            const bool has = list->Head.IndexOf(f.Name) >= 0;
            inList.push_back(has);
            // Header names hold only letters, digits and "_": safe as column names.
            select += (i ? "," : "") + (has ? "\"" + f.DbName + "\"" : std::string("0"));
        }
        // Here the marks of all groups are mixed in order of time, not group after group as for
        // the solution.
        q.Open("select " + select + " from Marks where FN in " + in + " order by Fdate, Ftime", all);
        while (!q.Eof()) {
            std::string row;
            for (int i = 0; i < header.FieldCount(); ++i) {
                const TKezField v = q.Field(i);
                std::string cell;
                // The filler 0 is written as it is; only real values of the list go through the
                // formatting by type, which would turn a 0 in a date column into a date.
                if (v.IsNull()) cell = "Nan";
                else if (!inList[static_cast<std::size_t>(i)]) cell = v.AsString();
                else {
                    switch (header.GetField(i).TxtType) {
                    case txtFloat: cell = FloatToStrDot(v.AsFloat()); break;
                    case txtDate: cell = DateToText(v.AsFloat()); break;
                    case txtTime: cell = TimeToText(v.AsFloat()); break;
                    default: cell = v.AsString(); break;
                    }
                }
                row += cell + "\t";
            }
            // Removes the tab after the last cell, which would otherwise read as one more empty
            // column.
            if (!row.empty()) row.pop_back();
            track.MarkLines.push_back(row);
            q.Next();
        }
        q.Close();
        // The measurement gets the list's own version and header. After the call DataHeader is
        // read back and compared with that header.
        track.DataVersion = list->Head.Version;
        track.DataHeader = list->Head.HeadToText('\t');
        TMeaTracks tracks{track};
        MeasureTracks(zone->GetBase()->GetFileName(), tracks);
        // MeasureTracks worked on the copy inside the vector, so the result has to be fetched from
        // there.
        track = tracks[0];
        if (track.Code != 0) throw EVastrelOrbit(Format("%d, %s", {track.Code, track.Comment}));

        header.BuidText(track.DataHeader, '\t');
        if (header.FieldCount() != list->Head.FieldCount())
            throw EVastrelOrbit(rstextinvalidheadobject + ": !Count");
        // Names and types must match position by position. The first difference stops the merge
        // before any row reaches the list, and the message gives its index with both values.
        for (int i = 0; i < header.FieldCount(); ++i) {
            const TField got = header.GetField(i), want = list->Head.GetField(i);
            if (got.Name != want.Name)
                throw EVastrelOrbit(Format("%s: !Fields[%d].TxtName\n%s <> %s",
                                           {rstextinvalidheadobject, i, got.Name, want.Name}));
            if (got.TxtType != want.TxtType)
                throw EVastrelOrbit(Format("%s: !Fields[%d].TxtType\n%d <> %d",
                                           {rstextinvalidheadobject, i, static_cast<int>(got.TxtType),
                                            static_cast<int>(want.TxtType)}));
        }
        // The grid is not touched here: ListHandler appends the new object and enables saving when
        // the list's add event arrives.
        list->AddMarks(track.Rows);
    } catch (const std::exception& e) {
        ShowMessageDlg(FormatDot(rstextexception, {ExceptionClassName(e), std::string(e.what())}), mtError, {mbOK},
                       nullptr, true);
    }
}
