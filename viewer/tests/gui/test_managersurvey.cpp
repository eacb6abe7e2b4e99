// The survey manager in the started viewer (offscreen): series opened through the folder
// dialog and frames through the file dialog on synthetic series, the grids kept in step
// with the survey, the filters and closing of frames.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTableWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezSurvey.h"
#include "ufmManagerSurvey.h"
#include "ufmMessageDlg.h"

namespace {

using viewertest::DialogScript;
using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// The condition never comes true, so the wait ends by its limit of 50 and not before. Tests call
// it after changing the active frame or a selected row, before they read the result.
void Settle() { PumpUntil([] { return false; }, 50); }

// Chooses a folder in the series dialog.
DialogScript& ChooseFolder(DialogScript& script, const std::string& folder, std::string* title = nullptr) {
    // The step is stored now and runs later, when the dialog is up. The folder is therefore
    // captured by value, while title is a plain pointer whose string must still exist when the
    // step runs. The script is returned so that answers can be chained.
    return script.Do([folder, title](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        // A failed ASSERT leaves only this lambda, not the test, and the dialog is then not
        // accepted here.
        ASSERT_NE(d, nullptr);
        if (title) *title = d->windowTitle().toStdString();
        d->setDirectory(QString::fromStdString(folder));
        // QFileDialog declares accept() as protected, QDialog as public. The cast makes the call
        // possible, and since accept() is virtual the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
}

// Chooses files of one folder in the frames dialog.
DialogScript& ChooseFiles(DialogScript& script, const std::string& folder, const std::vector<std::string>& names) {
    return script.Do([folder, names](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        // Set before the names are typed, because they carry no path and are looked up in the
        // dialog's current folder.
        d->setDirectory(QString::fromStdString(folder));
        // All file types, so that the STEP filter hides none.
        d->selectNameFilter(d->nameFilters().value(2));
        // Several files go into the one edit line as quoted names with a space between, for
        // example "step1.fits" "STEP1.fits". The trim further down removes the space left after
        // the last name.
        QString typed;
        for (const std::string& n : names) typed += "\"" + QString::fromStdString(n) + "\" ";
        // The name belongs to the line edit inside Qt's own file dialog. A native system dialog
        // has no such child, so the check after this fails there instead of crashing.
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(typed.trimmed());
        static_cast<QDialog*>(d)->accept();
    });
}

std::string Cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : "<none>";
}

// The result has one entry per row from the top, so comparing it with a vector checks the row
// count, the order and the texts at once. An empty grid gives an empty vector.
std::vector<std::string> Column(const QTableWidget* grid, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < grid->rowCount(); ++r) out.push_back(Cell(grid, r, column));
    return out;
}

// Opens the same folder three times: in STEP mode, again in STEP mode, and with the mode off.
// Later rounds build on the frames the earlier ones left open.
TEST(ManagerSurvey, StepModeLoadsOnlyStepFramesAndActivatesTheFirst) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmManagerSurvey* m = fmManagerSurvey;
    const std::string folder = f.Base() + "night1/";
    viewertest::WriteFrame(folder, "raw001.fits", viewertest::At(0));
    const std::string step = viewertest::WriteFrame(folder, "Step001.fits", viewertest::At(0));
    // The first two rounds depend on the STEP mode being on from the start. If that default
    // changed, raw001.fits would be found too, so the test stops here.
    ASSERT_TRUE(m->miZoneSearchModeStep->isChecked());
    {
        DialogScript script;
        std::string title;
        ChooseFolder(script, folder, &title);
        // Yes answers the activation question, Ok the closing message. The whole script is queued
        // before the command runs, because the dialogs come and go inside that call.
        script.Answer(mrYes).Answer(mrOk);
        m->anZoneAddExecute();
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(script.unexpected.empty());
        EXPECT_EQ(title, "peerlux. Open series... - Search mode of files of series: only STEP");
        // Three steps are scripted but two texts are expected: the folder dialog adds none.
        EXPECT_EQ(script.Texts(), (std::vector<std::string>{
                                      "Activation of Fits file:\n" + step,
                                      "Loading Fits files is complete\n\nActivation of Fits file is complete:\n" + step}));
    }
    ASSERT_EQ(KezSurvey->ZoneCount(), 1);
    EXPECT_EQ(KezSurvey->GetZone(0)->FitsCount(fkAll), 1);
    ASSERT_NE(KezSurvey->GetActiveFits(), nullptr);
    EXPECT_EQ(KezSurvey->GetActiveFits()->GetFileName(), step);
    EXPECT_EQ(m->LastDir, folder);
    // The first column holds a two-digit row number, with "!" added for the active series or
    // frame.
    EXPECT_EQ(Column(m->StringGrid1, 0), std::vector<std::string>{"01!"});
    // The counts read RAW:STEP. raw001.fits lies in the folder but was not loaded, hence 0:1; once
    // it is loaded below, the cell becomes 1:1.
    EXPECT_EQ(Column(m->StringGrid1, 2), std::vector<std::string>{"0:1"});
    EXPECT_EQ(Column(m->StringGrid2, 1), std::vector<std::string>{"Step001.fits"});
    EXPECT_EQ(Column(m->StringGrid2, 0), std::vector<std::string>{"01!"});

