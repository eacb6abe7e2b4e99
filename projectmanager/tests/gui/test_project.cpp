// The project page with its five workers against the fake service: one page per
// project, the close protocol, workers replaced at their age, the stop of a project,
// the main window closing with open projects, and two projects at once.
#include <QAction>
#include <QTableWidget>

#include <atomic>
#include <optional>
#include <thread>

#include "../support/WorkerSetup.h"
#include "GuiTest.h"
#include "projectmanager/log/uWulLog.h"
#include "ufmMain.h"
#include "ufmProject.h"

using namespace wul;
using guitest::Spin;
using guitest::SpinFor;
using pmtest::WorkerSetup;

namespace {

// Gives the page tests their shared parts: a fake service made on request, pages that are freed
// after the test body, and scripted dialog answers. TearDown frees the pages before any member is
// destroyed, so setup_ is still alive while their workers finish.
class ProjectPage : public ::testing::Test {
protected:
    ProjectPage() { guitest::App(); }
    // The clock belongs to TWorker as a whole, not to one page, so a replacement left in place
    // would reach the tests that run next.
    ~ProjectPage() override { TWorker::SetClock({}); }

    // The fake service and the program folder outlive the pages: their workers read the
    // profile until the pages are freed.
    WorkerSetup& Services(std::vector<int64_t> projects = {pmtest::kProjectId}) {
        // A second call in the same test would destroy the first setup, and with it the reference
        // returned earlier.
        setup_.emplace(std::move(projects));
        return *setup_;
    }
    // A page that the test frees unless its close callback did.
    TfmProject* Open(int64_t id) {
        // The page is held through a QPointer, which turns null when something else frees the
        // page, so the pointer returned here is only usable until then.
        pages_.emplace_back(new TfmProject(id, lpsOpen));
        return pages_.back().data();
    }
    // True when each slot holds a worker that has not ended and the page counts exactly that many.
    // The count check also rejects a moment when the slots are full but the page still counts some
    // other worker.
    bool AllRunning(TfmProject* page) {
        for (int s = 0; s < TfmProject::WorkerSlots; ++s) {
            TWorker* w = page->Worker(static_cast<TfmProject::TSlot>(s));
            if (w == nullptr || w->Ended()) return false;
        }
        return page->WorkerCount == TfmProject::WorkerSlots;
    }
    // Picks the status changes out of what the fake service recorded, in the order of the records.
    // It returns copies, so a result does not grow with later requests; call it again after
    // waiting.
    std::vector<nlohmann::json> Patches(const WorkerSetup& setup) {
        std::vector<nlohmann::json> patches;
        for (const auto& r : setup.Fake.Records())
            if (r.at("method") == "PATCH") patches.push_back(r);
        return patches;
    }
    // The query output keeps its line end, which is why the tests compare with "0\n" and "1\n".
    static std::string ProjectStatusInDatabase(int64_t id) {
        return WorkerSetup::Sql(WorkerSetup::DatabaseFile(id), "select project_status from project");
    }
    // Runs before the fixture's members are destroyed. For a page that was already freed the
    // QPointer gives null, and deleting null does nothing.
    void TearDown() override {
        for (auto& page : pages_) delete page.data();
    }

