// The common worker: its cycle, sliced sleeps, age, pauses and synchronised calls.
#include <QMetaObject>

#include <condition_variable>
#include <ctime>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/service/uWulService.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace wul {

namespace {

// Guards testClock, which worker threads read through Now() while another thread may set it.
std::mutex clockMutex;
TWorker::TClock testClock;

// Gives local wall time as milliseconds since the epoch plus the zone's offset: at UTC+2, 7200
// seconds are added, so 12:00 UTC reads as 14:00.
TWulDateTime RealNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const time_t seconds = system_clock::to_time_t(now);
    tm local{};
    localtime_r(&seconds, &local);
    return TWulDateTime{duration_cast<milliseconds>(now.time_since_epoch()) + std::chrono::seconds(local.tm_gmtoff)};
}

}  // namespace

// A synchronised call in flight: the worker waits until the host's thread has run it
// or the host released the worker.
struct TWorker::TCall {
    // Guards both flags. The worker and the queued call share ownership of this object, so it
    // outlives a worker released before the call runs.
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    bool Released = false;
};

// An empty function brings the real clock back.
void TWorker::SetClock(TClock clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    testClock = std::move(clock);
}

TWulDateTime TWorker::Now() {
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        // The clock runs with the mutex held, so it must not call Now() or SetClock() itself.
        if (testClock) return testClock();
    }
    return RealNow();
}

TWorker::TWorker(TWorkerHost& host)
    : QThread(host.Context()), host_(host), projectId_(host.HostProjectId()), startTime_(Now()) {
    setStackSize(StackSize);
}

TWorker::~TWorker() {
    // The classes' own destructors have ended the thread; this covers a worker that
    // never started.
    ReleaseWaits();
    requestInterruption();
    wait();
}

// The order matters: the predecessor's state is taken over before the new thread can touch it, and
// the host hears of the start before the thread could report its end.
void TWorker::Launch(TWorker* predecessor) {
    TakeOver(predecessor);
    host_.WorkerStarted(this);
    start();
}

// Waits are released before wait(): a worker blocked in Synchronize() needs the host's thread,
// which may be the very one waiting here. DoFinalize() runs in the caller's thread, when the
// worker's own no longer uses the clients.
void TWorker::Finish() noexcept {
    ReleaseWaits();
    requestInterruption();
    wait();
    try {
        DoFinalize();
    } catch (const std::exception& error) {
        WulLogFmt("%s.Destroy(), Project %lld, %s, %s", ClassName(), static_cast<long long>(projectId_),
                  ExceptionClassName(error).c_str(), error.what());
    }
}

void TWorker::ReleaseWaits() {
    std::lock_guard<std::mutex> lock(callMutex_);
    // Stays set for good, so every later Synchronize() returns false at once.
    released_ = true;
    if (call_) {
        std::lock_guard<std::mutex> callLock(call_->Mutex);
        call_->Released = true;
        call_->Done.notify_all();
    }
}