    // The same folder again: everything is open already, so nothing is said.
    {
        DialogScript again;
        // Only the folder step is scripted. A message box would have no step waiting for it and
        // would show up in the unexpected list.
        ChooseFolder(again, folder);
        m->anZoneAddExecute();
        EXPECT_TRUE(again.Done());
        EXPECT_TRUE(again.unexpected.empty());
        EXPECT_EQ(KezSurvey->GetZone(0)->FitsCount(fkAll), 1);
    }

    // Without the STEP mode the RAW frame comes too; answering No leaves it inactive.
    m->miZoneSearchModeStep->trigger();
    // trigger() flips the checkable action, so this confirms that the mode went from on to off
    // before the last round relies on it.
    ASSERT_FALSE(m->miZoneSearchModeStep->isChecked());
    DialogScript all;
    std::string plainTitle;
    ChooseFolder(all, folder, &plainTitle).Answer(mrOk);
    m->anZoneAddExecute();
    // The part of the title about the search mode appears only while the STEP mode is on.
    EXPECT_EQ(plainTitle, "peerlux. Open series...");
    EXPECT_TRUE(all.unexpected.empty());
    // Two and not three: the STEP frame opened in the first round is found again but not added a
    // second time.
    EXPECT_EQ(KezSurvey->GetZone(0)->FitsCount(fkAll), 2);
    EXPECT_EQ(Column(m->StringGrid1, 2), std::vector<std::string>{"1:1"});
    // One message ends this round, with no activation question before it, and its text names
    // raw001.fits as the frame activated.
    EXPECT_EQ(all.Texts(), std::vector<std::string>{"Loading Fits files is complete\n\nActivation of Fits file is complete:\n" +
                                                    folder + "raw001.fits"});
}

TEST(ManagerSurvey, AFolderWithoutFramesSaysNoneWereFound) {
    ViewerFolders f;
    MainWindowRun run(f);
    const std::string folder = f.Base() + "empty/";
    std::filesystem::create_directories(folder);
    // The folder holds a file, just not a frame, so the count of 0 shows that other files are
    // passed over.
    orvextest::WriteAll(folder + "notes.txt", "x");
    // Both commands must end with the same message. They can share one viewer because neither pass
    // leaves a series behind.
    for (bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "one folder");
        DialogScript script;
        ChooseFolder(script, folder);
        script.Answer(mrOk);
        if (recursive)
            fmManagerSurvey->anZoneAddRecursionExecute();
        else
            fmManagerSurvey->anZoneAddExecute();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Texts(), std::vector<std::string>{"Searching of Fits files is complete\n0 Fits files are found"});
        // The folder dialog is not counted among the seen windows, so one entry means exactly one
        // message.
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(KezSurvey->ZoneCount(), 0);
    }
}

