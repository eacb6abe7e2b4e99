// The searcher and the registrar against the fake service: frames written with CFITSIO
// below the raw-source folders become rows, are checked and uploaded once, with the
// settings file of their folder; the database is read with the sqlite3 program.
#include <gtest/gtest.h>

#include <memory>

#include "../support/WorkerSetup.h"

namespace fs = std::filesystem;
using namespace wul;
using pmtest::WorkerSetup;

namespace {

// Follows frames from the raw-source folders to the fake service. The searcher inserts a row with
// status 0 for a file it finds; the registrar then moves the row to 1 if the check fails, 2 once
// uploaded, or 3 if the upload could not be made. The two workers share nothing here but the host
// and the database, so a test can run either alone, leaving rows at 0 or supplying them itself.
// Tests poll the rows and then compare them with the uploads the service recorded.
class SearchRegister : public ::testing::Test {
protected:
    SearchRegister() { pmtest::CoreApp(); }
    ~SearchRegister() override { Stop(); }

    void Start(bool searcher = true, bool registrar = true) {
        if (searcher) searcher_ = TWorker::Create<TSearcher>(host);
        if (registrar) registrar_ = TWorker::Create<TRegistrar>(host);
    }
    // Can be called twice, by a test and again by the destructor: the pointers are reset and
    // deleting null does nothing. Afterwards Start() may be called again.
    void Stop() {
        delete searcher_;
        delete registrar_;
        searcher_ = registrar_ = nullptr;
    }
    bool Until(const std::function<bool()>& done) { return pmtest::SpinUntil(done); }
    static int Status(const std::vector<std::string>& row) { return std::stoi(Cell(row, 1)); }
    // Cuts one column out of the first row, which must exist or at() throws. For "x|2||7000",
    // column 2 is empty and column 3 is "7000", since the last column runs to the end of the line.
    // The column must exist too: past the last bar, find gives npos, and adding 1 starts again at
    // 0.
    static std::string Cell(const std::vector<std::string>& rows, size_t column) {
        const std::string& line = rows.at(0);
        size_t start = 0;
        for (size_t i = 0; i < column; ++i) start = line.find('|', start) + 1;
        return line.substr(start, line.find('|', start) - start);
    }
    // Demands exactly one row for the file, so a frame recorded twice fails here just like a
    // missing one. The count is tested first because at() would throw for an unknown file.
    bool FrameIs(const std::string& file, int status) {
        auto frames = WorkerSetup::Frames();
        return frames.count(file) == 1 && frames.at(file).size() == 1 && Status(frames.at(file)) == status;
    }