    guitest::Dialogs dialogs;
    guitest::ModalWatchdog watchdog;
    // Stays empty in tests that need only a program folder or that build their own WorkerSetup.
    std::optional<WorkerSetup> setup_;
    std::vector<QPointer<TfmProject>> pages_;
};

TEST_F(ProjectPage, OneProjectHasOnePage) {
    Services();
    TfmProject* page = Open(pmtest::kProjectId);
    EXPECT_EQ(page->windowTitle(), "Project 500");
    // 4194304 bytes are 4 MiB (4 * 1024 * 1024).
    EXPECT_EQ(page->Worker(TfmProject::wsSearcher)->stackSize(), 4194304u);
    try {
        TfmProject second(pmtest::kProjectId, lpsOpen);
        ADD_FAILURE() << "a second page was made";
    } catch (const EProject& error) {
        EXPECT_STREQ(error.what(), "Some thread is already working with project 500");
    }
    // Held by another thread.
    std::atomic<bool> held{false}, release{false};
    // Project 77 has no page here, so only the lock can be the reason for the refusal. The same
    // thread enters and leaves the lock, and the two atomic flags keep it held until the
    // constructor has been tried.
    std::thread holder([&] {
        TWulProjectLocker locker(77);
        locker.Enter();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        locker.Leave();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The constructor has to fail at once instead of waiting for the lock: release is set only
    // after this line, so a waiting constructor would hang the test.
    EXPECT_THROW(TfmProject(77, lpsOpen), EProject);
    release = true;
    holder.join();

    // Through the main window: the error, and no tab.
    TfmMain window;
    window.pageControl->setEnabled(true);
    EXPECT_THROW(window.OpenProjectPage(pmtest::kProjectId, lpsOpen), EProject);
    // One tab is what a window without project pages has; CloseWith finds the same count after its
    // two projects are gone.
    EXPECT_EQ(window.pageControl->count(), 1);
    // The refused attempts must leave the page that holds the project, and its workers, untouched.
    EXPECT_TRUE(AllRunning(page));
}

TEST_F(ProjectPage, TheCloseCallbackRunsOnceAlsoWhenEveryWorkerHadEnded) {
    // No project folder: every worker ends in its initialisation.
    pmtest::ProgramFolder folder;
    TfmProject* page = Open(31);
    // Once the count is 0 no further worker end can arrive to complete the close, so the request
    // itself has to schedule the callback.
    ASSERT_TRUE(Spin([&] { return page->WorkerCount == 0; }));
    int calls = 0, secondCalls = 0;
    page->RequestClose(
        [&](TfmProject* closed) {
            ++calls;
            EXPECT_EQ(closed, page);
        },
        false);
    page->RequestClose([&](TfmProject*) { ++secondCalls; }, true);  // ignored
    EXPECT_EQ(calls, 0);  // queued, not run inside the request
    // The second request passed true; that StopRequested stays false shows that nothing of an
    // ignored request is taken over.
    EXPECT_FALSE(page->StopRequested());
    // Spins for a fixed time instead of until calls is 1, because stopping at the first call would
    // miss a callback that runs twice.
    SpinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(ProjectPage, WorkersAreReplacedAtTheirAgeUnlessThePageIsClosing) {
    Services();
    const TWulDateTime start{std::chrono::hours(24 * 20000 + 10)};
    // Atomic because the workers read the clock from their own threads while the test moves it.
    // The clock stands still between the assignments, so no worker ages by real time.
    std::atomic<int64_t> minutes{0};
    TWorker::SetClock([&] { return start + std::chrono::minutes(minutes.load()); });
    TfmProject* page = Open(pmtest::kProjectId);
    ASSERT_TRUE(Spin([&] { return AllRunning(page); }));
    std::vector<TWorker*> first;
    // These pointers are only compared with the later ones and never followed, since the workers
    // behind them are replaced.
    for (int s = 0; s < TfmProject::WorkerSlots; ++s) first.push_back(page->Worker(static_cast<TfmProject::TSlot>(s)));

    minutes = 15;
    // Waits until no slot holds its first worker and all of the new ones run. A slot that is empty
    // or has an ended worker in between just makes the condition false for that round.
    ASSERT_TRUE(Spin([&] {
        for (int s = 0; s < TfmProject::WorkerSlots; ++s)
            if (page->Worker(static_cast<TfmProject::TSlot>(s)) == first[static_cast<size_t>(s)]) return false;
        return AllRunning(page);
    }));
    // Each slot must get back its own kind of worker, not merely a different one.
    EXPECT_STREQ(page->Worker(TfmProject::wsSearcher)->ClassName(), "TSearcher");
    EXPECT_STREQ(page->Worker(TfmProject::wsRegistrar)->ClassName(), "TRegistrar");
    EXPECT_STREQ(page->Worker(TfmProject::wsPuller)->ClassName(), "TPuller");
    EXPECT_STREQ(page->Worker(TfmProject::wsDownloader)->ClassName(), "TDownloader");
    EXPECT_STREQ(page->Worker(TfmProject::wsRenderer)->ClassName(), "TRenderer");

    // Aged again, with their end notifications held until the page is closing.
    minutes = 30;
    // A plain sleep, unlike SpinFor, does not run this thread's event loop. The workers can notice
    // their age and end, while what they send to the page stays queued until the close request is
    // in place.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    int calls = 0;
    page->RequestClose([&](TfmProject*) { ++calls; }, false);
    ASSERT_TRUE(Spin([&] { return calls == 1; }));
    // With the page closing, the held notifications must empty the slots. If one of them still led
    // to a replacement, the count would not be 0 and its slot would not be null.
    EXPECT_EQ(page->WorkerCount, 0);
    for (int s = 0; s < TfmProject::WorkerSlots; ++s)
        EXPECT_EQ(page->Worker(static_cast<TfmProject::TSlot>(s)), nullptr) << s;
}

TEST_F(ProjectPage, StopProjectAnsweredYesPausesThreeWorkersAndClosesTheProject) {
    WorkerSetup& setup = Services();
    TfmProject* page = Open(pmtest::kProjectId);
    ASSERT_TRUE(Spin([&] { return AllRunning(page); }));
    // Both refusals must leave the page as it was: not busy and with no worker paused.
    for (const char* answer : {"No", "Cancel"}) {
        SCOPED_TRACE(answer);
        dialogs.Answer(answer);
        page->actStopProject->trigger();
        EXPECT_FALSE(page->Busy());
        for (int s = 0; s < TfmProject::WorkerSlots; ++s)
            EXPECT_FALSE(page->Worker(static_cast<TfmProject::TSlot>(s))->Paused());
    }
    // Gives a request sent by mistake time to arrive before the check that there is none.
    SpinFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(Patches(setup).empty());
    EXPECT_EQ(ProjectStatusInDatabase(pmtest::kProjectId), "0\n");

    // Forgets the two refused questions, so that Seen holds exactly the one asked next.
    dialogs.Clear();
    dialogs.Answer("Yes");
    page->actStopProject->trigger();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].Text, "Do you really want to stop (set status to close) Project 500");
    EXPECT_EQ(dialogs.Seen()[0].Caption, "Project 500");
    EXPECT_EQ(dialogs.Seen()[0].Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    // These checks run before the event loop turns again, so they see the state that the action
    // itself left: busy, the grid locked and three of the five workers asked to pause.
    EXPECT_TRUE(page->Busy());
    EXPECT_FALSE(page->grdSeries->isEnabled());
    EXPECT_TRUE(page->Worker(TfmProject::wsRegistrar)->Paused());
    EXPECT_TRUE(page->Worker(TfmProject::wsPuller)->Paused());
    EXPECT_TRUE(page->Worker(TfmProject::wsRenderer)->Paused());
    EXPECT_FALSE(page->Worker(TfmProject::wsSearcher)->Paused());
    EXPECT_FALSE(page->Worker(TfmProject::wsDownloader)->Paused());
    // Busy ends only after the whole stop, so the request, the database and the resumed workers
    // can be checked from here on.
    ASSERT_TRUE(Spin([&] { return !page->Busy(); }));
    auto patches = Patches(setup);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].at("path"), "/user/4242/project/500");
    EXPECT_EQ(WorkerSetup::Header(patches[0], "projectStatus"), "PROJECT_CLOSE");
    EXPECT_EQ(ProjectStatusInDatabase(pmtest::kProjectId), "1\n");
    EXPECT_EQ(page->PendingPauses, 0);
    // Closing the project does not end the page: the paused workers go on and all five still run.
    for (int s = 0; s < TfmProject::WorkerSlots; ++s)
        EXPECT_FALSE(page->Worker(static_cast<TfmProject::TSlot>(s))->Paused()) << s;
    EXPECT_TRUE(page->grdSeries->isEnabled());
    EXPECT_TRUE(AllRunning(page));
}

TEST_F(ProjectPage, AStopWaitsForNoWorkerThatHasEnded) {
    WorkerSetup& setup = Services();
    setup.Fake.Stop();  // registrar, puller and downloader cannot connect and end
    TfmProject* page = Open(pmtest::kProjectId);
    // Waits for two of the three workers that a stop pauses. Having ended, they can no longer
    // answer a pause, so a stop that counted on them would stay busy past the limit of ten seconds
    // below.
    ASSERT_TRUE(Spin([&] {
        return page->Worker(TfmProject::wsRegistrar)->Ended() && page->Worker(TfmProject::wsPuller)->Ended();
    }));
    dialogs.Answer("Yes");
    page->actStopProject->trigger();
    ASSERT_TRUE(Spin([&] { return !page->Busy(); }, std::chrono::seconds(10)));
    EXPECT_EQ(page->PendingPauses, 0);
    EXPECT_EQ(ProjectStatusInDatabase(pmtest::kProjectId), "0\n");  // the service did not agree
    // The renderer was still there to be paused, and it must be resumed although the stop failed.
    EXPECT_FALSE(page->Worker(TfmProject::wsRenderer)->Paused());
    // The log collects lines before it writes them, so the file is complete only after a forced
    // flush.
    WulLog()->Flush(true);
    const std::string log = orvextest::ReadAll(setup.Folder.LogFile());
    for (const char* worker : {"TRegistrar", "TPuller", "TDownloader"})
        EXPECT_NE(log.find(std::string(worker) + ".Execute(), Project 500, EProject, Failed to connect to the service"),
                  std::string::npos)
            << worker;
    EXPECT_TRUE(dialogs.Seen().size() == 1);  // the question only: a refused status is not reported
}

// Runs the close of the main window with two open projects. The tests keep their WorkerSetup as a
// local variable: CloseWith destroys the window before it returns, so the service outlives the
// window's pages.
class MainWindowPages : public ProjectPage {
protected:
    // Opens projects 12 and 15, closes the window with the given answer and waits until it is
    // hidden. A failed ASSERT leaves only this function, so the calling test still runs its own
    // checks.
    void CloseWith(const std::string& answer) {
        TfmMain window;
        window.show();
        window.pageControl->setEnabled(true);
        window.OpenProjectPage(12, lpsOpen);
        window.OpenProjectPage(15, lpsOpen);
        dialogs.Answer(answer);
        window.close();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].Text,
                  "Do you really want to close the application?\n\nProjects [12, 15] will be stopped");
        // close() may return with the window still visible, since the pages first have to finish,
        // so hiding is awaited.
        ASSERT_TRUE(Spin([&] { return !window.isVisible(); }));
        EXPECT_EQ(window.pageControl->count(), 1);
    }
    // A set, because the two projects may be closed in either order.
    std::set<std::string> ClosedPaths(const WorkerSetup& setup) {
        std::set<std::string> paths;
        for (const auto& p : Patches(setup)) {
            EXPECT_EQ(WorkerSetup::Header(p, "projectStatus"), "PROJECT_CLOSE");
            paths.insert(p.at("path"));
        }
        return paths;
    }
};

