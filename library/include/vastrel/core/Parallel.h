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

// How many of `allowed` processors are free when `othersRunnable` threads of other work
// are ready to run, spread over the machine's `online` processors: at least one. Threads
// beyond the free processors only wait for one, and on a shared machine the waits cost
// more than the threads gain.
inline int FreeProcessors(int allowed, int othersRunnable, int online) {
    if (allowed <= 1) return 1;
    online = std::max(online, allowed);
    const int busy = int(int64_t(std::max(othersRunnable, 0)) * allowed / online);
    return std::clamp(allowed - busy, 1, allowed);
}

// The threads worth starting now: the allowed processors less those other work keeps
// busy, read from the runnable threads of /proc/loadavg (the caller counted out).
inline int WorkerThreads() {
    const int allowed = AllowedProcessors();
    if (allowed <= 1) return 1;
    int runnable = 1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        int total = 0;
        if (std::fscanf(f, "%*f %*f %*f %d/%d", &runnable, &total) != 2) runnable = 1;
        std::fclose(f);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return FreeProcessors(allowed, runnable - 1, online > 0 ? int(online) : allowed);
}

// A run of one function on pooled threads. The threads are started on first need and
// kept for the process's life: a frame's processing shares out work some fifty times, and
// starting and ending threads for each costs system time (stacks, malloc arenas and page
// tables made and dropped) that, on several processors, rivals the work shared.
struct HelperRun {
    void (*run)(void*) = nullptr;
    void* arg = nullptr;
    int pending = 0;  // threads that took the run and have not finished it
    std::mutex lock;
    std::condition_variable finished;
};
// Hands the run to up to `wanted` threads of the pool: idle ones, then new ones up to the
// pool's bound; returns how many took it (0 when none is idle and none can be started).
// Each calls run(arg) once.
int LendThreads(HelperRun& job, int wanted);
// Returns once every thread that took the run has finished it.
void AwaitThreads(HelperRun& job);
// Threads the pool holds, busy or idle.
int PooledThreads();

// Calls work(i) for every i below count, on up to `threads` threads, the caller's
// included; items run in no fixed order. When no thread can be had the caller does them
// all (so work(i) may itself share out work). The first exception thrown by an item stops
// the taking of further items and is thrown again here once every thread has stopped.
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
    LendThreads(job, int(std::min<uint64_t>(helpers, 64)));
    worker();
    AwaitThreads(job);
    if (error) std::rethrow_exception(error);
}

}  // namespace vastrelMath