TEST(ManagerSurvey, RecursiveSearchOpensOneSeriesPerFolder) {
    ViewerFolders f;
    MainWindowRun run(f);
    const std::string top = f.Base() + "nights/";
    viewertest::WriteFrame(top + "a/", "step1.fits", viewertest::At(0));
    viewertest::WriteFrame(top + "a/", "step2.fits", viewertest::At(10));
    // Covers three things at once: a name in capitals, the short extension FIT, and a folder two
    // levels down. The folder b itself holds no frame and gets no series.
    viewertest::WriteFrame(top + "b/deep/", "STEP1.FIT", viewertest::At(20));
    DialogScript script;
    ChooseFolder(script, top);
    // Answering No keeps every frame inactive, so the closing message lacks its activation part
    // and no row below carries "!".
    script.Answer(mrNo).Answer(mrOk);
    fmManagerSurvey->anZoneAddRecursionExecute();
    EXPECT_TRUE(script.unexpected.empty());
    // The question is asked once for the whole search, not per folder, and names the first frame
    // of the first folder.
    EXPECT_EQ(script.Texts(), (std::vector<std::string>{"Activation of Fits file:\n" + top + "a/step1.fits",
                                                        "Loading Fits files is complete"}));
    ASSERT_EQ(KezSurvey->ZoneCount(), 2);
    EXPECT_EQ(KezSurvey->GetActiveFits(), nullptr);
    EXPECT_EQ(Column(fmManagerSurvey->StringGrid1, 0), (std::vector<std::string>{"01", "02"}));
    // The grid shows folders without the closing slash, although the paths used for the frames
    // have one.
    EXPECT_EQ(Column(fmManagerSurvey->StringGrid1, 1), (std::vector<std::string>{top + "a", top + "b/deep"}));
    EXPECT_EQ(Column(fmManagerSurvey->StringGrid1, 2), (std::vector<std::string>{"0:2", "0:1"}));
}

// Names that differ only in case are two files here; both load.
TEST(ManagerSurvey, FilesDifferingOnlyInCaseAreTwoFrames) {
    ViewerFolders f;
    MainWindowRun run(f);
    const std::string folder = f.Base() + "s1/";
    viewertest::WriteFrame(folder, "step1.fits", viewertest::At(0));
    // The count of two below needs a file system that keeps the two names apart. Where case is
    // ignored, this write would replace the first file.
    viewertest::WriteFrame(folder, "STEP1.fits", viewertest::At(10));
    DialogScript script;
    ChooseFiles(script, folder, {"step1.fits", "STEP1.fits"});
    script.Answer(mrNo).Answer(mrOk);
    fmManagerSurvey->anFitsAddExecute();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.unexpected.empty());
    ASSERT_EQ(KezSurvey->ZoneCount(), 1);
    EXPECT_EQ(KezSurvey->GetZone(0)->FitsCount(fkAll), 2);
    // The list itself: sorted without regard to case, each name once.
    TfmManagerSurvey* m = fmManagerSurvey;
    // From here AddToFileList is called directly, without a dialog. Clearing first makes the size
    // count just the five paths added next; the clearing at the end leaves none of these made-up
    // paths in the manager.
    m->FileList.clear();
    for (const char* p : {"/d/b.fits", "/d/A.fits", "/d/a.fits", "/d/b.fits", "/d/C.fits"}) m->AddToFileList(p);
    // Five paths go in and four stay: the second /d/b.fits is dropped, while /d/A.fits and
    // /d/a.fits both remain because they differ in case.
    ASSERT_EQ(m->FileList.size(), 4u);
    // With case ignored, the two spellings of a take places 0 and 1, b place 2 and C place 3.
    // Plain byte order would give A, C, a, b and put C before b. Which spelling of a comes first
    // is left open.
    EXPECT_EQ(m->FileList[3], "/d/C.fits");
    EXPECT_EQ(m->FileList[2], "/d/b.fits");
    m->FileList.clear();
}

