// The puller and the downloader against the fake service: its statistic merged into the
// project database and the results of finished series fetched into download folders;
// the database is read and seeded with the sqlite3 program.
#include <gtest/gtest.h>

#include <fstream>

#include "DownloadRows.h"

namespace fs = std::filesystem;
using namespace wul;
using pmtest::WorkerSetup;
using nlohmann::json;

namespace {

// Runs one worker per test, either the puller or the downloader, against a fake service whose
// replies come from a scenario file, and judges it by the project database, the download folder
// and the requests the service recorded. Rows and scenario are seeded before the worker starts,
// since nothing further is called to set it going. From there a test polls until a query prints
// the expected text. Rows or scenario changed under a running worker check that a later cycle
// picks the change up.
constexpr int64_t kConf = 77;

class PullDownload : public ::testing::Test {
protected:
    PullDownload() { pmtest::CoreApp(); }
    // The body runs before the members are destroyed, so the workers are gone while the host they
    // were created with still exists.
    ~PullDownload() override { Stop(); }

    void Stop() {
        for (TWorker*& w : workers_) delete w;
        // Emptying the list keeps a second call from deleting the same pointers again.
        workers_.clear();
    }
    // The fixture owns the returned worker until Stop(); a test must not delete it.
    template <typename W>
    W* Start() {
        W* worker = TWorker::Create<W>(host);
        workers_.push_back(worker);
        return worker;
    }
    static void Exec(const std::string& query) { pmtest::ExecSql(WorkerSetup::DatabaseFile(), query); }
    static std::string Query(const std::string& query) { return WorkerSetup::Sql(WorkerSetup::DatabaseFile(), query); }
    // An uploaded frame (status 2) with its registration id and name.
    static void AddFrame(int64_t id, int64_t regId, const std::string& regName, int status = 2,
                         const std::string& series = "null") {
        // The insert names no columns, so the twelve values must follow the table's order. Names
        // are pasted between single quotes and must not contain one; the series is pasted as bare
        // SQL, which is why its default is the word null.
        Exec("insert into fitsfiles values (" + std::to_string(id) + ", '/raw/" + regName + "', " +
             std::to_string(regId) + ", '" + regName + "', null, null, " + std::to_string(status) + ", null, " +
             std::to_string(kConf) + ", " + series + ", null, null)");
    }
    // Reads the current scenario back so that a test can change one part and write the whole again
    // without losing what the setup put there.
    json Scenario() const {
        std::ifstream in(setup.Fake.ScenarioFile());
        return json::parse(in);
    }
    // Replaces the statistic of this project alone, keyed by the id as text. It may be called
    // while the puller runs, which is how the merge test closes the series.
    void SetStatistic(const json& statistic) {
        json scenario = Scenario();
        scenario["statistics"][std::to_string(pmtest::kProjectId)] = statistic;
        setup.Fake.SetScenario(scenario);
    }
    // Without a log the message becomes a JSON null, and the frame's report is then expected to
    // read as empty.
    static json Input(int64_t id, const std::string& name, const std::string& status, const json& log = nullptr) {
        return {{"id", id}, {"fileOriginName", name}, {"inputFitFileStatus", status}, {"entityLog", {{"logMessage", log}}}};
    }
    static json Series(int64_t id, const std::string& name, const std::string& status, const json& results) {
        return {{"series",
                 {{"id", id}, {"seriesName", name}, {"idSettingsFile", kConf}, {"seriesStatus", status},
                  {"entityLog", {{"logMessage", nullptr}}}}},
                {"listResultFitFiles", results}};
    }
    // A result carries no registration id, so its name is what ties it to a frame: "STEP-f2.fits"
    // belongs to the frame "f2.fits".
    static json Result(int64_t id, const std::string& name, int64_t series) {
        return {{"id", id}, {"fileOriginName", name}, {"idSeries", series}};
    }
    bool Until(const std::function<bool()>& done) { return pmtest::SpinUntil(done); }
    // Lets the worker run about two more cycles (its interval is 5 s).
    void TwoCycles() {
        // The condition is never true, so the wait lasts its full limit: 2 * 5000 + 1000 = 11000
        // ms at an interval of 5 s.
        pmtest::SpinUntil([] { return false; }, std::chrono::milliseconds(2 * TDownloader::DownloadInterval + 1000));
    }
    static std::string ResultPath(int64_t series, int64_t result = 0) { return pmtest::ResultPath(series, result); }
    int Requests(const std::string& path) const {
        int count = 0;
        // The whole path is compared, so requests for a series archive are not mixed up with those
        // for the frames of that series.
        for (const json& r : setup.Fake.Records()) count += r.at("path") == path;
        return count;
    }
    static void AddFinishedSeries(int64_t id, const std::string& name, const std::vector<int64_t>& results) {
        pmtest::AddFinishedSeries(WorkerSetup::DatabaseFile(), id, name, results);
    }
    static std::string SeriesDownload(int64_t id) { return pmtest::SeriesDownload(WorkerSetup::DatabaseFile(), id); }
    static std::string FrameDownloads(int64_t series) {
        return pmtest::FrameDownloads(WorkerSetup::DatabaseFile(), series);
    }

