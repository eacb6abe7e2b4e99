// The object frames over real lists of a series of CFITSIO frames: the draw flag by row
// and by selection, navigation, opening without a file, closing a changed list, settings.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <filesystem>

#include "DialogScript.h"
#include "ListFrameTest.h"
#include "ViewerQtApp.h"
#include "ufmMessageDlg.h"
#include "ufrObjAsteroidQvt.h"
#include "ufmManagerMeasurers.h"
#include "ufmManagerReports.h"
#include "ufmPhotomTask.h"
#include "ufrObjStarVsx.h"
#include "uKezLanguage.h"
#include "ufrFrameDock.h"

namespace fs = std::filesystem;
using objectstest::Sqlite3;

namespace {

struct Edits {
    std::vector<std::string> lines;
    void On(const TKezObjectsEventArgs& a) { lines.push_back(a.Failure ? a.Failure->what() : "ok"); }
};

// Objects 1, 2 and 3 on every frame of three; object 4 only on the first.
const std::vector<liststest::Object> kObjects = {
    {1, "2019 AB", 18.25, {{0, 60.5, 50.2}, {1, 64.5, 52.2}, {2, 68.5, 54.2}}},
    {2, "K19A01B", 19.5, {{0, 120.0, 90.0}, {1, 121.0, 92.0}, {2, 122.0, 94.0}}},
    {3, "2019 CD", 17.0, {{0, 30.0, 30.0}, {1, 31.0, 31.0}, {2, 32.0, 32.0}}},
    {4, "2019 EF", 17.0, {{0, 150.0, 120.0}}}};

class ObjFrames : public liststest::ListFrameTest<TfrObjAsteroidQvt> {
protected:
    // The hub, the frame in a host window, and the series active on frame `active`.
    void Start(bool withFile, int active = 0) {
        MakeSeries(3);
        if (withFile) WriteQvt(kObjects);
        hub = std::make_unique<TKezObjects>();
        KezObjects = hub.get();
        host = std::make_unique<QWidget>();
        host->resize(900, 500);
        auto* panel = new QWidget(host.get());
        panel->resize(900, 500);
        frame = new TfrObjAsteroidQvt(panel);
        frame->resize(900, 500);
        frame->ShowFrame();
        host->show();
        Step(active)->SetActive(true);
    }
    int RowOf(int32_t n) const {
        for (int r = 0; r < frame->Grid1->rowCount(); ++r)
            if (frame->RowId(r) == n) return r;
        return -1;
    }
    QPoint CellCentre(int row, int column) const {
        return frame->Grid1->visualRect(frame->Grid1->model()->index(row, column)).center();
    }
    std::string Draws() const { return Sqlite3(hub->AsteroidQvt->DataBase->FileName(), "select FN, FDraw from Marks group by FN order by FN"); }

};

TEST_F(ObjFrames, OpenFillsOneRowPerObjectAndSpaceSetsTheSelection) {
    Start(true);
    ASSERT_EQ(hub->AsteroidQvt->State, lsOpen);
    ASSERT_EQ(frame->Grid1->rowCount(), 4);
    EXPECT_EQ(frame->RowId(0), 1);  // "N" ascending as designed
    EXPECT_TRUE(frame->Grid1->isEnabled());
    EXPECT_TRUE(frame->BtnClose->isEnabled());
    EXPECT_TRUE(frame->BtnPhotomTask->isEnabled());
    EXPECT_FALSE(frame->BtnSave->isEnabled());

    hub->AsteroidQvt->SetDraw({2}, false);
    hub->AsteroidQvt->SetDraw({1, 3}, false);
    frame->Fill();
    Edits edits;
    hub->Events.AddHandler(MakeObjectsHandler(&Edits::On, &edits), evnAsteroidQvtEdit);
    // Three rows selected, the current one not drawn: all three get 1 in one edit.
    frame->Navigator();
    frame->BtnNavigatorClick();  // no navigation while selecting
    frame->Grid1->setCurrentCell(RowOf(1), 1);
    frame->Grid1->selectRow(RowOf(1));
    frame->Grid1->setSelectionMode(QAbstractItemView::MultiSelection);
    frame->Grid1->selectRow(RowOf(2));
    frame->Grid1->selectRow(RowOf(3));
    frame->Grid1->setFocus();
    QTest::keyClick(frame->Grid1, Qt::Key_Space);
    EXPECT_EQ(edits.lines, std::vector<std::string>{"ok"});
    EXPECT_EQ(Draws(), "1|1\n2|1\n3|1\n4|1\n");
    for (int n : {1, 2, 3}) EXPECT_EQ(frame->Grid1->item(RowOf(n), 0)->checkState(), Qt::Checked) << n;
    EXPECT_TRUE(frame->BtnSave->isEnabled());
    hub->Events.RemoveHandler(MakeObjectsHandler(&Edits::On, &edits), evnAsteroidQvtEdit);
}

TEST_F(ObjFrames, DrawCellClickTogglesWithoutNavigatingAndDoubleClickNavigates) {
    Start(true, 2);
    ASSERT_EQ(frame->Grid1->rowCount(), 4);
    ASSERT_TRUE(frame->Navigator());
    const int row4 = RowOf(4);
    // A plain click on the Draw cell of object 4 (only on the first frame): the flag
    // flips and the view stays on the third frame.
    ASSERT_EQ(frame->Grid1->item(row4, 0)->checkState(), Qt::Checked);
    QTest::mouseClick(frame->Grid1->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(row4, 0));
    EXPECT_EQ(frame->DrawValue(row4), 0);
    EXPECT_EQ(frame->Grid1->item(row4, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(frame->Grid1->item(row4, 0)->text().isEmpty());
    EXPECT_EQ(Sqlite3(hub->AsteroidQvt->DataBase->FileName(), "select distinct FDraw from Marks where FN = 4"), "0\n");
    EXPECT_TRUE(Step(2)->IsActive());
    EXPECT_FALSE(frame->DrawClick());
    // With Ctrl the click selects and navigates: "Nearest frame" is on, so the first frame.
    frame->Grid1->setCurrentCell(RowOf(1), 1);
    EXPECT_TRUE(Step(2)->IsActive());  // object 1 is on the frame in view
    frame->Grid1->setCurrentCell(-1, -1);
    frame->Grid1->clearSelection();
    QTest::mouseClick(frame->Grid1->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(row4, 0));
    EXPECT_TRUE(Step(0)->IsActive());
    EXPECT_EQ(frame->DrawValue(row4), 0);

    // Without "Nearest frame" an object not on the frame in view does nothing.
    Step(2)->SetActive(true);
    frame->miNavigatorNearest->setChecked(false);
    frame->Grid1->setCurrentCell(RowOf(2), 1);
    frame->Grid1->setCurrentCell(row4, 1);
    EXPECT_TRUE(Step(2)->IsActive());
    // A double click navigates with "Nearest frame" whatever the menu says.
    frame->Grid1DblClick();
    EXPECT_TRUE(Step(0)->IsActive());
}

// A series need not hold every kind of list: the frame says in a plain note which list
// the series lacks, when the series opens and when the user opens the list again, and a
// list that is there but broken is still shown as a failure.
TEST_F(ObjFrames, ASeriesWithoutListFileOffersOpenAndSaysSo) {
    Start(false);
    EXPECT_TRUE(frame->BtnOpen->isEnabled());
    EXPECT_FALSE(frame->BtnHelp->isEnabled());
    EXPECT_EQ(frame->BtnHelp->toolTip().toStdString(), "vastrel/data/obj-asteroids-qvt.txt");
    const std::string path = dir + TKezObjects::AsteroidQvtFile;
    for (const char* when : {"the series opened", "Open pressed"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "Open pressed") frame->BtnOpenClick();
        EXPECT_TRUE(frame->ErrorShown());
        const std::string text = frame->ErrorPanel()->text().toStdString();
        EXPECT_EQ(text, "\r\n\r\n\r\n\r\nThis series has no list of these objects\r\n" + path);
        EXPECT_EQ(frame->ErrorPanel()->styleSheet().toStdString(), "") << "a note, not a failure in red";
        EXPECT_FALSE(frame->Grid1->isEnabled());
        EXPECT_FALSE(frame->BtnClose->isEnabled());
    }
    orvextest::WriteAll(path, "v2\nnot a header\n");
    frame->BtnOpenClick();
    EXPECT_TRUE(frame->ErrorShown());
    EXPECT_NE(frame->ErrorPanel()->text().toStdString().find("EKezObjException"), std::string::npos)
        << frame->ErrorPanel()->text().toStdString();
    EXPECT_EQ(frame->ErrorPanel()->styleSheet().toStdString(), "color: red");
}

TEST_F(ObjFrames, ClosingAChangedListAsksFirst) {
    Start(true);
    const std::string path = dir + TKezObjects::AsteroidQvtFile;
    hub->AsteroidQvt->SetDraw({1}, false);
    {
        viewertest::DialogScript script;
        script.Answer(mrCancel);
        frame->BtnCloseClick();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(hub->AsteroidQvt->State, lsChanged);
    }
    {
        // Yes with a save that fails: the list stays open with the failure shown.
        fs::remove(path);
        fs::create_directory(path);
        viewertest::DialogScript script;
        script.Answer(mrYes);
        frame->BtnCloseClick();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(hub->AsteroidQvt->State, lsChanged);
        EXPECT_TRUE(frame->ErrorShown());
        fs::remove_all(path);
    }
    {
        viewertest::DialogScript script;
        script.Answer(mrYes);
        frame->BtnCloseClick();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(hub->AsteroidQvt->State, lsClosed);
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(frame->Grid1->rowCount(), 0);
        EXPECT_FALSE(frame->Grid1->isEnabled());
    }
    frame->BtnOpenClick();
    ASSERT_EQ(hub->AsteroidQvt->State, lsOpen);
    hub->AsteroidQvt->SetDraw({1}, true);
    {
        viewertest::DialogScript script;
        script.Answer(mrNo);
        frame->BtnCloseClick();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(hub->AsteroidQvt->State, lsClosed);
    }
    // The saved file kept object 1 undrawn; the No dropped the later change.
    frame->BtnOpenClick();
    EXPECT_EQ(frame->DrawValue(RowOf(1)), 0);
}

TEST_F(ObjFrames, MeasurerReportAndPhotometryTaskTakeTheObjectsOfTheFrame) {
    KezLanguage = new TKezLanguage();
    KezDockLinker = new TKezDockLinker();
    Start(true);
    KezDockLinker->MainForm = host.get();
    fmManagerMeasurers = TfmFormDock::Create<TfmManagerMeasurers>();
    fmManagerReports = TfmFormDock::Create<TfmManagerReports>();
    fmPhotomTask = TfmFormDock::Create<TfmPhotomTask>();

    EXPECT_EQ(fmManagerMeasurers->OpenMeasurer("TfrMeaAsteroidQvt"), "TfrMeaAsteroidQvt");
    try {
        fmManagerMeasurers->OpenMeasurer("TfrMeaComet");
        ADD_FAILURE() << "no exception";
    } catch (const EKezMeasurer& e) {
        EXPECT_STREQ(e.what(), "Unknown format: TfrMeaComet");
    }

    // The selected rows are the preset; without a selection the report button does nothing.
    frame->Grid1->setSelectionMode(QAbstractItemView::MultiSelection);
    frame->Grid1->clearSelection();
    frame->BtnReportSelect->click();
    EXPECT_EQ(fmManagerReports->CurrentReport(), "");
    frame->BtnNavigatorClick();
    frame->Grid1->selectRow(RowOf(2));
    frame->Grid1->selectRow(RowOf(4));
    frame->BtnReportSelect->click();
    EXPECT_EQ(fmManagerReports->CurrentReport(), "TfrRptAsteroidMpcOpticalObs");
    EXPECT_EQ(fmManagerReports->ReportObjects(), (std::vector<int32_t>{2, 4}));
    // The other button: the objects drawn.
    hub->AsteroidQvt->SetDraw({1, 3}, false);
    frame->BtnReportCheck->click();
    EXPECT_EQ(fmManagerReports->ReportObjects(), (std::vector<int32_t>{2, 4}));
    EXPECT_THROW(fmManagerReports->OpenReport("TfrRptNone", hub->Zone(), ""), EKezReport);

    frame->Grid1->setCurrentCell(RowOf(3), 1);
    frame->BtnPhotomTask->click();
    ASSERT_EQ(fmPhotomTask->Items().size(), 1u);
    EXPECT_EQ(fmPhotomTask->Items()[0].Name, "2019 CD");
    EXPECT_TRUE(std::isnan(fmPhotomTask->Items()[0].Ra));
    EXPECT_EQ(fmPhotomTask->TaskType(), 0);

    for (TfmFormDock* f : std::vector<TfmFormDock*>{fmManagerMeasurers, fmManagerReports, fmPhotomTask}) f->FreeDock();
    fmManagerMeasurers = nullptr;
    fmManagerReports = nullptr;
    fmPhotomTask = nullptr;
    frame->Release();
    frame = nullptr;
    host.reset();
    delete KezDockLinker;
    KezDockLinker = nullptr;
    delete KezLanguage;
    KezLanguage = nullptr;
    RestoreBuiltInTexts();
}

TEST_F(ObjFrames, VariableStarPhotometryMenuAddsOrReplacesTheTask) {
    KezLanguage = new TKezLanguage();
    KezDockLinker = new TKezDockLinker();
    MakeSeries(2);
    WriteVsx({{7, "V Ori", 100.4, 50.9}, {8, "AB Ori", 30.0, 20.0}});
    hub = std::make_unique<TKezObjects>();
    KezObjects = hub.get();
    host = std::make_unique<QWidget>();
    KezDockLinker->MainForm = host.get();
    auto* panel = new QWidget(host.get());
    auto* vsx = new TfrObjStarVsx(panel);
    host->show();
    fmPhotomTask = TfmFormDock::Create<TfmPhotomTask>();
    Step(0)->SetActive(true);
    ASSERT_EQ(vsx->Grid1->rowCount(), 2);
    vsx->BtnNavigatorClick();
    vsx->Grid1->setCurrentCell(0, 1);
    vsx->miPhotomTaskNewResearch->trigger();
    ASSERT_EQ(fmPhotomTask->Items().size(), 1u);
    EXPECT_EQ(fmPhotomTask->Items()[0].Name, "V Ori");
    EXPECT_FALSE(std::isnan(fmPhotomTask->Items()[0].Ra));
    EXPECT_EQ(fmPhotomTask->TaskType(), 2);
    vsx->Grid1->setCurrentCell(1, 1);
    vsx->miPhotomTaskNewResearch->trigger();
    EXPECT_EQ(fmPhotomTask->Items().size(), 2u);
    {
        // A new task for the star: No keeps the task, Yes replaces it.
        viewertest::DialogScript script;
        script.Answer(mrNo).Answer(mrYes);
        vsx->miPhotomTaskNewVSP->trigger();
        EXPECT_EQ(fmPhotomTask->Items().size(), 2u);
        vsx->miPhotomTaskNewVSP->trigger();
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(fmPhotomTask->Items().size(), 1u);
        EXPECT_EQ(fmPhotomTask->Items()[0].Name, "AB Ori");
    }
    fmPhotomTask->FreeDock();
    fmPhotomTask = nullptr;
    vsx->Release();
    host.reset();
    delete KezDockLinker;
    KezDockLinker = nullptr;
    delete KezLanguage;
    KezLanguage = nullptr;
    RestoreBuiltInTexts();
}

}  // namespace

