/*
 * Watches the connection to the service from a thread of its own and reports each check to a
 * handler in the GUI thread. The thread connects at intervals that depend on the last result; for
 * a report it leaves a call in a shared slot, posts an event to the GUI thread and waits until the
 * call has run. One mutex and one condition variable serve the slot, the stop request and the end
 * of the thread. At the end, start and stop functions manage a single process-wide monitor.
 */
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "projectmanager/log/uWulLog.h"
#include "projectmanager/service/uWulService.h"

namespace wul {

namespace {

QCoreApplication* GuiApplication() { return QCoreApplication::instance(); }

bool InGuiThread() {
    QCoreApplication* app = GuiApplication();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

// Shared with the queued calls posted to the GUI thread, so a call that arrives after
// the monitor is gone finds its state still there (and nothing to run).
struct TWulServiceConnectionStatus::Impl : std::enable_shared_from_this<Impl> {
    TWulConnectionStatusHandler onStatus;
    std::atomic<bool> terminated{false};
    std::atomic<bool> connected{false};
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::function<void()> pending;  // a call waiting for the GUI thread
    // Each call gets the next number from requested, and done holds the number of the last one
    // finished. The waiting thread compares the two, so a stray wake-up does not let it go on
    // early.
    uint64_t requested = 0;
    uint64_t done = 0;
    std::exception_ptr pendingError;

    void Execute();
    void Fail(const std::string& className, const std::string& message);
    void Report(bool value);
    void Synchronize(const std::function<void()>& call);
    void RunPending();
};

// Runs the call in the GUI thread and waits for it, as a synchronised call does.
void TWulServiceConnectionStatus::Impl::Synchronize(const std::function<void()>& call) {
    QCoreApplication* app = GuiApplication();
    if (app == nullptr || InGuiThread()) {
        call();
        return;
    }
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending = call;
        ticket = ++requested;
    }
    changed.notify_all();
    QMetaObject::invokeMethod(app, [self = shared_from_this()] { self->RunPending(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return done >= ticket; });
    // Throws the handler's exception on in the monitor thread. The exchange empties the slot, so
    // the next call does not meet the same error again.
    if (std::exception_ptr error = std::exchange(pendingError, nullptr)) std::rethrow_exception(error);
}

// May be reached twice for one call, from the posted event and from WaitFor. The first to come
// takes the call out of the slot and the second finds it empty. The mutex is not held while the
// handler runs, so the handler may use functions that lock it, such as Finished.
void TWulServiceConnectionStatus::Impl::RunPending() {
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(mutex);
        call = std::move(pending);
        pending = nullptr;
    }
    if (!call) return;
    std::exception_ptr error;
    try {
        call();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        pendingError = error;
        done = requested;
    }
    changed.notify_all();
}

void TWulServiceConnectionStatus::Impl::Report(bool value) {
    if (onStatus) Synchronize([this, value] { onStatus(value); });
}

// Tells the handler that the connection is lost, then logs the cause. The handler may itself be
// what failed, so a second exception from it is swallowed.
void TWulServiceConnectionStatus::Impl::Fail(const std::string& className, const std::string& message) {
    connected = false;
    try {
        Report(false);
    } catch (...) {
        // The log line below is all that is left to say.
    }
    WulLogFmt("TWulServiceConnectionStatus.Execute(), %s, %s", className.c_str(), message.c_str());
}

void TWulServiceConnectionStatus::Impl::Execute() {
    try {
        // The credentials are those of the profiles when the thread starts.
        TWulServiceClient client;
        int elapsed = ConnectedIntervalMs;  // the first check at once
        while (!terminated) {
            // The interval is chosen anew on each turn, so a lost connection changes the rhythm at
            // once. Time is counted in steps of SleepMs; what Connect and the handler take is not
            // included.
            int interval = connected ? ConnectedIntervalMs : DisconnectedIntervalMs;
            if (elapsed >= interval) {
                elapsed = 0;
                connected = client.Connect();
                Report(connected);
            }
            elapsed += SleepMs;
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(SleepMs), [&] { return terminated.load(); });
        }
    } catch (const std::exception& error) {
        Fail(ExceptionClassName(error), error.what());
    } catch (...) {
        Fail("unknown", "an error that is not an exception class");
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    // Wakes WaitFor, which may be waiting in the GUI thread for finished.
    changed.notify_all();
}

TWulServiceConnectionStatus::TWulServiceConnectionStatus(TWulConnectionStatusHandler onStatus)
    : impl_(std::make_shared<Impl>()) {
    // The handler has to be in place before the thread starts, because the thread reads it without
    // a lock.
    impl_->onStatus = std::move(onStatus);
    impl_->thread = std::thread([impl = impl_] { impl->Execute(); });
}

TWulServiceConnectionStatus::~TWulServiceConnectionStatus() {
    Terminate();
    WaitFor();
}

void TWulServiceConnectionStatus::Terminate() {
    {
        // The flag is atomic, yet it is set under the mutex: otherwise the change could fall
        // between the thread's test and its sleep, and the wake-up would be missed.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->terminated = true;
    }
    impl_->changed.notify_all();
}

// The GUI thread cannot simply join, because the monitor may be waiting for it to run a report. So
// it runs pending calls itself until the thread has finished. The lock is released around
// RunPending, which takes the same mutex.
void TWulServiceConnectionStatus::WaitFor() {
    if (!impl_->thread.joinable()) return;
    if (InGuiThread()) {
        std::unique_lock<std::mutex> lock(impl_->mutex);
        while (!impl_->finished) {
            if (impl_->pending) {
                lock.unlock();
                impl_->RunPending();
                lock.lock();
                continue;
            }
            impl_->changed.wait(lock);
        }
    }
    impl_->thread.join();
}

bool TWulServiceConnectionStatus::Connected() const { return impl_->connected; }

bool TWulServiceConnectionStatus::Finished() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->finished;
}

namespace {

// Re-entrant: a handler run while StopConnectionStatus waits may call Start, which
// then finds the monitor still there and does nothing.
std::recursive_mutex instanceMutex;
std::unique_ptr<TWulServiceConnectionStatus> instance;

}  // namespace

void StartConnectionStatus(TWulConnectionStatusHandler handler) {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex);
    if (!instance) instance = std::make_unique<TWulServiceConnectionStatus>(std::move(handler));
}

// The instance stays in place until its thread has ended, and the lock is held all the while, so
// no other thread can start a second monitor in between.
void StopConnectionStatus() {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex);
    if (!instance) return;
    instance->Terminate();
    instance->WaitFor();
    instance.reset();
}

// The pointer is only lent: it is valid until StopConnectionStatus destroys the monitor.
TWulServiceConnectionStatus* ConnectionStatus() {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex);
    return instance.get();
}

}  // namespace wul