    WorkerSetup setup;
    pmtest::TestHost host{pmtest::kProjectId};
    TWorker* searcher_ = nullptr;
    TWorker* registrar_ = nullptr;
};

TEST_F(SearchRegister, FramesAreRecordedCheckedAndUploadedOnce) {
    // The four endings, one in capitals, must all be accepted, while notes.txt must not even get a
    // row: five rows are expected for six files.
    const std::vector<std::string> good = {setup.RawA + "/a.fits", setup.RawA + "/b.FIT", setup.RawA + "/c.fts",
                                           setup.RawA + "/d.fis"};
    for (size_t i = 0; i < good.size(); ++i) pmtest::WriteFrame(good[i], static_cast<uint32_t>(i + 1));
    const std::string bad = setup.RawA + "/bad.fits";
    orvextest::WriteAll(bad, "not a frame at all\n");
    orvextest::WriteAll(setup.RawA + "/notes.txt", "not looked at\n");
    Start();

    ASSERT_TRUE(Until([&] {
        for (const std::string& f : good)
            if (!FrameIs(f, 2)) return false;
        return FrameIs(bad, 1);
    })) << setup.Sql(WorkerSetup::DatabaseFile(), "select * from fitsfiles");
    auto frames = WorkerSetup::Frames();
    EXPECT_EQ(frames.size(), 5u);
    EXPECT_FALSE(Cell(frames.at(bad), 2).empty());  // the check's report
    for (const std::string& f : good) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Cell(frames.at(f), 2), "");
        // Shows that the id given by the service was stored, since an unregistered frame holds 0.
        EXPECT_GE(std::stoll(Cell(frames.at(f), 3)), 7000);
        // The frame is registered under its bare file name, without the folder.
        EXPECT_EQ(Cell(frames.at(f), 4), fs::path(f).filename().string());
        EXPECT_EQ(Cell(frames.at(f), 5), std::to_string(pmtest::kRawAConfId));
    }
    auto uploads = setup.FrameUploads();
    ASSERT_EQ(uploads.size(), good.size());
    std::set<std::string> names;
    std::set<std::string> regIds;
    for (const auto& upload : uploads) {
        EXPECT_EQ(upload.at("path"), "/user/4242/project/500/fitfile");
        EXPECT_EQ(WorkerSetup::Header(upload, "settingsFileId"), "900");
        EXPECT_EQ(WorkerSetup::Header(upload, "typeProcessing"), "TYPE_PROCESSING_DEFAULT");
        ASSERT_EQ(upload.at("fields").size(), 1u);
        EXPECT_EQ(upload.at("fields")[0].at("name"), "inputFitFile");
        names.insert(upload.at("fields")[0].at("filename").get<std::string>());
    }
    // Compared as a set because the order of uploads is not fixed. Four uploads with four
    // different names mean one for each frame.
    EXPECT_EQ(names, (std::set<std::string>{"a.fits", "b.FIT", "c.fts", "d.fis"}));
    EXPECT_TRUE(setup.SettingsUploads().empty());  // the raw source had its settings file

    // The failed frame is checked again at every step; it stays 1 and is never uploaded
    // until a frame replaces it.
    pmtest::SpinUntil([] { return false; }, std::chrono::milliseconds(4500));
    EXPECT_TRUE(FrameIs(bad, 1));
    EXPECT_EQ(setup.FrameUploads().size(), good.size());
    // Writes a proper frame to the same path, so the existing row has to be reused: its report is
    // cleared and the total stays at five rows.
    pmtest::WriteFrame(bad, 99);
    ASSERT_TRUE(Until([&] { return FrameIs(bad, 2); }));
    EXPECT_EQ(Cell(WorkerSetup::Frames().at(bad), 2), "");
    uploads = setup.FrameUploads();
    ASSERT_EQ(uploads.size(), good.size() + 1);
    EXPECT_EQ(uploads.back().at("fields")[0].at("filename"), "bad.fits");
    EXPECT_EQ(WorkerSetup::Frames().size(), 5u);
}

TEST_F(SearchRegister, NestedRawSourcesListedParentFirstAreBothSearchedAndEachFileRecordedOnce) {
    const std::string inner = setup.RawA + "/inner";
    setup.AddRawSource(pmtest::kProjectId, 901, inner);
    pmtest::WriteFrame(setup.RawA + "/outer.fits", 1);
    pmtest::WriteFrame(inner + "/in1.fits", 2);
    pmtest::WriteFrame(inner + "/in2.fits", 3);
    Start();
    ASSERT_TRUE(Until([&] {
        return FrameIs(setup.RawA + "/outer.fits", 2) && FrameIs(inner + "/in1.fits", 2) &&
               FrameIs(inner + "/in2.fits", 2);
    }));
    pmtest::SpinUntil([] { return false; }, std::chrono::milliseconds(2500));  // more steps find nothing new
    // The files in the inner folder lie below both raw sources and must still give one row each,
    // three in all.
    EXPECT_EQ(WorkerSetup::Frames().size(), 3u);
    // The nearest raw source wins: 901 for the inner folder, although it also lies below the one
    // with 900.
    EXPECT_EQ(Cell(WorkerSetup::Frames().at(inner + "/in1.fits"), 5), "901");
    EXPECT_EQ(Cell(WorkerSetup::Frames().at(setup.RawA + "/outer.fits"), 5), "900");
    EXPECT_EQ(setup.FrameUploads().size(), 3u);

    std::vector<std::string> dirs;
    TSearcher::AddRawSourceDir(dirs, setup.RawA);
    TSearcher::AddRawSourceDir(dirs, inner);
    // A child listed after its parent stays in the list as an entry of its own, unlike the reverse
    // order below.
    EXPECT_EQ(dirs, (std::vector<std::string>{setup.RawA, inner}));
    dirs = {inner};
    TSearcher::AddRawSourceDir(dirs, setup.RawA);  // a parent listed later takes the child's place
    EXPECT_EQ(dirs, (std::vector<std::string>{setup.RawA}));
}

