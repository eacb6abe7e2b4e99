// The common worker: cycles with Interval 0 still see pause and terminate, the age
// limit on a clock the test sets, pauses confirmed once (also by a worker that ended),
// and a worker that cannot connect to the service ending with a log line.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

#include "../support/WorkerSetup.h"
#include "projectmanager/log/uWulLog.h"

using namespace wul;
using pmtest::SpinUntil;

namespace {

// A worker whose only work is counting its steps. The static settings and the counter are atomics
// because the test's thread and the worker's thread both touch them.
class TCounter : public TWorker {
public:
    explicit TCounter(TWorkerHost& host) : TWorker(host) {}
    // Finish is called here and not left to the base destructor: by then Steps is gone and virtual
    // calls no longer reach TCounter's overrides.
    ~TCounter() override { Finish(); }
    TWorker* CreateFrom() override { return Create<TCounter>(Host(), this); }
    const char* ClassName() const override { return "TCounter"; }
    // Static, so a test can set it before Create builds the worker that picks it up in
    // DoInitialize.
    static inline std::atomic<uint32_t> NextInterval{0};
    static inline std::atomic<int> BlockMs{0};
    std::atomic<int> Steps{0};

protected:
    void DoInitialize() override { SetInterval(NextInterval); }
    void DoStep() override {
        ++Steps;
        // A unit of work that looks at no flag while it runs.
        if (BlockMs > 0) QThread::msleep(static_cast<unsigned long>(BlockMs.load()));
    }
};

class Workers : public ::testing::Test {
protected:
    // The static settings outlive a test, so each test starts from zero; otherwise the 150 or 600
    // ms of one test would slow the workers of the next.
    Workers() {
        pmtest::CoreApp();
        TCounter::NextInterval = 0;
        TCounter::BlockMs = 0;
    }
    // The age test's clock refers to locals of its body, which are gone by now, so it must not
    // stay installed.
    ~Workers() override { TWorker::SetClock({}); }
    // The condition never holds, so this spins for the full time; feedbacks queued to the main
    // thread can still arrive meanwhile.
    static void SpinFor(int ms) { SpinUntil([] { return false; }, std::chrono::milliseconds(ms)); }