    WorkerSetup setup;
    pmtest::TestHost host{pmtest::kProjectId};
    std::vector<TWorker*> workers_;
};

TEST_F(PullDownload, PullerMergesFramesSeriesAndProjectStatus) {
    AddFrame(1, 101, "f1.fits");
    AddFrame(2, 102, "f2.fits");
    AddFrame(3, 103, "f3.fits");
    AddFrame(4, 104, "f4.fits");  // not in the statistic: stays as it is
    SetStatistic({{"project", {{"id", pmtest::kProjectId}, {"projectName", "p"}, {"projectStatus", "PROJECT_OPEN"}}},
                  {"listAllCountInputFitFiles",
                   {Input(101, "f1.fits", "INPUT_FIT_IN_PROGRESS"), Input(102, "f2.fits", "INPUT_FIT_DONE"),
                    Input(103, "f3.fits", "INPUT_FIT_BAD", "bad header")}},
                  {"listSeriesResult",
                   {Series(9, "night one", "SERIES_IN_PROGRESS",
                           {Result(9001, "STEP-f2.fits", 9), Result(9002, "STEP-zz.fits", 9)})}}});
    Start<TPuller>();
    // The ifnull calls print a missing id as 0 and a missing text as empty, so the expected rows
    // can be written without nulls.
    const std::string frames = "select fitsfile_id, fitsfile_status, ifnull(fitsfile_report, ''), "
                               "ifnull(fitsfile_res_id, 0), ifnull(fitsfile_res_name, ''), ifnull(series_id, 0) "
                               "from fitsfiles order by fitsfile_id";
    // In progress becomes 4, done 5 and bad 6 with its log as the report. Frame 2 also takes
    // result 9001 and series 9, while "STEP-zz.fits" matches no frame and leaves no trace.
    const std::string expectedFrames = "1|4||0||0\n2|5||9001|STEP-f2.fits|9\n3|6|bad header|0||0\n4|2||0||0\n";
    ASSERT_TRUE(Until([&] { return Query(frames) == expectedFrames; })) << Query(frames);
    // A missing download status is printed as the word null, which keeps it apart from 0: the
    // puller must leave this column untouched.
    const std::string series = "select series_id, series_name, series_status, conffile_id, "
                               "ifnull(download_status, 'null') from series order by series_id";
    ASSERT_TRUE(Until([&] { return Query(series) == "9|night one|1|77|null\n"; })) << Query(series);
    EXPECT_EQ(Query("select project_status from project"), "0\n");

    // The series closes and the project with it: the row is updated, not inserted again.
    SetStatistic({{"project", {{"id", pmtest::kProjectId}, {"projectName", "p"}, {"projectStatus", "PROJECT_CLOSE"}}},
                  {"listAllCountInputFitFiles", json::array()},
                  {"listSeriesResult", {Series(9, "night one", "SERIES_CLOSED", json::array())}}});
    ASSERT_TRUE(Until([&] { return Query("select project_status from project") == "1\n"; }));
    ASSERT_TRUE(Until([&] { return Query(series) == "9|night one|2|77|null\n"; })) << Query(series);
    // The second statistic lists no frames and no results, and that must not clear what the first
    // one stored; frame 2 keeps its result and its series.
    EXPECT_EQ(Query(frames), expectedFrames);
}

TEST_F(PullDownload, FailedStatisticChangesNothing) {
    AddFrame(1, 101, "f1.fits");
    json scenario = Scenario();
    const std::string path = "/user/" + std::to_string(pmtest::kNewProjectUserId) + "/project/" +
                             std::to_string(pmtest::kProjectId) + "/statistic";
    // No "times" is given, so the fault is not limited to the first request.
    scenario["faults"][path] = {{"status", 500}};
    // If this statistic were merged, it would change frame 1, add series 9 and close the project,
    // so an unchanged database shows that none of it got in.
    scenario["statistics"][std::to_string(pmtest::kProjectId)] = {
        {"project", {{"id", pmtest::kProjectId}, {"projectName", "p"}, {"projectStatus", "PROJECT_CLOSE"}}},
        {"listAllCountInputFitFiles", {Input(101, "f1.fits", "INPUT_FIT_DONE")}},
        {"listSeriesResult", {Series(9, "s", "SERIES_CLOSED", json::array())}}};
    setup.Fake.SetScenario(scenario);
    // The dump prints the whole database as SQL, so a change in any table would show. It is taken
    // after the seeding and before the puller starts.
    const std::string before = Query(".dump");
    Start<TPuller>();
    // A second request shows that the puller went on after the first failure, so the comparison
    // below covers at least one failed round.
    ASSERT_TRUE(Until([&] {
        int asked = 0;
        for (const json& r : setup.Fake.Records()) asked += r.at("path") == path;
        return asked >= 2;
    }));
    EXPECT_EQ(Query(".dump"), before);
    EXPECT_TRUE(host.Ended.empty());
}

TEST_F(PullDownload, MissingSeriesInsertedWhenAnotherVanished) {
    // The database holds series 9 and 10; the service lists 10 and a new 11 only.
    Exec("insert into series values (9, 'gone', 2, null, 77, null, null, null, null)");
    // Both sides hold two series, so comparing the counts alone would not reveal that 11 is
    // missing here.
    Exec("insert into series values (10, 'kept', 1, null, 77, null, null, null, null)");
    SetStatistic({{"project", {{"id", pmtest::kProjectId}, {"projectName", "p"}, {"projectStatus", "PROJECT_OPEN"}}},
                  {"listAllCountInputFitFiles", json::array()},
                  {"listSeriesResult",
                   {Series(10, "kept", "SERIES_CLOSED", json::array()),
                    Series(11, "new", "SERIES_IN_PROGRESS", json::array())}}});
    Start<TPuller>();
    const std::string series = "select series_id, series_name, series_status from series order by series_id";
    // Series 9 stays although the service no longer lists it, 10 goes from 1 to 2, and 11 is
    // inserted.
    ASSERT_TRUE(Until([&] { return Query(series) == "9|gone|2\n10|kept|2\n11|new|1\n"; })) << Query(series);
    // Several cycles later the puller still runs.
    const size_t asked = setup.Fake.Records().size();
    ASSERT_TRUE(Until([&] { return setup.Fake.Records().size() >= asked + 2; }));
    EXPECT_TRUE(host.Ended.empty());
}

TEST_F(PullDownload, DownloaderFetchesFrameAndSeriesResults) {
    AddFinishedSeries(9, "night one", {9001, 9002});
    json scenario = Scenario();
    scenario["archives"][ResultPath(9, 9001)] = {{{"name", "r9001.fits"}, {"data", "frame one"}}};
    scenario["archives"][ResultPath(9, 9002)] = {{{"name", "r9002.fits"}, {"data", "frame two"}}};
    // Served from the start, but not asked for until a row for frame 9003 is added further down.
    scenario["archives"][ResultPath(9, 9003)] = {{{"name", "r9003.fits"}, {"data", "frame three"}}};
    scenario["archives"][ResultPath(9)] = {{{"name", "b.conf"}, {"data", "second"}},
                                           {{"name", "a.conf"}, {"data", "first"}},
                                           {{"name", "summary.txt"}, {"data", "series"}}};
    setup.Fake.SetScenario(scenario);
    Start<TDownloader>();

    const std::string folder = setup.Download + "/night one";
    // The text reads folder, frame count, download status and report: two frames, status 2 for
    // done, no report.
    ASSERT_TRUE(Until([&] { return SeriesDownload(9) == folder + "|2|2|\n"; })) << SeriesDownload(9);
    EXPECT_EQ(FrameDownloads(9), "9001|2|\n9002|2|\n");
    EXPECT_EQ(orvextest::ReadAll(folder + "/r9001.fits"), "frame one");
    EXPECT_EQ(orvextest::ReadAll(folder + "/r9002.fits"), "frame two");
    EXPECT_EQ(orvextest::ReadAll(folder + "/vastrel/summary.txt"), "series");
    // Although it is second in the archive, a.conf is the one that comes out as asteroids.conf;
    // b.conf keeps its name.
    EXPECT_EQ(orvextest::ReadAll(folder + "/vastrel/asteroids.conf"), "first");
    EXPECT_EQ(orvextest::ReadAll(folder + "/vastrel/b.conf"), "second");
    for (const json& r : setup.Fake.Records()) {
        if (std::string(r.at("path")).find("resultIntraFrame") != std::string::npos) {
            EXPECT_EQ(WorkerSetup::Header(r, "downloadFileFormat"), "FITS");
        }
    }
    // Results arrive as .zip files inside the download folder, and none may be left there once
    // unpacked.
    for (const auto& entry : fs::recursive_directory_iterator(setup.Download))
        EXPECT_NE(entry.path().extension(), ".zip") << entry.path();

    // A finished series is not fetched again while nothing changes ...
    TwoCycles();
    EXPECT_EQ(Requests(ResultPath(9)), 1);
    EXPECT_EQ(Requests(ResultPath(9, 9001)), 1);
    // ... but one more processed frame downloads it again.
    Exec("insert into fitsfiles values (9003, '/raw/9003', 109003, 'r9003', 9003, 'STEP-r9003', 5, null, " +
         std::to_string(pmtest::kRawAConfId) + ", 9, null, null)");
    // The request count is part of the condition so that the wait cannot end before the series
    // archive has been asked for a second time.
    ASSERT_TRUE(Until([&] { return SeriesDownload(9) == folder + "|3|2|\n" && Requests(ResultPath(9)) == 2; }))
        << SeriesDownload(9);
    EXPECT_EQ(FrameDownloads(9), "9001|2|\n9002|2|\n9003|2|\n");
    // Frames already at download status 2 are skipped when the series is downloaded again.
    EXPECT_EQ(Requests(ResultPath(9, 9001)), 1);
    EXPECT_EQ(orvextest::ReadAll(folder + "/r9003.fits"), "frame three");
    EXPECT_TRUE(host.Ended.empty());
}

TEST_F(PullDownload, DownloaderWithoutFolderOrWithBlockedFolder) {
    AddFinishedSeries(9, "night one", {9001});
    Exec("update project set download_directory = null");
    Start<TDownloader>();
    // Nothing is expected to change, so there is no state to poll for and a fixed time has to pass
    // instead.
    TwoCycles();
    // No folder and no download status (0 and null both mean none).
    EXPECT_EQ(Query("select ifnull(download_directory, 'null'), ifnull(download_status, 0) from series"),
              "null|0\n");

    // A file where the series folder must go (root ignores permissions, a file does not).
    orvextest::WriteAll(setup.Download + "/night one", "in the way");
    // The folder is set while the downloader runs, so it has to be read again in a later cycle for
    // the wait below to succeed.
    Exec("update project set download_directory = '" + setup.Download + "'");
    ASSERT_TRUE(Until([&] {
        return SeriesDownload(9) == setup.Download + "/night one|1|3|Failed to create directory\n";
    })) << SeriesDownload(9);
    // The failure is recorded on the series; its frame was not attempted and keeps a null status.
    EXPECT_EQ(FrameDownloads(9), "9001|null|\n");
    EXPECT_TRUE(host.Ended.empty());
}

TEST_F(PullDownload, SeriesNameBecomesOneSafeFolder) {
    // A slash becomes an underscore and dots stay, so "../../escape" gives the single name
    // ".._.._escape". An empty name or ".." would mean the download directory itself or its
    // parent, so the series id, here 12, is used instead.
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {{"../../escape", ".._.._escape"}, {"a/b", "a_b"}, {"..", "12"}, {"", "12"},
                 {"/", "_"}, {"night one", "night one"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TDownloader::SeriesFolderName(c.name, 12), c.folder);
    }
    // With no frames the series archive is the only thing to fetch, which gives the count 0 with
    // status 2 below.
    AddFinishedSeries(9, "../../escape", {});
    json scenario = Scenario();
    scenario["archives"][ResultPath(9)] = {{{"name", "summary.txt"}, {"data", "series"}}};
    setup.Fake.SetScenario(scenario);
    Start<TDownloader>();
    const std::string folder = setup.Download + "/.._.._escape";
    ASSERT_TRUE(Until([&] { return SeriesDownload(9) == folder + "|0|2|\n"; })) << SeriesDownload(9);
    EXPECT_EQ(orvextest::ReadAll(folder + "/vastrel/summary.txt"), "series");
}

TEST_F(PullDownload, DroppedArchiveIsFetchedAgain) {
    AddFinishedSeries(9, "s", {9001, 9002});
    json scenario = Scenario();
    scenario["archives"]["*"] = {{{"name", "big.fits"}, {"data", std::string(200000, 'x')}}};
    // The connection drops on the first request for frame 9002 and works from the second on.
    scenario["faults"][ResultPath(9, 9002)] = {{"drop", true}, {"times", 1}};
    setup.Fake.SetScenario(scenario);
    Start<TDownloader>();
    const std::string folder = setup.Download + "/s";
    // Status 3 lasts only until the retry, so the checks up to the leftover search have to run
    // before the next cycle.
    ASSERT_TRUE(Until([&] { return Query("select download_status from fitsfiles where fitsfile_id = 9002") == "3\n"; }));
    // An empty report would print as a bare line break, so anything else means that a reason was
    // stored.
    EXPECT_NE(Query("select ifnull(download_report, '') from fitsfiles where fitsfile_id = 9002"), "\n");
    EXPECT_EQ(Query("select download_status from series"), "1\n");
    // The series archive is not requested while one of its frames is still outstanding, and the
    // series stays at 1.
    EXPECT_EQ(Requests(ResultPath(9)), 0);
    for (const auto& entry : fs::recursive_directory_iterator(setup.Download))
        EXPECT_NE(entry.path().extension(), ".zip") << entry.path();
    ASSERT_TRUE(Until([&] { return SeriesDownload(9) == folder + "|2|2|\n"; })) << SeriesDownload(9);
    EXPECT_EQ(FrameDownloads(9), "9001|2|\n9002|2|\n");
}

}  // namespace
