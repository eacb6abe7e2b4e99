// The renderer's texts from a real project database, on the test's clock: counts,
// progress and idle times of the stages, the project's description and status, and the
// series lines merged by series id.
#include <gtest/gtest.h>

#include <cmath>

#include "../support/WorkerSetup.h"

using namespace wul;
using pmtest::WorkerSetup;

namespace {

// Checks the texts a renderer hands to its host after reading the project database. The host keeps
// the latest rendering and counts them, and the tests wait on that count before they compare
// texts. Time stands still unless a test moves it, so idle times can be compared exactly. A test
// changes rows or time, waits until a rendering has surely seen the change, and then looks at the
// host's copy.
class RenderHost : public pmtest::TestHost {
public:
    using TestHost::TestHost;
    void ShowRendered(const TRendered& rendered) override {
        Last = rendered;
        ++Count;
    }
    TRendered Last;
    int Count = 0;
};

class Renderer : public ::testing::Test {
protected:
    Renderer() {
        pmtest::CoreApp();
        // The clock is static, shared by the workers, and the lambda holds a pointer to this
        // fixture, so the destructor has to take it back.
        TWorker::SetClock([this] { return now_.load(); });
    }
    ~Renderer() override {
        // Workers go first, since they may still ask for the time; then the clock is emptied
        // before now_ is destroyed.
        for (TWorker* w : workers_) delete w;
        TWorker::SetClock({});
    }
    static void Exec(const std::string& query) {
        // The renderer uses the same database, so sqlite3 is told to wait up to 20 s for a lock
        // instead of failing at once.
        pmtest::ProcessResult result =
            pmtest::RunProcess({"/usr/bin/sqlite3", "-cmd", ".timeout 20000", WorkerSetup::DatabaseFile(), query});
        if (result.exitCode != 0) throw std::runtime_error("sqlite3 failed: " + result.output);
    }
    // The id doubles as path, registration id and result id, so ids must be unique within a test.
    // Series and download status are pasted as bare SQL, hence the word null as default.
    static void Frame(int id, int status, const std::string& series = "null", const std::string& download = "null") {
        Exec("insert into fitsfiles values (" + std::to_string(id) + ", '/f/" + std::to_string(id) + "', " +
             std::to_string(id) + ", 'r', " + std::to_string(id) + ", 'STEP-r', " + std::to_string(status) +
             ", null, " + std::to_string(pmtest::kRawAConfId) + ", " + series + ", " + download + ", null)");
    }
    // Waits for the next rendering after the ones seen so far.
    bool NextRendering() {
        const int seen = host.Count;
        return pmtest::SpinUntil([&] { return host.Count > seen; });
    }
    // Waits for a rendering begun after the test's last change: the next one may have read
    // the database, or the clock, before that change.
    bool RenderingAfterChanges() { return NextRendering() && NextRendering(); }
    // CreateFrom lets the new worker carry on from the old one, which must therefore still exist;
    // workers_ keeps both until the fixture ends.
    TWorker* Start(TWorker* predecessor = nullptr) {
        workers_.push_back(predecessor == nullptr ? TWorker::Create<TRenderer>(host) : predecessor->CreateFrom());
        return workers_.back();
    }