    pmtest::ProgramFolder folder;
    pmtest::TestHost host{31};
};

TEST_F(Workers, IntervalZeroCyclesWithoutSleepingButSeesPauseAndTerminate) {
    std::unique_ptr<TCounter> worker(TWorker::Create<TCounter>(host));
    // 4 * 1024 * 1024 bytes, that is 4 MiB.
    EXPECT_EQ(worker->stackSize(), 4194304u);
    EXPECT_EQ(host.Running, 1);
    ASSERT_TRUE(SpinUntil([&] { return worker->Steps > 1000; }));

    // Plain variables are enough, since the feedback runs in the same main thread that spins
    // below.
    int feedbacks = 0;
    bool inMainThread = false;
    worker->Pause([&] {
        ++feedbacks;
        inMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(SpinUntil([&] { return feedbacks == 1; }, std::chrono::seconds(5)));
    EXPECT_TRUE(inMainThread);
    EXPECT_TRUE(worker->PauseConfirmed());
    // Read only after the confirmation, when no step may be under way; with Interval 0 even a
    // brief escape from the pause would raise the count.
    const int paused = worker->Steps;
    SpinFor(400);
    EXPECT_EQ(worker->Steps, paused);
    EXPECT_EQ(feedbacks, 1);

    worker->Resume();
    ASSERT_TRUE(SpinUntil([&] { return worker->Steps > paused + 1000; }, std::chrono::seconds(5)));
    const auto asked = std::chrono::steady_clock::now();
    worker->Terminate();
    ASSERT_TRUE(SpinUntil([&] { return host.Ended.count(worker.get()) == 1; }, std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(host.Running, 0);
    // An end by Terminate leaves this false, unlike the end by age in the next test.
    EXPECT_FALSE(worker->FreeOnTerminate());
}

TEST_F(Workers, AWorkerEndsAtTheFirstCycleEndAtOrAfterFifteenMinutes) {
    const TWulDateTime start{std::chrono::hours(24 * 20000 + 10)};  // 10:00 of a day
    std::atomic<int64_t> offsetMs{0};
    // Installed before Create, so that the start time comes from this clock and equals start
    // exactly.
    TWorker::SetClock([&] { return start + std::chrono::milliseconds(offsetMs.load()); });
    TCounter::NextInterval = 150;
    std::unique_ptr<TCounter> worker(TWorker::Create<TCounter>(host));
    EXPECT_EQ(worker->StartTime(), start);
    // 899 s, one second short of the limit. The clock stands still there, so the real 800 ms of
    // spinning add no age.
    offsetMs = (14 * 60 + 59) * 1000;
    SpinFor(800);
    EXPECT_TRUE(host.Ended.empty());
    EXPECT_GT(worker->Steps, 2);
    // Exactly 900 s, which shows that the limit itself already counts as reached.
    offsetMs = 15 * 60 * 1000;
    ASSERT_TRUE(SpinUntil([&] { return host.Ended.count(worker.get()) == 1; }, std::chrono::seconds(5)));
    EXPECT_TRUE(worker->FreeOnTerminate());
}

TEST_F(Workers, PausesOfEndedWorkersAreConfirmedOnce) {
    // Ended before the pause: confirmed from the event loop.
    std::unique_ptr<TCounter> ended(TWorker::Create<TCounter>(host));
    ended->Terminate();
    ASSERT_TRUE(SpinUntil([&] { return ended->Ended(); }, std::chrono::seconds(5)));
    int feedbacks = 0;
    ended->Pause([&] { ++feedbacks; });
    EXPECT_EQ(feedbacks, 0);  // queued, never inside the request
    ASSERT_TRUE(SpinUntil([&] { return feedbacks == 1; }, std::chrono::seconds(5)));

    // Ending inside a long unit of work with a pause not yet seen: its end confirms.
    TCounter::BlockMs = 600;
    std::unique_ptr<TCounter> busy(TWorker::Create<TCounter>(host));
    // DoStep counts before it sleeps, so a count of 1 means the worker is inside its 600 ms block
    // when the two requests below arrive.
    ASSERT_TRUE(SpinUntil([&] { return busy->Steps >= 1; }, std::chrono::seconds(5)));
    int busyFeedbacks = 0;
    busy->Pause([&] { ++busyFeedbacks; });
    busy->Terminate();
    ASSERT_TRUE(SpinUntil([&] { return busy->Ended() && busyFeedbacks == 1; }, std::chrono::seconds(5)));
    // Leaves time for a wrong second confirmation to show up.
    SpinFor(300);
    EXPECT_EQ(busyFeedbacks, 1);
    EXPECT_EQ(feedbacks, 1);
}

TEST_F(Workers, ARegistrarThatCannotConnectEndsAndLogsWhileTheSearcherGoesOn) {
    pmtest::WorkerSetup setup;
    pmtest::TestHost projectHost{pmtest::kProjectId};
    // Stopped before either worker is created, so the registrar finds no service from the start.
    setup.Fake.Stop();
    std::unique_ptr<TWorker> registrar(TWorker::Create<TRegistrar>(projectHost));
    std::unique_ptr<TWorker> searcher(TWorker::Create<TSearcher>(projectHost));
    ASSERT_TRUE(SpinUntil([&] { return registrar->Ended(); }, std::chrono::seconds(20)));
    // Written after the registrar has ended, so the row awaited next shows the searcher still at
    // work.
    pmtest::WriteFrame(setup.RawA + "/late.fits");
    ASSERT_TRUE(SpinUntil([&] { return pmtest::WorkerSetup::CountRows("fitsfile_status = 0") == 1; }));
    EXPECT_FALSE(searcher->Ended());
    // The log is read back from its file, so pending lines have to be written out first.
    WulLog()->Flush(true);
    const std::string log = orvextest::ReadAll(setup.Folder.LogFile());
    EXPECT_NE(log.find("TRegistrar.Execute(), Project 500, EProject, Failed to connect to the service"),
              std::string::npos)
        << log;
}

}  // namespace