TEST(ManagerSurvey, GridsShowCountsTimesAndTheActiveMark) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmManagerSurvey* m = fmManagerSurvey;
    const std::string folder = f.Base() + "s1/";
    // An empty observation date makes the frame for the empty time cell checked at the end.
    viewertest::FrameSpec noTime;
    noTime.dateObs.clear();
    KezSurvey->AddFits(viewertest::WriteFrame(folder, "raw1.fits", viewertest::At(0)));
    // The argument of At is an offset in seconds: 75 turns 21:30:00 into the 21:31:15 expected in
    // the time column.
    TKezFits* step2 = KezSurvey->AddFits(viewertest::WriteFrame(folder, "step2.fits", viewertest::At(75)));
    KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "s2/", "step1.fits", noTime));
    step2->SetActive(true);
    Settle();
    EXPECT_EQ(Column(m->StringGrid1, 0), (std::vector<std::string>{"01!", "02"}));
    EXPECT_EQ(Column(m->StringGrid1, 2), (std::vector<std::string>{"1:1", "0:1"}));
    // No row has been selected by the test, so the second grid must have followed the activation
    // of step2 to its series.
    ASSERT_EQ(m->ShownZone(), step2->GetZone());
    EXPECT_EQ(Column(m->StringGrid2, 0), (std::vector<std::string>{"01", "02!"}));
    EXPECT_EQ(Column(m->StringGrid2, 2), (std::vector<std::string>{"2024.05.06 21:30:00.000", "2024.05.06 21:31:15.000"}));
    // A frame whose row comes before the active one's: the mark stays on the active frame.
    TKezFits* step1 = KezSurvey->AddFits(viewertest::WriteFrame(folder, "step1.fits", viewertest::At(5)));
    // The index counts both kinds of frames. Name and time both place step1 between raw1 and
    // step2, so step2 moves from index 1 to 2.
    ASSERT_EQ(step1->GetIndex(fkAll), 1);
    // Read without a Settle() in between, so the grids must be up to date by the time AddFits
    // returns.
    EXPECT_EQ(Column(m->StringGrid2, 0), (std::vector<std::string>{"01", "02", "03!"}));
    EXPECT_EQ(Column(m->StringGrid2, 1), (std::vector<std::string>{"raw1.fits", "step1.fits", "step2.fits"}));
    // The mapping from row to frame has to shift together with the texts, otherwise a command on
    // row 2 would reach the wrong frame.
    EXPECT_EQ(m->FitsOfRow(2), step2);
    EXPECT_EQ(Column(m->StringGrid1, 2), (std::vector<std::string>{"1:2", "0:1"}));
    // Freeing a frame takes it out of the counts and the grid.
    step1->Release();
    // Again without a wait: Release() alone updates both grids, and step2 goes back from row 03 to
    // 02. The pointer step1 must not be used from here on.
    EXPECT_EQ(Column(m->StringGrid1, 2), (std::vector<std::string>{"1:1", "0:1"}));
    EXPECT_EQ(Column(m->StringGrid2, 0), (std::vector<std::string>{"01", "02!"}));
    // A series of its own before the active one: the series mark moves with its row.
    KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "a0/", "step1.fits", viewertest::At(0)));
    // The rows are looked up through ZoneOfRow instead of by fixed position, so the check holds
    // wherever the new series lands: a row has the mark exactly when its series is active.
    const std::vector<std::string> marks = Column(m->StringGrid1, 0);
    int active = 0;
    for (std::size_t r = 0; r < marks.size(); ++r)
        if (m->ZoneOfRow(int(r))->IsActive()) {
            EXPECT_EQ(marks[r].back(), '!');
            ++active;
        } else {
            EXPECT_NE(marks[r].back(), '!');
        }
    // Guards against the loop passing with no active series at all, or with two.
    EXPECT_EQ(active, 1);
    // A frame without an observation time has an empty time cell.
    for (int r = 0; r < m->StringGrid1->rowCount(); ++r)
        if (m->ZoneOfRow(r)->GetFolder() == f.Base() + "s2/") m->StringGrid1->selectRow(r);
    // The second grid follows the selected series row, and the wait lets it do so before it is
    // read.
    Settle();
    EXPECT_EQ(Column(m->StringGrid2, 2), std::vector<std::string>{""});
}