    WorkerSetup setup;
    RenderHost host{pmtest::kProjectId};
    // Starts at a fixed time, 50 years of 365 days after the epoch, and is atomic so that it can
    // be read and moved from different threads.
    std::atomic<TWulDateTime> now_{TWulDateTime{std::chrono::hours(24 * 365 * 50)}};
    std::vector<TWorker*> workers_;
};

TEST(RendererTexts, ProgressAndIdleTime) {
    // Not a number stands for a share of nothing, 0 of 0, and is shown as dashes rather than as
    // 0%.
    EXPECT_EQ(TRenderer::ProgressText(std::nan("")), "---");
    EXPECT_EQ(TRenderer::ProgressText(0), "000.0%");
    EXPECT_EQ(TRenderer::ProgressText(0.053), "005.3%");
    EXPECT_EQ(TRenderer::ProgressText(0.45), "045.0%");
    EXPECT_EQ(TRenderer::ProgressText(1), "100.0%");
    EXPECT_EQ(TRenderer::IdleText(0), "0:00:00");
    EXPECT_EQ(TRenderer::IdleText(5400), "1:30:00");
    // Hours do not wrap into days: 26 * 3600 + 61 s is 26 hours, 1 minute and 1 second.
    EXPECT_EQ(TRenderer::IdleText(26 * 3600 + 61), "26:01:01");
}

TEST_F(Renderer, EmptyProjectThenIdleTimesAcrossTheRestart) {
    TWorker* first = Start();
    ASSERT_TRUE(NextRendering());
    const TRendered& r = host.Last;
    EXPECT_EQ(r.ProjectSpecText, "ID 500, \"project 500\"\nDownload directory \"" + setup.Download + "\"\n1 raw sources");
    EXPECT_EQ(r.ProjectStatusText, "STATUS OPEN");
    for (int stage = 0; stage < 4; ++stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(r.Frames[stage][0], "0");
        EXPECT_EQ(r.Frames[stage][1], "0");
        EXPECT_EQ(r.Frames[stage][2], "---");
        EXPECT_EQ(r.Frames[stage][3], "0:00:00");
    }
    EXPECT_TRUE(r.Series.empty());

    // 90 minutes later the renderer has aged out; its successor goes on counting.
    now_ = now_.load() + std::chrono::minutes(90);
    // The old renderer has to report its end before a successor is made from it.
    ASSERT_TRUE(pmtest::SpinUntil([&] { return host.Ended.count(first) == 1; }));
    Start(first);
    ASSERT_TRUE(NextRendering());
    // The 90 minutes lie partly outside the successor's own life, so this holds only if the start
    // times were handed over.
    for (int stage = 0; stage < 4; ++stage) EXPECT_EQ(host.Last.Frames[stage][3], "1:30:00") << stage;

    // 19 frames registered and one processed: the stages that changed start again.
    for (int i = 1; i <= 18; ++i) Frame(i, 2);
    Frame(19, 5);
    Exec("update project set project_status = 1");
    ASSERT_TRUE(RenderingAfterChanges());
    const TRendered& s = host.Last;
    EXPECT_EQ(s.ProjectStatusText, "STATUS CLOSE");
    EXPECT_EQ(s.Frames[0][1], "19");
    EXPECT_EQ(s.Frames[0][2], "---");
    EXPECT_EQ(s.Frames[1][2], "100.0%");
    EXPECT_EQ(s.Frames[2][1], "1");
    // One of 19 frames is processed: 1 / 19 = 0.0526, shown as 005.3%.
    EXPECT_EQ(s.Frames[2][2], "005.3%");
    // The last stage is left out because no frame was downloaded, so its count did not change.
    for (int stage = 0; stage < 3; ++stage) EXPECT_EQ(s.Frames[stage][3], "0:00:00") << stage;
    EXPECT_EQ(s.Frames[3][2], "000.0%");
}

TEST_F(Renderer, SeriesLinesFollowTheirOwnSeries) {
    Exec("insert into series values (5, 'name', 2, null, " + std::to_string(pmtest::kRawAConfId) +
         ", '/dl/name', 2, 1, null)");
    // The blanks around the report are there to be trimmed; the status text below shows it without
    // them.
    Exec("insert into series values (6, 'other', 1, '  a very long report  ', " +
         std::to_string(pmtest::kRawAConfId) + ", null, null, 3, 'no space')");
    Frame(1, 5, "5", "2");
    Frame(2, 5, "5");
    // Series 6 gets three frames at 4 (exec), one at 6 (fail) and two at 5 (succ), one of which
    // has the failed download status 3.
    for (int i = 3; i <= 5; ++i) Frame(i, 4, "6");
    Frame(6, 6, "6");
    Frame(7, 5, "6", "3");
    Frame(8, 5, "6");
    Start();
    ASSERT_TRUE(NextRendering());
    ASSERT_EQ(host.Last.Series.size(), 2u);
    // Copies, because host.Last is overwritten by the next rendering.
    const TSeriesStatus a = host.Last.Series[0];
    const TSeriesStatus b = host.Last.Series[1];
    EXPECT_EQ(a.Id, 5);
    EXPECT_EQ(a.ProcessingStatusText, "SUCCESS");
    EXPECT_EQ(a.ProcessingCountsText, "0 exec, 0 fail, 2 succ");
    // One of the two frames is downloaded, yet this reads 45% and not 50%.
    EXPECT_EQ(a.DownloadStatusText, "EXECUTE, 045.0%");
    EXPECT_EQ(a.DownloadCountsText, "0 fail, 1 succ");
    EXPECT_EQ(a.DownloadDirectory, "/dl/name");
    EXPECT_EQ(a.RawSourceDirectory, setup.RawA);
    EXPECT_EQ(b.Id, 6);
    EXPECT_EQ(b.ProcessingStatusText, "EXECUTE, a very long report");
    EXPECT_EQ(b.ProcessingCountsText, "3 exec, 1 fail, 2 succ");
    EXPECT_EQ(b.DownloadStatusText, "FAILED, no space");
    EXPECT_EQ(b.DownloadCountsText, "1 fail, 0 succ");

    // Series 5 drops out of the query and series 6 changes 10 minutes later (the renderer ages out at 15).
    now_ = now_.load() + std::chrono::minutes(10);
    Exec("update fitsfiles set series_id = null where series_id = 5");
    Exec("update series set series_report = null where series_id = 6");
    ASSERT_TRUE(RenderingAfterChanges());
    ASSERT_EQ(host.Last.Series.size(), 2u);
    const TSeriesStatus a2 = host.Last.Series[0];
    const TSeriesStatus b2 = host.Last.Series[1];
    EXPECT_EQ(a2.Id, 5);
    EXPECT_EQ(a2.Name, "name");
    // The line of series 5 is kept with its last counts, and its idle times run on.
    EXPECT_EQ(a2.ProcessingCountsText, "0 exec, 0 fail, 2 succ");
    EXPECT_EQ(a2.ProcessingIdleText, "0:10:00");
    EXPECT_EQ(a2.DownloadIdleText, "0:10:00");
    EXPECT_EQ(b2.Id, 6);
    EXPECT_EQ(b2.ProcessingStatusText, "EXECUTE");
    // Losing the report changes the processing text, so that idle time starts again, while the
    // download side of the same line keeps counting.
    EXPECT_EQ(b2.ProcessingIdleText, "0:00:00");
    EXPECT_EQ(b2.DownloadIdleText, "0:10:00");
}

}  // namespace
