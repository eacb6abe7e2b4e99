#pragma once
// Work shared among a few threads: each takes the next item from a common counter, the
// calling thread among them.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace vastrelMath {

// The processors this process may run on, at most 8 (taskset or a container's limit
// lowers it).
inline int AllowedProcessors() {
    static const int allowed = [] {
        int n = 0;
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
        if (n <= 0) n = int(std::thread::hardware_concurrency());
        return std::clamp(n, 1, 8);
    }();
    return allowed;
}

// The ticks of /proc/stat summed over the processors of a set: those spent busy (user,
// system, interrupts, stolen) and all of them.
struct SetTicks {
    double busy = 0, total = 0;
    int processors = 0;  // lines of the set found
};
SetTicks SetTicksOf(const char* procStat, const cpu_set_t& set);

// Threads worth starting on `allowed` processors (at most 8 of a set of `inSet`) when other
// work keeps `othersBusy` processors of the set busy: at least one. Threads beyond the free
// processors only wait for one, and on a shared machine the waits cost more than the
// threads gain.
int FreeProcessors(int allowed, int inSet, double othersBusy);

// The processors of `set` that other work kept busy between two readings, in processors:
// the set's busy ticks less this process's own CPU time (which only runs inside the set).
double OthersBusy(const SetTicks& before, const SetTicks& after, double ownSeconds);

// The threads worth starting now: the processors this process may run on less those that
// other work kept busy over the last tenth of a second or more (counted from the process's
// start at the first call). Only the load of the process's own processors counts: work on
// others leaves them free.
int WorkerThreads();

// Makes WorkerThreads answer `threads` (1 to 8) whatever the processors and their load, or
// again as they are with 0: for tests that hold the results of several threads against
// those of one on any machine.
void ForceWorkerThreads(int threads);

// A run of one function on pooled threads. The threads are started on first need and
// kept for the process's life: a frame's processing shares out work some fifty times, and
// starting and ending threads for each costs system time (stacks, malloc arenas and page
// tables made and dropped) that, on several processors, rivals the work shared.
struct HelperRun {
    void (*run)(void*) = nullptr;
    void* arg = nullptr;
    int pending = 0;  // threads that took the run and have not finished it
    int missing = 0;  // helpers wanted that no thread was free for yet
    int threads = 1;  // threads that may be at work at once when it is handed out
    std::mutex lock;
    std::condition_variable finished;
};
// Calls job.run(job.arg) on the calling thread and on up to `helpers` pooled threads,
// and returns once each has finished. Threads at work on any run (the callers' included)
// are at most job.threads when this one is handed out, so that runs started from inside
// others, or beside them, do not add threads beyond the processors: the helpers they
// could not have yet join as other runs' threads come free, while the run lasts.
void ShareRun(HelperRun& job, int helpers);
// Threads the pool holds, busy or idle.
int PooledThreads();

// Calls work(i) for every i below count, on up to `threads` threads, the caller's
// included (fewer while other runs keep threads at work: see ShareRun); items run in no
// fixed order. When no thread can be had the caller does them all (so work(i) may itself
// share out work). The first exception thrown by an item stops the taking of further items
// and is thrown again here once every thread has stopped.
template <typename Work>
void ParallelFor(uint64_t count, int threads, Work work) {
    const uint64_t helpers = std::min<uint64_t>(uint64_t(std::max(threads, 1)), count) - (count > 0 ? 1 : 0);
    if (helpers == 0) {
        for (uint64_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<uint64_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    const auto worker = [&] {
        try {
            for (uint64_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) work(i);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(errorLock);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    HelperRun job;
    job.run = [](void* w) { (*static_cast<decltype(worker)*>(w))(); };
    job.arg = const_cast<void*>(static_cast<const void*>(&worker));
    job.threads = std::max(threads, 1);
    ShareRun(job, int(std::min<uint64_t>(helpers, 64)));
    if (error) std::rethrow_exception(error);
}

// Calls first() and second(), which write nothing the other reads, on two threads when
// `together`, else one after the other. first() runs on the calling thread: what it
// allocates stays in the caller's malloc arena, for the caller's later work to reuse (a
// strip's read on a pooled thread left its buffers in that thread's arena and raised the
// peak). As though they ran in turn, an exception of first() is thrown again before one of
// second().
template <typename First, typename Second>
void BesideEachOther(First first, Second second, bool together) {
    if (!together) {
        first();
        second();
        return;
    }
    std::exception_ptr errors[2];
    const auto call = [&](int which) {
        try {
            if (which == 0)
                first();
            else
                second();
        } catch (...) {
            errors[which] = std::current_exception();
        }
    };
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> secondTaken{false};
    bool firstRun = false;  // the caller's alone
    ParallelFor(2, 2, [&](uint64_t) {
        if (std::this_thread::get_id() == caller && !firstRun) {
            firstRun = true;
            call(0);
        } else if (!secondTaken.exchange(true)) {
            call(1);
        }
    });
    // A helper that took both items did second() alone.
    if (!firstRun) call(0);
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace vastrelMath