// Returns true once the work has run, even if it threw, and false if the worker was released
// first. It must not be called in the host's thread, which would wait for its own event loop.
bool TWorker::Synchronize(const std::function<void()>& work) {
    auto call = std::make_shared<TCall>();
    {
        std::lock_guard<std::mutex> lock(callMutex_);
        // Checked under the same lock that publishes call_, so a release either sees the call or
        // stops it here.
        if (released_) return false;
        call_ = call;
    }
    // The host's thread runs the work unless the worker was released meanwhile; both
    // happen in that thread, so they never overlap.
    QMetaObject::invokeMethod(
        host_.Context(),
        [call, &work] {
            {
                // After a release the caller may have returned and the referenced work be gone, so
                // the flag is checked first. The lock ends before work(), because ReleaseWaits()
                // takes it too and work that destroys the worker would block itself.
                std::lock_guard<std::mutex> lock(call->Mutex);
                if (call->Released) return;
            }
            try {
                work();
            } catch (const std::exception& error) {
                // Nothing may leave into the event loop.
                WulLogFmt("TWorker.Synchronize(), %s, %s", ExceptionClassName(error).c_str(), error.what());
            }
            std::lock_guard<std::mutex> lock(call->Mutex);
            call->Finished = true;
            call->Done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(call->Mutex);
    // The predicate covers a call that finished before the wait began, as well as spurious
    // wake-ups.
    call->Done.wait(lock, [&] { return call->Finished || call->Released; });
    const bool ran = call->Finished;
    // Unlocked before callMutex_ is taken: ReleaseWaits() locks the two in the opposite order, and
    // holding both here could deadlock.
    lock.unlock();
    std::lock_guard<std::mutex> guard(callMutex_);
    call_.reset();
    return ran;
}

// A pause abandons the current step, and after Resume() the loop begins a new one. A stop or any
// other standard exception leaves the loop for good.
void TWorker::run() {
    try {
        DoInitialize();
        while (!isInterruptionRequested()) {
            try {
                DoStep();
                Snooze(interval_);
                CheckAge();
            } catch (const EPaused&) {
                DoFeedback();
                while (!isInterruptionRequested() && paused_) msleep(SleepSliceMs);
            }
        }
    } catch (const ETerminated&) {
    } catch (const std::exception& error) {
        WulLogFmt("%s.Execute(), Project %lld, %s, %s", ClassName(), static_cast<long long>(projectId_),
                  ExceptionClassName(error).c_str(), error.what());
    }
    Synchronize([this] { host_.WorkerEnded(this); });
}

// Sleeps in slices and checks before each and after the last; n of 0 only checks. With slices of
// 50, 120 ms would sleep 50, 50 and 20. The stop is tested before the pause, so a paused worker
// can still be ended.
void TWorker::Snooze(uint32_t n) {
    for (;;) {
        if (isInterruptionRequested()) throw ETerminated(std::string("Terminated ") + ClassName());
        if (paused_) throw EPaused(std::string("Paused ") + ClassName());
        if (n == 0) return;
        const uint32_t slice = n > SleepSliceMs ? SleepSliceMs : n;
        msleep(slice);
        n -= slice;
    }
}

void TWorker::CheckAge() {
    if (Now() - startTime_ < MaxAge) return;
    // Set before the interruption, so it is in place when run() leaves its loop. The age is tested
    // only between steps, never within one.
    freeOnTerminate_ = true;
    requestInterruption();
}

void TWorker::DoFeedback() {
    TFeedback feedback;
    {
        std::lock_guard<std::mutex> lock(feedbackMutex_);
        // Copied under the lock, because Pause() or Resume() may replace the function while this
        // thread goes on.
        feedback = feedback_;
    }
    if (!feedback) return;
    Synchronize([this, &feedback] {
        // A pause confirmed once (also by the worker's end) runs its feedback once.
        if (pauseConfirmed_ || !paused_) return;
        pauseConfirmed_ = true;
        try {
            feedback();
        } catch (const std::exception& error) {
            WulLogFmt("%s.DoFeedback(), Project %lld, %s, %s", ClassName(), static_cast<long long>(projectId_),
                      ExceptionClassName(error).c_str(), error.what());
        }
    });
}

void TWorker::Pause(TFeedback feedback) {
    {
        std::lock_guard<std::mutex> lock(feedbackMutex_);
        feedback_ = feedback;
    }
    pauseConfirmed_ = false;
    // Set last: the worker may react at once and must then find the new feedback and a cleared
    // confirmation.
    paused_ = true;
    // An ended worker has no loop left to confirm the pause, so the feedback is queued from here
    // and runs after the caller has returned to the event loop.
    if (ended_ && feedback) {
        pauseConfirmed_ = true;
        QMetaObject::invokeMethod(host_.Context(), std::move(feedback), Qt::QueuedConnection);
    }
}

void TWorker::Resume() {
    // Cleared first, so a confirmation already queued finds the pause over and does nothing.
    paused_ = false;
    std::lock_guard<std::mutex> lock(feedbackMutex_);
    feedback_ = nullptr;
}

void TWorker::NotifyEnded() {
    ended_ = true;
    // Covers a pause requested while the worker was ending without reaching DoFeedback(); one
    // already confirmed is not reported twice.
    if (!paused_ || pauseConfirmed_) return;
    TFeedback feedback;
    {
        std::lock_guard<std::mutex> lock(feedbackMutex_);
        feedback = feedback_;
    }
    if (!feedback) return;
    pauseConfirmed_ = true;
    QMetaObject::invokeMethod(host_.Context(), std::move(feedback), Qt::QueuedConnection);
}

std::unique_ptr<TWulDatabaseClient> TWorker::NewDatabaseClient() {
    return std::make_unique<TWulDatabaseClient>(projectId_);
}

// Connects at once. Thrown from DoInitialize(), the exception ends the worker before its first
// step, with the reason in the log.
std::unique_ptr<TWulServiceClient> TWorker::NewServiceClient() {
    auto client = std::make_unique<TWulServiceClient>();
    if (!client->Connect())
        throw EProject("Failed to connect to the service" + PrefixedText(client->LastError(), ", "));
    return client;
}

// ---- The workers whose steps live elsewhere ----

}  // namespace wul
