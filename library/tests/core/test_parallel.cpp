#include <gtest/gtest.h>

#include <sys/wait.h>
#include <signal.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vastrel/core/Parallel.h"

using namespace vastrelMath;

// Every item runs once, whatever the number of threads asked for (more threads than
// items, none, one).
TEST(ParallelFor, RunsEveryItemOnce) {
    for (const uint64_t count : {0u, 1u, 3u, 1000u}) {
        for (const int threads : {-1, 0, 1, 4, 64}) {
            std::vector<std::atomic<int>> runs(count);
            ParallelFor(count, threads, [&](uint64_t i) { ++runs[i]; });
            for (uint64_t i = 0; i < count; ++i)
                ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << count << ", " << threads << " threads";
        }
    }
}

// Several threads do share the items when asked to.
TEST(ParallelFor, SharesItemsBetweenThreads) {
    std::atomic<int> inside{0}, most{0};
    ParallelFor(64, 4, [&](uint64_t) {
        const int now = ++inside;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
    });
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 4);
}

// An item's exception reaches the caller after every thread has stopped; items not yet
// taken are not run.
TEST(ParallelFor, PassesTheFirstExceptionOn) {
    for (const int threads : {1, 4}) {
        std::atomic<int> after{0};
        std::atomic<bool> thrown{false};
        // The late items wait for item 5 to throw and then take a millisecond each: whichever
        // thread the scheduler runs first (a loaded machine may hold the thrower back), the
        // others must stop within a few items of the throw rather than run to the end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        EXPECT_THROW(ParallelFor(10000, threads,
                                 [&](uint64_t i) {
                                     if (i == 5) {
                                         thrown = true;
                                         throw std::runtime_error("item 5");
                                     }
                                     if (i > 5000) {
                                         while (!thrown && std::chrono::steady_clock::now() < deadline)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                         ++after;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                     }
                                 }),
                     std::runtime_error);
        EXPECT_LT(after.load(), 4995) << threads << " threads";
    }
}

