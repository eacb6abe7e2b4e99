// The frame of the satellites found by the system over a real list: its tool bar, the
// name and NORAD edits through the grid's editor, the report formats and presets, the
// draw settings of the satellite mode, and the hand-off to the analysis window.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "SatFixtures.h"
#include "ufrFrameDock.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufmFormDock.h"
#include "ufmManagerReductions.h"
#include "ufmManagerReports.h"

using objectstest::Sqlite3;
using sattest::Sat;

namespace {

// Six satellites on the first three frames, three marks each.
std::vector<Sat> Six() {
    // The m_m of satellite n is 7.5 + n, so SAT2 carries 9.5, and only SAT2 has a NORAD number.
    // The 18 marks become six grid rows, with object n on row n - 1 (0-based).
    std::vector<Sat> sats;
    for (int n = 1; n <= 6; ++n)
        sats.push_back({n, "SAT" + std::to_string(n), n == 2 ? "12345" : "", 7.5 + n,
                        {{0, 20.5 + 25 * n, 20.5}, {1, 22.5 + 25 * n, 30.5}, {2, 24.5 + 25 * n, 40.5}}});
    return sats;
}

class SatFrame : public sattest::SatFrameTest {
protected:
    // Types the text into the cell's editor and commits it.
    void EditCell(int row, int column, const std::string& text) {
        QTableWidgetItem* item = frame->Grid1->item(row, column);
        // A failed ASSERT returns from this helper only, so the calling test carries on with its
        // next statement.
        ASSERT_NE(item, nullptr);
        frame->Grid1->setCurrentItem(item);
        frame->Grid1->editItem(item);
        QLineEdit* editor = nullptr;
        // The open editor is a child of the grid's viewport. Hidden line edits are passed over, so
        // one left from an earlier edit is not taken for the current one.
        for (QLineEdit* e : frame->Grid1->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromStdString(text));
        // What Enter does in the editor (the offscreen window has no keyboard focus).
        QAbstractItemDelegate* delegate = frame->Grid1->itemDelegate();
        // The view reads the editor's text on commitData and dismisses the editor on closeEditor,
        // so the commit has to come first.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor);
    }
    // The cell must exist: RowOf and ColumnOf give -1 when nothing matches, and item() then
    // returns null.
    std::string Cell(int row, int column) const { return frame->Grid1->item(row, column)->text().toStdString(); }
};

TEST_F(SatFrame, ToolBarButtonsAndColumnsFollowTheList) {
    Start(Six());
    std::string bar;
    // Names are joined in the order of the bar's actions, so a moved button fails the comparison
    // as well as a missing one. Widgets without an object name are skipped.
    for (QAction* a : frame->ToolBar1->actions())
        if (QWidget* w = frame->ToolBar1->widgetForAction(a); w && !w->objectName().isEmpty())
            bar += w->objectName().toStdString() + " ";
    EXPECT_EQ(bar,
              "BtnOpen BtnSave BtnAdd BtnClose BtnReduce BtnMerge BtnPhotomTask BtnReportSelect BtnReportCheck "
              "BtnReportFormat BtnView BtnViewTrack BtnViewMark BtnViewLegend BtnNavigator BtnHelp ");
    ASSERT_EQ(hub->SatelliteQvt->State, lsOpen);
    ASSERT_EQ(frame->Grid1->rowCount(), 6);
    // The list file has 13 fields but the grid shows six, and Draw, the last field in the file,
    // comes first here.
    std::string columns;
    for (int c = 0; c < frame->Grid1->columnCount(); ++c) columns += frame->Caption(c) + " ";
    EXPECT_EQ(columns, "Draw N QVTName NORAD m_m TrMade ");
    for (QToolButton* b : {frame->BtnReduce, frame->BtnMerge, frame->BtnAdd, frame->BtnClose, frame->BtnReportFormat})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(frame->BtnReduce->toolTip().toStdString(), "Analysis");
    EXPECT_EQ(frame->BtnMerge->toolTip().toStdString(), "Merge objects");
    EXPECT_EQ(frame->odMerge->windowTitle().toStdString(), "Select the initial approximation file (TLE records)");
    // Closing the list disables the buttons that act on its objects, while the choice of report
    // format stays available without a list.
    hub->SatelliteQvt->Close();
    for (QToolButton* b : {frame->BtnReduce, frame->BtnMerge, frame->BtnAdd, frame->BtnClose})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(frame->BtnReportFormat->isEnabled());
}

TEST_F(SatFrame, NameAndNoradEditsThroughTheGrid) {
    Start(Six());
    // The row is looked up once and reused after each edit, which holds as long as an edit does
    // not reorder the grid.
    const int name = ColumnOf("QVTName"), norad = ColumnOf("NORAD"), row = RowOf(2);
    ASSERT_GE(name, 0);
    ASSERT_GE(norad, 0);
    // Blanks only: the former name stays, in the grid and the list.
    EditCell(row, name, "   ");
    EXPECT_EQ(Cell(row, name), "SAT2");
    // A single line from "select distinct" shows that all three marks of the object hold the same
    // name.
    EXPECT_EQ(Sqlite3(Db(), "select distinct FQVTName from Marks where FN = 2"), "SAT2\n");
    // The outer blanks are trimmed, and the apostrophe must survive the trip into the SQL table
    // unchanged.
    EditCell(row, name, "  O'Neil 7 ");
    EXPECT_EQ(Cell(row, name), "O'Neil 7");
    EXPECT_EQ(Sqlite3(Db(), "select distinct FQVTName from Marks where FN = 2"), "O'Neil 7\n");
    // The rename must also reach the legend text kept in the frame's own table: number, name and
    // m_m with two decimals, here 7.5 + 2 = 9.50.
    const std::string table = hub->SatelliteQvt->FitsTable(Step(1));
    EXPECT_EQ(Sqlite3(Db(), "select FLegendMax from " + table + " where FN = 2"), "2: O'Neil 7 (9.50)\n");
    EXPECT_TRUE(frame->BtnSave->isEnabled());
    // A NORAD number edited to blanks is stored empty.
    EditCell(row, norad, "  ");
    EXPECT_EQ(Cell(row, norad), "");
    // Comparing with '' counts only empty text, since an SQL NULL would not match; all three marks
    // must qualify.
    EXPECT_EQ(Sqlite3(Db(), "select count(*) from Marks where FN = 2 and FNORAD = ''"), "3\n");
    EditCell(RowOf(5), norad, " 25544 ");
    EXPECT_EQ(Sqlite3(Db(), "select distinct FNORAD from Marks where FN = 5"), "25544\n");
    // The other columns are not editable.
    EXPECT_FALSE(frame->Grid1->item(row, ColumnOf("m_m"))->flags() & Qt::ItemIsEditable);
}

TEST_F(SatFrame, ReportFormatsAndPresetsOfSeveralRanges) {
    KezLanguage = new TKezLanguage();
    KezDockLinker = new TKezDockLinker();
    Start(Six());
    // The host window exists only after Start, so the linker gets its main form here, before the
    // dock form is created.
    KezDockLinker->MainForm = host.get();
    fmManagerReports = TfmFormDock::Create<TfmManagerReports>();
    frame->BtnNavigatorClick();
    frame->miReportFormatMea->trigger();
    EXPECT_TRUE(frame->miReportFormatMea->isChecked());
    EXPECT_FALSE(frame->miReportFormatTelegram->isChecked());
    // Rows 3 and 5 to 6: two ranges.
    SelectRows(2, 2);
    SelectRows(4, 5);
    // Rows count from 0, so row 2 is object 3 and rows 4 to 5 are objects 5 and 6. Object 4,
    // between the two ranges, must stay out.
    EXPECT_EQ(frame->SelectedObjects(), (std::vector<int32_t>{3, 5, 6}));
    frame->BtnReportSelect->click();
    EXPECT_EQ(fmManagerReports->CurrentReport(), "TfrRptSatelliteMeaCoord");
    EXPECT_EQ(fmManagerReports->ReportObjects(), (std::vector<int32_t>{3, 5, 6}));
    // Without a selection every format lists the objects drawn.
    hub->SatelliteQvt->SetDraw({1, 4}, false);
    // The tool tip of each format action is the name of its report. With 1 and 4 hidden, the
    // expected list includes object 2, which was never selected, so it comes from the Draw marks.
    for (QAction* format : {frame->miReportFormatTelegram, frame->miReportFormatMea, frame->miReportFormatMpc}) {
        format->trigger();
        frame->BtnReportCheck->click();
        EXPECT_EQ(fmManagerReports->CurrentReport(), format->toolTip().toStdString());
        EXPECT_EQ(fmManagerReports->ReportObjects(), (std::vector<int32_t>{2, 3, 5, 6})) << format->toolTip().toStdString();
        EXPECT_EQ(fmManagerReports->findChild<QListWidget*>("ReportObjects")->count(), 4);
    }
    // The loop ends on the MPC format, and the settings check below relies on that one being
    // current.
    EXPECT_EQ(fmManagerReports->CurrentReport(), "TfrRptSatelliteMpcOpticalObs");

    // The chosen format is kept with the frame's settings; an unknown one changes nothing.
    KezProfile->AppSaveWindows = true;
    frame->SaveSettings();
    EXPECT_EQ(KezProfile->Ini->ReadString("frObjSatelliteQvt", "ReportFormat", ""), "TfrRptSatelliteMpcOpticalObs");
    KezProfile->Ini->WriteString("frObjSatelliteQvt", "ReportFormat", "TfrRptSatelliteTelegramCoord");
    frame->LoadSettings();
    EXPECT_TRUE(frame->miReportFormatTelegram->isChecked());
    // The telegram format loaded just before must stay checked when the stored name matches no
    // format.
    KezProfile->Ini->WriteString("frObjSatelliteQvt", "ReportFormat", "TfrRptNone");
    frame->LoadSettings();
    EXPECT_TRUE(frame->miReportFormatTelegram->isChecked());

    // Teardown runs in reverse order of creation: dock form, frame, host window, linker, language.
    // The globals are set back to null so that the next test does not meet dangling pointers.
    fmManagerReports->FreeDock();
    fmManagerReports = nullptr;
    frame->Release();
    frame = nullptr;
    host.reset();
    delete KezDockLinker;
    KezDockLinker = nullptr;
    delete KezLanguage;
    KezLanguage = nullptr;
}

TEST_F(SatFrame, TheSatelliteModeDrawsOnlyTheMeasurementsUnlessStored) {
    KezProfile->AppMode = amSat;
    KezProfile->AppSaveParameters = true;
    Start(Six());
    // Start alone leaves the value at 3 even in satellite mode; it is LoadSettings that applies
    // the mode's default of 1.
    ASSERT_EQ(hub->SatelliteQvt->DrawEnsemble, 3);
    frame->LoadSettings();
    EXPECT_EQ(hub->SatelliteQvt->DrawEnsemble, 1);
    EXPECT_FALSE(frame->BtnViewTrack->isChecked());
    EXPECT_TRUE(frame->BtnViewMark->isChecked());
    // A stored value wins over the default of the satellite mode.
    KezProfile->Ini->WriteInteger("TKezSatelliteQvt", "DrawEnsemble", 3);
    frame->LoadSettings();
    EXPECT_EQ(hub->SatelliteQvt->DrawEnsemble, 3);
    EXPECT_TRUE(frame->BtnViewTrack->isChecked());
    // In the full mode the list's present value is the default.
    KezProfile->AppMode = amFull;
    // The stored 3 has to go first, or it would win again. The value 2 set next differs from both
    // the stored 3 and the satellite default 1, so the result shows which source was used.
    KezProfile->Ini->EraseSection("TKezSatelliteQvt");
    hub->SatelliteQvt->SetDrawEnsemble(2);
    frame->LoadSettings();
    EXPECT_EQ(hub->SatelliteQvt->DrawEnsemble, 2);
}

TEST_F(SatFrame, ReduceHandsTheSelectionToTheAnalysisWhichWritesBack) {
    KezLanguage = new TKezLanguage();
    KezDockLinker = new TKezDockLinker();
    Start(Six());
    KezDockLinker->MainForm = host.get();
    fmManagerReductions = TfmFormDock::Create<TfmManagerReductions>();
    frame->BtnNavigatorClick();
    // Row 3 is selected before row 1 on purpose: the tracks must arrive in the order of selection,
    // object 4 and then object 2, not in grid order.
    SelectRows(3, 3);
    SelectRows(1, 1);
    frame->BtnReduce->click();
    EXPECT_FALSE(ProgressShown());
    ASSERT_EQ(ReduManager->Source(), frame->SourceRoot());
    ASSERT_EQ(ReduManager->Tracks().size(), 2u);
    EXPECT_EQ(fmManagerReductions->LabelSource->text().toStdString(), frame->windowTitle().toStdString());
    ASSERT_EQ(fmManagerReductions->ListTracks->count(), 2);
    EXPECT_EQ(fmManagerReductions->ListTracks->item(0)->text().toStdString(), "4: SAT4 (3)");
    EXPECT_EQ(fmManagerReductions->ListTracks->item(1)->text().toStdString(), "2: SAT2 (3)");

    // The analysis keeps two marks of object 4 and none of object 2.
    const TReduTrack four = ReduManager->Tracks()[0];
    // WriteBack takes the times of the marks to keep, so the mark on the second frame is dropped.
    four.Source->WriteBack({four.Marks[0].DateTime, four.Marks[2].DateTime});
    // The mark count stored in each row must follow: two rows, both with FNBl 2. A row still
    // holding 3 would add a second line to the output.
    EXPECT_EQ(Sqlite3(Db(), "select FNBl, count(*) from Marks where FN = 4 group by FNBl"), "2|2\n");
    // An empty list of times removes the object altogether, from the table and from the grid.
    ReduManager->Tracks()[1].Source->WriteBack({});
    EXPECT_EQ(Sqlite3(Db(), "select count(*) from Marks where FN = 2"), "0\n");
    EXPECT_EQ(frame->Grid1->rowCount(), 5);
    EXPECT_EQ(RowOf(2), -1);
    EXPECT_TRUE(frame->BtnSave->isEnabled());
    EXPECT_EQ(hub->SatelliteQvt->State, lsChanged);

    // Closing the list drops the source.
    hub->SatelliteQvt->Close();
    EXPECT_EQ(ReduManager->Source(), nullptr);
    EXPECT_EQ(fmManagerReductions->ListTracks->count(), 0);

    // The dock form goes before the frame and host, and the linker and language go last, the
    // reverse of their creation.
    fmManagerReductions->FreeDock();
    fmManagerReductions = nullptr;
    frame->Release();
    frame = nullptr;
    host.reset();
    delete KezDockLinker;
    KezDockLinker = nullptr;
    delete KezLanguage;
    KezLanguage = nullptr;
}

}  // namespace