TEST_F(SearchRegister, AFrameInASubfolderGetsItsOwnRawSourceAndSettingsFile) {
    const std::string sub = setup.RawA + "/night 2";
    // This folder has no raw source yet, only its parent has one, so the registrar must create it
    // with the first frame and find it again with the second.
    pmtest::WriteFrame(sub + "/s.fits", 4);
    pmtest::WriteFrame(sub + "/t.fits", 5);
    Start();
    ASSERT_TRUE(Until([&] { return FrameIs(sub + "/s.fits", 2) && FrameIs(sub + "/t.fits", 2); }));
    const auto settings = setup.SettingsUploads();
    ASSERT_EQ(settings.size(), 1u);  // once for the folder, not per frame
    EXPECT_EQ(settings[0].at("path"), "/user/4242/project/500/settings");
    EXPECT_EQ(settings[0].at("fields")[0].at("name"), "inputSettingsFile");
    EXPECT_EQ(settings[0].at("fields")[0].at("filename"), "asteroids.conf");
    const std::string rawSources = WorkerSetup::Sql(WorkerSetup::DatabaseFile(),
                                                    "select conffile_id, conffile_file_name, conffile_origin_file_name,"
                                                    " rawsource_directory from rawsources order by rowid");
    const std::string newId = Cell(WorkerSetup::Frames().at(sub + "/s.fits"), 5);
    EXPECT_NE(newId, "900");
    // The new raw source takes both settings file names from the parent's row; only the id and the
    // folder differ.
    EXPECT_EQ(rawSources, "900|" + setup.ConfInFolder + "|" + setup.ConfOutside + "|" + setup.RawA + "\n" + newId +
                              "|" + setup.ConfInFolder + "|" + setup.ConfOutside + "|" + sub + "\n");
    for (const auto& upload : setup.FrameUploads()) EXPECT_EQ(WorkerSetup::Header(upload, "settingsFileId"), newId);
}

TEST_F(SearchRegister, FramesThatCannotBeUploadedEndInThreeWithTheReason) {
    // Rows as the searcher leaves them: one outside every raw source, one whose file has
    // gone since, and one whose upload the service refuses once.
    const std::string outside = setup.Folder.Outside("elsewhere/o.fits");
    pmtest::WriteFrame(outside, 6);
    // Deliberately not written to disk; only its row is inserted.
    const std::string gone = setup.RawA + "/gone.fits";
    const std::string refused = setup.RawA + "/refused.fits";
    pmtest::WriteFrame(refused, 7);
    {
        // The block closes the database client before the registrar starts.
        TWulDatabaseClient database(pmtest::kProjectId);
        for (const std::string& f : {outside, gone, refused}) database.InsertFitsFile({0, f, 0, ""});
    }
    nlohmann::json scenario = nlohmann::json::parse(orvextest::ReadAll(setup.Fake.ScenarioFile()));
    // Replaces the whole list of faults. The key names the method as well, and "times" limits the
    // refusal to the first upload.
    scenario["faults"] = {{"POST /user/4242/project/500/fitfile",
                           {{"status", 503}, {"reason", "Service Unavailable"}, {"times", 1}}}};
    setup.Fake.SetScenario(scenario);
    // Without the searcher, the rows are exactly the three inserted above.
    Start(false, true);

    // The three must be seen at 3 together, which has to happen before the refused frame is tried
    // again.
    ASSERT_TRUE(Until([&] { return FrameIs(outside, 3) && FrameIs(gone, 3) && FrameIs(refused, 3); }));
    auto frames = WorkerSetup::Frames();
    EXPECT_EQ(Cell(frames.at(outside), 2), "Raw source does not exists");
    EXPECT_EQ(Cell(frames.at(gone), 2), "File does not exists");
    EXPECT_NE(Cell(frames.at(refused), 2).find("503"), std::string::npos) << Cell(frames.at(refused), 2);
    EXPECT_EQ(Cell(frames.at(refused), 3), "0");
    // The refused frame is tried again at the next step and gets through.
    ASSERT_TRUE(Until([&] { return FrameIs(refused, 2); }));
    // The refused attempt counts as an upload too, so two means one refusal and one success; the
    // other two frames were not sent at all.
    EXPECT_EQ(setup.FrameUploads().size(), 2u);
    frames = WorkerSetup::Frames();
    EXPECT_EQ(Cell(frames.at(outside), 2), "Raw source does not exists");
    EXPECT_EQ(Cell(frames.at(gone), 2), "File does not exists");
    EXPECT_TRUE(setup.SettingsUploads().empty());
}

