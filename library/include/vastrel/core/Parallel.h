#pragma once
// Work shared among a few threads: each takes the next item from a common counter, the
// calling thread among them.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// Calls work(i) for every i below count, on up to `threads` threads, the caller's
// included; items run in no fixed order. When no thread can be started the caller does
// them all. The first exception thrown by an item stops the taking of further items and
// is thrown again here once every thread has stopped.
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
    std::vector<std::thread> started;
    started.reserve(helpers);
    try {
        for (uint64_t t = 0; t < helpers; ++t) started.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads: the ones there are take the remaining items.
    }
    worker();
    for (std::thread& t : started) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace vastrelMath