TEST(ManagerSurvey, RawFilterOnARawOnlySeriesClosesIt) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmManagerSurvey* m = fmManagerSurvey;
    const std::string folder = f.Base() + "raws/";
    KezSurvey->AddFits(viewertest::WriteFrame(folder, "raw1.fits", viewertest::At(0)));
    KezSurvey->AddFits(viewertest::WriteFrame(folder, "raw2.fits", viewertest::At(10)));
    m->StringGrid1->selectRow(0);
    Settle();
    {
        // No STEP frame: the STEP filter does nothing.
        DialogScript script;
        // Neither an answer nor a message is expected: with no STEP frame to close, the command
        // ends silently and the series stays.
        m->anZoneFilterStepExecute();
        EXPECT_TRUE(script.unexpected.empty());
        EXPECT_EQ(KezSurvey->ZoneCount(), 1);
    }
    DialogScript script;
    script.Answer(mrOk);
    m->anZoneFilterRawExecute();
    // Both frames are RAW, so the filter leaves nothing and the series goes with them. The message
    // then names the closed series, where a partly filtered series gets a count of closed frames.
    EXPECT_EQ(script.Texts(), std::vector<std::string>{"Series closed:\n" + folder});
    EXPECT_EQ(KezSurvey->ZoneCount(), 0);
    EXPECT_EQ(m->StringGrid1->rowCount(), 0);
    EXPECT_EQ(m->StringGrid2->rowCount(), 0);
    // With no series left there is nothing to filter, and the action has to be switched off.
    EXPECT_FALSE(m->anZoneFilterRaw->isEnabled());
}

TEST(ManagerSurvey, StepFilterOnAMixedSeriesActivatesTheFirstRawFrame) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmManagerSurvey* m = fmManagerSurvey;
    const std::string folder = f.Base() + "mixed/";
    TKezFits* raw = KezSurvey->AddFits(viewertest::WriteFrame(folder, "raw1.fits", viewertest::At(0)));
    KezSurvey->AddFits(viewertest::WriteFrame(folder, "step1.fits", viewertest::At(10)));
    TKezFits* s2 = KezSurvey->AddFits(viewertest::WriteFrame(folder, "step2.fits", viewertest::At(20)));
    // The active frame is chosen among those the filter closes, so that the activation has to pass
    // to another frame.
    s2->SetActive(true);
    Settle();
    DialogScript script;
    script.Answer(mrOk);
    m->anZoneFilterStepExecute();
    // The two closed files are step1 and step2. The pointer s2 is not used after the command,
    // since its frame was closed.
    EXPECT_EQ(script.Texts(), std::vector<std::string>{"In series\n" + folder + "\nclosed 2 Fits files"});
    EXPECT_EQ(KezSurvey->GetZone(0)->FitsCount(fkAll), 1);
    // The remaining RAW frame becomes active without a question; the one scripted answer belongs
    // to the message above.
    EXPECT_EQ(KezSurvey->GetActiveFits(), raw);
    EXPECT_EQ(Column(m->StringGrid2, 0), std::vector<std::string>{"01!"});
}

