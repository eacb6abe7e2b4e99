// The page's download request: the chosen folder is checked against the raw-source
// folders, downloader and renderer pause, then the database forgets the downloads of
// one series (which gets its new folder) or of all series (the project gets the folder).
#include <QAction>

#include "../support/WorkerSetup.h"
#include "GuiTest.h"
#include "ufmProject.h"

using namespace wul;
using guitest::Spin;
using pmtest::WorkerSetup;

namespace {

// Each test opens a project page on a database seeded with two series and one frame row for each,
// calls StartDownloadSeries() directly and compares a text dump of the tables with the one it
// expects. DownloadSeriesId and DownloadSeriesName are set before the call, since they tell the
// request which series it is about, 0 standing for all. An accepted request finishes later in the
// event loop, so a test spins until Busy() turns false before it reads the rows.
class DownloadRequest : public ::testing::Test {
protected:
    DownloadRequest() {
        guitest::App();
        // Series of a raw source the project does not list: the downloader leaves them
        // alone, so only the request changes their rows.
        Exec("insert into series values (9, 'night', 2, null, 12345, '/old/night', 3, 2, null)");
        Exec("insert into series values (10, 'day', 2, null, 12345, '/old/day', 1, 3, 'lost')");
        Exec("insert into fitsfiles values (1, '/x/1', 11, 'a', 101, 'STEP-a', 5, null, 12345, 9, 2, null)");
        Exec("insert into fitsfiles values (2, '/x/2', 12, 'b', 102, 'STEP-b', 5, null, 12345, 10, 3, 'gone')");
        Exec("update project set download_directory = '/old'");
        // Opened last, so the page's workers never run against half-seeded tables.
        page = new TfmProject(pmtest::kProjectId, lpsOpen);
    }
    // A destructor body runs before the members go, so the page is gone before the watchdog, the
    // dialogs and the database it works with.
    ~DownloadRequest() override { delete page; }
    static void Exec(const std::string& query) {
        // The timeout is in milliseconds: sqlite3 waits up to 20 seconds for a lock instead of
        // failing at once.
        pmtest::ProcessResult result =
            pmtest::RunProcess({"/usr/bin/sqlite3", "-cmd", ".timeout 20000", WorkerSetup::DatabaseFile(), query});
        // Thrown from the constructor, this stops the test before it compares rows that were never
        // seeded.
        if (result.exitCode != 0) throw std::runtime_error("sqlite3 failed: " + result.output);
    }
    static std::string Query(const std::string& query) { return WorkerSetup::Sql(WorkerSetup::DatabaseFile(), query); }
    static std::string State() {
        // ifnull() spells NULL out, because sqlite3 would print it like an empty string. The order
        // makes dumps comparable. Series 9 starts as "9|/old/night|3|2|null".
        return Query("select 'P', ifnull(download_directory, 'null') from project; "
                     "select series_id, ifnull(download_directory, 'null'), ifnull(download_capacity, 'null'), "
                     "ifnull(download_status, 'null'), ifnull(download_report, 'null') from series order by 1; "
                     "select fitsfile_id, ifnull(download_status, 'null'), ifnull(download_report, 'null') "
                     "from fitsfiles order by 1");
    }

    WorkerSetup setup;
    guitest::Dialogs dialogs;
    guitest::ModalWatchdog watchdog;
    TfmProject* page = nullptr;
};

TEST_F(DownloadRequest, RefusedFoldersChangeNothing) {
    const std::string before = State();
    const std::string missing = setup.Download + "/missing";
    // The inner folder really exists, so its refusal comes from lying below the raw source, not
    // from being missing. The third case tests the other direction, a folder that contains the raw
    // source.
    std::filesystem::create_directories(setup.RawA + "/inner");
    const std::string around = std::filesystem::path(setup.RawA).parent_path().string();
    const struct {
        std::string chosen, message;
    } cases[] = {
        {missing + "/", "Series download directory \"" + missing + "\" does not exist"},
        {setup.RawA + "/inner", "Series download directory \"" + setup.RawA + "/inner\" and raw source directory \"" +
                                    setup.RawA + "\" share the same root"},
        {around, "Series download directory \"" + around + "\" and raw source directory \"" + setup.RawA +
                     "\" share the same root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs.Clear();
        page->DownloadSeriesId = 0;
        page->StartDownloadSeries(c.chosen);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].Text, c.message);
        EXPECT_EQ(dialogs.Seen()[0].Caption, "Project 500");
        // Checked without spinning: a refusal is complete when the call returns, and nothing was
        // paused for it.
        EXPECT_FALSE(page->Busy());
        EXPECT_FALSE(page->Worker(TfmProject::wsDownloader)->Paused());
    }
    EXPECT_EQ(State(), before);
}

TEST_F(DownloadRequest, OneSeriesForgetsItsDownloadsAndGetsTheNewFolder) {
    page->DownloadSeriesId = 9;
    page->DownloadSeriesName = "night";
    // The trailing slash must not be doubled: the folder plus "/" and the series name is what ends
    // up in the row.
    page->StartDownloadSeries(setup.Download + "/");
    // The event loop has not run since the call, so this sees the request under way, with its two
    // workers asked to pause and the puller left running.
    EXPECT_TRUE(page->Busy());
    EXPECT_TRUE(page->Worker(TfmProject::wsDownloader)->Paused());
    EXPECT_TRUE(page->Worker(TfmProject::wsRenderer)->Paused());
    EXPECT_FALSE(page->Worker(TfmProject::wsPuller)->Paused());
    ASSERT_TRUE(Spin([&] { return !page->Busy(); }));
    EXPECT_TRUE(dialogs.Seen().empty());
    // Series 9 loses capacity, status and report, and so does its frame 1. Series 10, frame 2 and
    // the project's folder keep their seeded values.
    EXPECT_EQ(State(), "P|/old\n9|" + setup.Download + "/night|null|null|null\n10|/old/day|1|3|lost\n"
                       "1|null|null\n2|3|gone\n");
    EXPECT_FALSE(page->Worker(TfmProject::wsDownloader)->Paused());
    EXPECT_FALSE(page->Worker(TfmProject::wsRenderer)->Paused());
    EXPECT_EQ(page->PendingPauses, 0);
}

TEST_F(DownloadRequest, AllSeriesForgetEveryDownloadAndTheProjectGetsTheFolder) {
    page->DownloadSeriesId = 0;
    page->DownloadSeriesName.clear();
    page->StartDownloadSeries(setup.Download);
    ASSERT_TRUE(Spin([&] { return !page->Busy(); }));
    EXPECT_TRUE(dialogs.Seen().empty());
    // The chosen folder goes to the project alone. The series' own folders become null, along with
    // the download state of both series and both frames.
    EXPECT_EQ(State(), "P|" + setup.Download + "\n9|null|null|null|null\n10|null|null|null|null\n"
                       "1|null|null\n2|null|null\n");
    EXPECT_FALSE(page->Worker(TfmProject::wsDownloader)->Paused());
}

}  // namespace