TEST_F(SearchRegister, PausesDuringALargeSearchLoseNoFileAndRecordNoneTwice) {
    // Spread over seven folders, d0 to d6, with 92 or 93 files in each, so that a pause can fall
    // within a folder or between two.
    constexpr int kFiles = 650;
    for (int i = 0; i < kFiles; ++i)
        pmtest::WriteFrame(setup.RawA + "/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".fits",
                           static_cast<uint32_t>(i));
    Start(true, false);
    // Pauses come at every moment of the walks and flushes for a while.
    int feedbacks = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
        searcher_->Pause([&] { ++feedbacks; });
        // The pauses last 15 to 54 ms and the runs after them 10 to 69 ms. The factors 7 and 13
        // share no divisor with 40 and 60, so the lengths pass through the whole range instead of
        // repeating a few.
        pmtest::SpinUntil([] { return false; }, std::chrono::milliseconds(15 + (round * 7) % 40));
        searcher_->Resume();
        pmtest::SpinUntil([] { return false; }, std::chrono::milliseconds(10 + (round * 13) % 60));
        ++round;
    }
    EXPECT_GT(feedbacks, 0);
    // Uses >= so that surplus rows also end the wait; the exact comparison further down then
    // reports them.
    ASSERT_TRUE(Until([&] { return WorkerSetup::CountRows("1") >= kFiles; }));
    // Leaves time for a late duplicate to appear before the rows are counted.
    pmtest::SpinUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_EQ(WorkerSetup::CountRows("1"), kFiles);
    EXPECT_EQ(WorkerSetup::CountRows("fitsfile_status = 0"), kFiles);
    // As many different names as rows means that no file was recorded twice, and 650 of them that
    // none was lost.
    EXPECT_EQ(std::stoi(WorkerSetup::Sql(WorkerSetup::DatabaseFile(),
                                         "select count(distinct fitsfile_origin_file_name) from fitsfiles")),
              kFiles);

    // Started only now, so that the rows could be checked at status 0 first. Stop() deletes it
    // like one made by Start().
    registrar_ = TWorker::Create<TRegistrar>(host);
    // 650 uploads need more than the usual limit, hence the four minutes.
    ASSERT_TRUE(pmtest::SpinUntil([&] { return WorkerSetup::CountRows("fitsfile_status = 2") == kFiles; }, std::chrono::minutes(4)));
    std::set<std::string> uploaded;
    for (const auto& upload : setup.FrameUploads()) uploaded.insert(upload.at("fields")[0].at("filename"));
    EXPECT_EQ(setup.FrameUploads().size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(uploaded.size(), static_cast<size_t>(kFiles));
}

TEST_F(SearchRegister, LinkedFilesAndFoldersAreRecordedOnceAlsoByTheNextSearcher) {
    // A linked frame inside a raw source, and a raw source reached through a linked folder.
    const std::string base = fs::path(setup.RawA).parent_path().string();
    pmtest::WriteFrame(setup.RawA + "/a.fits", 1);
    pmtest::WriteFrame(base + "/elsewhere/o.fits", 2);
    fs::create_symlink(base + "/elsewhere/o.fits", setup.RawA + "/alias.fits");
    pmtest::WriteFrame(base + "/target/t.fits", 3);
    fs::create_directory_symlink(base + "/target", base + "/linked");
    setup.AddRawSource(pmtest::kProjectId, 901, base + "/linked");
    // Files are recorded under the name by which they were reached, not under that of the link's
    // target.
    const std::vector<std::string> found = {setup.RawA + "/a.fits", setup.RawA + "/alias.fits", base + "/linked/t.fits"};
    const auto allFound = [&] {
        for (const std::string& f : found)
            if (!FrameIs(f, 0)) return false;
        return true;
    };
    Start(true, false);
    ASSERT_TRUE(Until(allFound)) << setup.Sql(WorkerSetup::DatabaseFile(), "select * from fitsfiles");
    // A new searcher reads the rows back and resolves their names itself; the files it
    // finds must match them.
    Stop();
    // This searcher knows the files only from the rows. If it compared resolved names with stored
    // ones, the two linked frames would look new and be inserted again.
    Start(true, false);
    pmtest::SpinUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_TRUE(allFound());
    // Also shows that the targets did not get rows under their real paths.
    EXPECT_EQ(WorkerSetup::Frames().size(), found.size());
}

}  // namespace