// The helpers of one call serve the next: a frame's processing shares out work some fifty
// times, and a thread started for each costs system time.
TEST(ParallelFor, KeepsItsThreadsForTheNextCall) {
    std::mutex lock;
    std::set<pid_t> seen;
    const int pooled = [&] {
        ParallelFor(16, 4, [](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        return PooledThreads();
    }();
    for (int call = 0; call < 30; ++call) {
        ParallelFor(16, 4, [&](uint64_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::lock_guard<std::mutex> guard(lock);
            seen.insert(gettid());
        });
    }
    EXPECT_LE(seen.size(), 4u);  // the caller and the same three helpers
    EXPECT_EQ(PooledThreads(), pooled);
}

// Work shared out from inside an item, and more threads wanted at once than the pool
// holds: every item still runs once, the callers doing what no thread is left for.
TEST(ParallelFor, SharesOutFromInsideItemsBeyondThePool) {
    struct Case {
        int outer, inner;
    } cases[] = {{4, 4}, {8, 64}, {64, 64}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> runs(64 * 100);
        ParallelFor(64, c.outer, [&](uint64_t i) {
            ParallelFor(100, c.inner, [&](uint64_t j) { ++runs[i * 100 + j]; });
        });
        for (size_t k = 0; k < runs.size(); ++k)
            ASSERT_EQ(runs[k].load(), 1) << "item " << k << ", " << c.outer << " x " << c.inner << " threads";
    }
}

// Runs started from inside others, or beside them, keep the threads at work within those
// asked for: an item's own run gets only the threads its siblings leave (here none), where
// each had taken three helpers of its own (16 threads at once on four processors).
TEST(ParallelFor, RunsInsideOthersStayWithinTheThreadsAsked) {
    struct Case {
        int outer, inner, most;
    } cases[] = {{4, 4, 4}, {2, 4, 4}, {1, 4, 4}, {3, 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outer) + " x " + std::to_string(c.inner) + " threads");
        std::atomic<int> inside{0}, most{0};
        std::vector<std::atomic<int>> runs(8 * 40);
        ParallelFor(8, c.outer, [&](uint64_t i) {
            ParallelFor(40, c.inner, [&](uint64_t j) {
                int now = ++inside;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                --inside;
                ++runs[i * 40 + j];
            });
        });
        for (size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << "item " << k;
        EXPECT_LE(most.load(), c.most);
        EXPECT_GE(most.load(), std::min(c.outer, 2));
    }
}

// A run that found too few threads free takes them as they come free while it lasts: beside
// a short piece of work, a long run of four threads has four at work once the short one is
// done, not the three it started with.
TEST(ParallelFor, ARunShortOfThreadsTakesThoseThatComeFree) {
    std::atomic<bool> shortDone{false};
    std::atomic<int> inside{0}, mostAfter{0};
    std::atomic<int> runs{0};
    BesideEachOther(
        [&] {
            ParallelFor(600, 4, [&](uint64_t) {
                const int now = ++inside;
                if (shortDone.load())
                    for (int seen = mostAfter.load(); now > seen && !mostAfter.compare_exchange_weak(seen, now);) {
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --inside;
                ++runs;
            });
        },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shortDone = true;
        },
        true);
    EXPECT_EQ(runs.load(), 600);
    EXPECT_EQ(mostAfter.load(), 4);
}

// A child made by fork has none of its parent's threads: its own calls still run every
// item rather than wait for helpers that are not there.
TEST(ParallelFor, WorksInAChildMadeByFork) {
    ParallelFor(16, 4, [](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_GT(PooledThreads(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a hang fails the test rather than the run
        std::atomic<int> runs{0};
        ParallelFor(100, 4, [&](uint64_t) { ++runs; });
        _exit(runs == 100 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ParallelFor, WorkerThreadsIsAtLeastOneAndAtMostEight) {
    EXPECT_GE(WorkerThreads(), 1);
    EXPECT_LE(WorkerThreads(), 8);
}

// A forced answer holds whatever the load, within 1 to 8; 0 gives the load's answer back.
TEST(ParallelFor, ForcedWorkerThreadsHoldUntilReleased) {
    for (const auto& [forced, answer] : {std::pair{1, 1}, {4, 4}, {8, 8}, {64, 8}}) {
        ForceWorkerThreads(forced);
        EXPECT_EQ(WorkerThreads(), answer) << forced;
    }
    ForceWorkerThreads(0);
    EXPECT_GE(WorkerThreads(), 1);
    EXPECT_LE(WorkerThreads(), AllowedProcessors());
}

// Together, each of the two runs while the other does (each waits to see the other start),
// the first on the calling thread; apart, the second starts after the first has ended.
// Either way the first's exception is the one passed on, and both have run.
TEST(ParallelFor, BesideEachOtherRunsBothAndPassesTheFirstsExceptionOn) {
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "together" : "in turn");
        std::atomic<int> started{0};
        std::atomic<bool> firstDone{false}, sawOther[2] = {false, false}, secondAfterFirst{false};
        std::thread::id ran[2];
        const auto waitForOther = [&](int self) {
            ran[self] = std::this_thread::get_id();
            ++started;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (together && started.load() < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            sawOther[self] = started.load() == 2;
        };
        BesideEachOther(
            [&] {
                waitForOther(0);
                firstDone = true;
            },
            [&] {
                secondAfterFirst = firstDone.load();
                waitForOther(1);
            },
            together);
        EXPECT_EQ(started.load(), 2);
        EXPECT_EQ(sawOther[0].load(), together);
        EXPECT_TRUE(sawOther[1].load());
        EXPECT_EQ(secondAfterFirst.load(), !together);
        EXPECT_EQ(ran[0], std::this_thread::get_id());
        EXPECT_EQ(ran[1] == std::this_thread::get_id(), !together);

        for (const std::pair<bool, bool>& throws : {std::pair{true, true}, {true, false}, {false, true}}) {
            const bool firstThrows = throws.first, secondThrows = throws.second;
            std::string caught;
            bool secondRan = false;
            try {
                BesideEachOther(
                    [&] {
                        if (firstThrows) throw std::runtime_error("first");
                    },
                    [&] {
                        secondRan = true;
                        if (secondThrows) throw std::runtime_error("second");
                    },
                    together);
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
            EXPECT_EQ(caught, firstThrows ? "first" : "second");
            // In turn, a first that throws leaves the second unrun, as plain calls would.
            EXPECT_EQ(secondRan, together || !firstThrows);
        }
    }
}

// Threads only for the processors other work leaves free; never none.
TEST(ParallelFor, FreeProcessorsLeavesOutTheBusyOnes) {
    struct Case {
        int allowed, inSet;
        double others;
        int expected;
    } cases[] = {
        {8, 8, 0, 8},     // a quiet machine: all of them
        {8, 8, 3, 5},     // three others running
        {8, 8, 30, 1},    // a loaded set: the calling thread alone
        {1, 8, 0, 1},     // pinned to one processor
        {4, 4, 0.4, 4},   // a little other work rounds away
        {4, 4, 1.6, 2},   // most of two processors taken
        {8, 15, 7, 8},    // a set larger than the threads: busy ones beyond them cost nothing
        {8, 15, 9, 6},
        {8, 8, -1, 8},    // an unreadable load is no load
        {8, 8, std::nan(""), 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreeProcessors(c.allowed, c.inSet, c.others), c.expected)
            << c.allowed << " allowed of " << c.inSet << ", " << c.others << " busy";
}

// Only the processors of the process's own set count: a busy processor outside it leaves
// the set's free.
TEST(ParallelFor, SetTicksCountOnlyTheSetsProcessors) {
    const char* stat =
        "cpu  900 0 90 900 0 0 0 0 0 0\n"
        "cpu0 100 0 0 0 0 0 0 0 0 0\n"
        "cpu1 0 0 0 100 0 0 0 0 0 0\n"
        "cpu2 50 1 2 40 3 1 1 2 0 0\n"
        "cpu3 100 0 0 0 0 0 0 0 0 0\n"
        "intr 12345 0 0\n"
        "cpu10 7 0 0 93 0 0 0 0 0 0\n";
    struct Case {
        std::vector<int> set;
        double busy, total;
        int processors;
    } cases[] = {
        {{1}, 0, 100, 1},
        {{0, 3}, 200, 200, 2},
        {{2}, 57, 100, 1},  // user, nice, system, irq, softirq and steal busy; idle and iowait not
        {{1, 10}, 7, 200, 2},
        {{5}, 0, 0, 0},  // a processor without a line
    };
    for (const Case& c : cases) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : c.set) CPU_SET(cpu, &set);
        const SetTicks t = SetTicksOf(stat, set);
        SCOPED_TRACE(testing::PrintToString(c.set));
        EXPECT_EQ(t.busy, c.busy);
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.processors, c.processors);
    }
    // Over an interval: the set's busy ticks, less this process's own time, per processor.
    const SetTicks before{100, 400, 2}, after{250, 600, 2};
    const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
    EXPECT_DOUBLE_EQ(OthersBusy(before, after, 0), 1.5);
    EXPECT_DOUBLE_EQ(OthersBusy(before, after, 50 * tick), 1.0);
    EXPECT_DOUBLE_EQ(OthersBusy(before, after, 500 * tick), 0.0);
    EXPECT_EQ(OthersBusy(before, SetTicks{250, 600, 3}, 0), 0.0);  // not the same processors
}

// A real busy process on a processor of the set shows as load there, read from /proc/stat.
TEST(ParallelFor, OthersBusyCountsAnotherProcessOnTheSet) {
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &mine)) ++cpu;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        alarm(10);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const auto read = [&] {
        std::ifstream in("/proc/stat");
        std::stringstream text;
        text << in.rdbuf();
        return SetTicksOf(text.str().c_str(), one);
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const SetTicks before = read();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const SetTicks after = read();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The child shares the processor with whatever else runs there, all of it others' work.
    EXPECT_GT(OthersBusy(before, after, 0), 0.6);
    EXPECT_EQ(FreeProcessors(2, 1, OthersBusy(before, after, 0)), 1);
}
