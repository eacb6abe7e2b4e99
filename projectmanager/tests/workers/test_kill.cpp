// The downloader killed (SIGKILL) while a result archive streams in, and started again:
// the project database stays sound, the interrupted frame is not taken as downloaded,
// and the next run fetches it and completes the series.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../database/support/Child.h"
#include "DownloadRows.h"

namespace fs = std::filesystem;
using nlohmann::json;
using pmtest::WorkerSetup;

namespace {

const std::string Runner = std::string(ORVEX_BINARY_DIR) + "/tests/projectmanager_workers_downloadrunner";

// Whether a partial archive (".zip" with some bytes) lies in the folder.
bool ArchiveStreaming(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".zip" && entry.file_size(ec) > 0) return true;
    return false;
}

}  // namespace

TEST(DownloaderKill, InterruptedFrameIsFetchedAgainAfterRestart) {
    pmtest::CoreApp();
    WorkerSetup setup;
    const std::string db = WorkerSetup::DatabaseFile();
    pmtest::AddFinishedSeries(db, 9, "night", {9001, 9002, 9003});
    json scenario = json::parse(std::ifstream(setup.Fake.ScenarioFile()));
    for (int64_t result : {9001, 9002, 9003})
        scenario["archives"][pmtest::ResultPath(9, result)] = {
            {{"name", "r" + std::to_string(result) + ".fits"}, {"data", std::string(100000, 'a' + result % 10)}}};
    scenario["archives"][pmtest::ResultPath(9)] = {{{"name", "summary.txt"}, {"data", "series"}}};
    // The second frame's archive stops half-way until long after the kill.
    scenario["faults"][pmtest::ResultPath(9, 9002)] = {{"stall", 120}, {"times", 1}};
    setup.Fake.SetScenario(scenario);
    // The child reads the same profiles; the parent's copies are written out first.
    setup.Folder.Uninstall();
    const std::string folder = setup.Download + "/night";
    auto requested = [&](int64_t result) {
        int count = 0;
        for (const json& r : setup.Fake.Records()) count += r.at("path") == pmtest::ResultPath(9, result);
        return count;
    };
    {
        pmtest::Child runner({Runner, setup.Folder.DirNoSlash(), std::to_string(pmtest::kProjectId)});
        ASSERT_EQ(runner.ReadLine(), "started");
        ASSERT_TRUE(pmtest::SpinUntil([&] { return requested(9002) == 1 && ArchiveStreaming(folder); }))
            << pmtest::SeriesDownload(db, 9);
        runner.Kill();
        EXPECT_EQ(runner.Wait(), -SIGKILL);
    }
    // Opened for writing, as the program would: a journal left behind is rolled back.
    pmtest::ProcessResult check = pmtest::RunProcess({"/usr/bin/sqlite3", db, "pragma integrity_check"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.output, "ok\n");
    EXPECT_EQ(pmtest::FrameDownloads(db, 9), "9001|2|\n9002|1|\n9003|null|\n");
    EXPECT_EQ(pmtest::SeriesDownload(db, 9), folder + "|3|1|\n");
    EXPECT_FALSE(fs::exists(folder + "/r9002.fits"));
    EXPECT_EQ(requested(0), 0);

    {
        pmtest::Child runner({Runner, setup.Folder.DirNoSlash(), std::to_string(pmtest::kProjectId)});
        ASSERT_EQ(runner.ReadLine(), "started");
        ASSERT_TRUE(pmtest::SpinUntil([&] { return pmtest::SeriesDownload(db, 9) == folder + "|3|2|\n"; }))
            << pmtest::SeriesDownload(db, 9);
        runner.CloseInput();
        EXPECT_EQ(runner.Wait(), 0);
    }
    EXPECT_EQ(pmtest::FrameDownloads(db, 9), "9001|2|\n9002|2|\n9003|2|\n");
    EXPECT_EQ(orvextest::ReadAll(folder + "/r9002.fits"), std::string(100000, 'c'));
    EXPECT_EQ(orvextest::ReadAll(folder + "/vastrel/summary.txt"), "series");
    // The frame downloaded before the kill is not fetched again; the interrupted one is.
    EXPECT_EQ(requested(9001), 1);
    EXPECT_EQ(requested(9002), 2);
    EXPECT_EQ(requested(0), 1);
}