TEST_F(MainWindowPages, CloseAndStopClosesBothProjectsBeforeTheWindowGoes) {
    WorkerSetup setup({12, 15});
    CloseWith("Close and Stop");
    // The window is already gone here, so both requests must have been made before it went.
    EXPECT_EQ(ClosedPaths(setup), (std::set<std::string>{"/user/4242/project/12", "/user/4242/project/15"}));
    EXPECT_EQ(ProjectStatusInDatabase(12), "1\n");
    EXPECT_EQ(ProjectStatusInDatabase(15), "1\n");
}

TEST_F(MainWindowPages, JustCloseLeavesTheProjectsOpen) {
    WorkerSetup setup({12, 15});
    CloseWith("Just Close");
    // The same pages close, but without a status request, and the database keeps status 0.
    EXPECT_TRUE(ClosedPaths(setup).empty());
    EXPECT_EQ(ProjectStatusInDatabase(12), "0\n");
}

TEST_F(ProjectPage, TwoProjectsAtOnceKeepTheirFramesApart) {
    WorkerSetup& setup = Services({500, 501});
    // 950 must come back below as the settingsFileId of this project's uploads, while project 500
    // sends 900.
    setup.AddRawSource(501, 950, setup.RawB);
    for (int i = 0; i < 3; ++i) {
        // The numbers 1 to 3 and 10 to 12 give each of the six frames a different one.
        pmtest::WriteFrame(setup.RawA + "/a" + std::to_string(i) + ".fits", static_cast<uint32_t>(i + 1));
        pmtest::WriteFrame(setup.RawB + "/b" + std::to_string(i) + ".fits", static_cast<uint32_t>(i + 10));
    }
    Open(500);
    Open(501);
    // Both projects must reach three rows with status 2; the longer limit leaves time for all six
    // frames.
    ASSERT_TRUE(Spin([&] {
        return WorkerSetup::CountRows("fitsfile_status = 2", 500) == 3 &&
               WorkerSetup::CountRows("fitsfile_status = 2", 501) == 3;
    }, std::chrono::seconds(60)));
    for (int64_t id : {500, 501}) {
        const std::string dir = id == 500 ? setup.RawA : setup.RawB;
        const auto frames = WorkerSetup::Frames(id);
        EXPECT_EQ(frames.size(), 3u);
        // rfind from position 0 tests for a prefix. The slash keeps a folder whose name merely
        // begins the same from matching.
        for (const auto& [name, rows] : frames) EXPECT_EQ(name.rfind(dir + "/", 0), 0u) << name;
        EXPECT_EQ(WorkerSetup::Sql(WorkerSetup::DatabaseFile(id), "select count(*) from rawsources"), "1\n");
    }
    const auto uploads = setup.FrameUploads();
    ASSERT_EQ(uploads.size(), 6u);
    for (const auto& u : uploads) {
        const std::string name = u.at("fields")[0].at("filename");
        // The files are named a0.fits to a2.fits and b0.fits to b2.fits, so the first letter tells
        // which project the upload belongs to.
        const bool a = name[0] == 'a';
        EXPECT_EQ(u.at("path"), a ? "/user/4242/project/500/fitfile" : "/user/4242/project/501/fitfile") << name;
        EXPECT_EQ(WorkerSetup::Header(u, "settingsFileId"), a ? "900" : "950") << name;
    }
}

}  // namespace