TEST(ManagerSurvey, ClosingTheActiveFrameActivatesItsNeighbour) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmManagerSurvey* m = fmManagerSurvey;
    const std::string folder = f.Base() + "s1/";
    std::vector<TKezFits*> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(KezSurvey->AddFits(
            viewertest::WriteFrame(folder, "step" + std::to_string(i + 1) + ".fits", viewertest::At(10 * i))));
    // This leaves frames[0] to frames[2] in rows 0 to 2. The freed pointer stays in the vector and
    // must not be used.
    frames[3]->Release();
    // Three frames, the last active: after closing it the new last one is active.
    frames[2]->SetActive(true);
    Settle();
    ASSERT_EQ(m->StringGrid2->rowCount(), 3);
    m->StringGrid2->selectRow(2);
    // An empty script: closing a single frame should open no window, and one that opened would be
    // listed as unexpected.
    DialogScript script;
    m->anFitsDelExecute();
    EXPECT_TRUE(script.unexpected.empty());
    // Row 2 was closed and two rows are left, so place 2 no longer exists and the activation falls
    // back to row 1, which is frames[1].
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[1]);
    EXPECT_EQ(Column(m->StringGrid2, 0), (std::vector<std::string>{"01", "02!"}));
    // An active frame in the middle hands over to the frame now at its place.
    KezSurvey->AddFits(viewertest::WriteFrame(folder, "step3.fits", viewertest::At(20)));
    // Row 1 is the active frames[1]. Once it is closed, the newly added step3 moves from row 2 to
    // row 1 and takes over.
    m->StringGrid2->selectRow(1);
    m->anFitsDelExecute();
    ASSERT_NE(KezSurvey->GetActiveFits(), nullptr);
    // Compared by file name, because the step3 opened again is a new object and the old pointer
    // frames[2] belongs to the closed one.
    EXPECT_EQ(KezSurvey->GetActiveFits()->GetFileName(), folder + "step3.fits");
    EXPECT_EQ(Column(m->StringGrid2, 0), (std::vector<std::string>{"01", "02!"}));
    // Selecting a row of the active series makes its frame active.
    m->StringGrid2->selectRow(0);
    // The activation is read only after a wait, as a reaction to the selection.
    Settle();
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[0]);
}

TEST(ManagerSurvey, LongFoldersAreShortenedInTheCellAndWholeInTheHint) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmManagerSurvey* m = fmManagerSurvey;
    const std::string folder =
        f.Base() + "observatory-archive/2024/may/night-of-the-sixth/telescope-two/camera-one/series-0042/";
    KezSurvey->AddFits(viewertest::WriteFrame(folder, "step1.fits", viewertest::At(0)));
    // The path without its closing slash, which is the form the grid shows.
    const std::string whole = folder.substr(0, folder.size() - 1);
    // The item itself keeps the whole path. The shortening is checked below on ShortenFolderText
    // directly, with set widths instead of a real column.
    EXPECT_EQ(Cell(m->StringGrid1, 0, 1), whole);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m->StringGrid1->item(0, c)->toolTip().toStdString(), whole);

    // Measured with the grid's own font, since how much of a path fits depends on it.
    const QFontMetrics metrics(m->StringGrid1->font());
    const QString path = QString::fromStdString(whole);
    struct Case {
        const char* name;
        int width;
    };
    const int full = metrics.horizontalAdvance(path);
    // The widths go from the full text, which must come back unchanged, through two thirds of it
    // and 150 down to 40, where the folder's own name may no longer fit.
    const Case cases[] = {{"fits", full}, {"wide", full * 2 / 3}, {"narrow", 150}, {"tiny", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = ShortenFolderText(path, metrics, c.width);
        if (c.width >= full) {
            EXPECT_EQ(shown, path);
            continue;
        }
        // The bound is on the drawn width, not on the number of characters, and includes the dots.
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        // Two shapes are allowed, as the font decides which one a width gives. A result cut down
        // to the last folder alone is " ... /series-0042"; its leading space keeps it out of this
        // branch.
        if (shown.startsWith("... ")) {
            // Too narrow even for the folder's own name: the end of it.
            EXPECT_TRUE(QString(" ... /series-0042").endsWith(shown.mid(4)) || path.endsWith(shown.mid(4)))
                << shown.toStdString();
        } else {
            // The wider shape keeps the last folder whole and cuts the middle. Taking off the 17
            // characters of " ... /series-0042" must leave a true beginning of the path. The
            // literal has to match the last folder of the path built above.
            EXPECT_TRUE(shown.endsWith(" ... /series-0042")) << shown.toStdString();
            EXPECT_TRUE(path.startsWith(shown.left(shown.size() - int(std::string(" ... /series-0042").size()))));
        }
    }
}

}  // namespace
