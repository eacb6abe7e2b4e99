#include "vastrel/core/Parallel.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace vastrelMath {

namespace {

// More than the processors shared out by one call (WorkerThreads is at most 8): calls made
// at once from several threads, or from inside an item, find threads too until the bound;
// beyond it their callers do the items themselves.
constexpr int kMostPooled = 32;

struct Pooled {
    std::condition_variable wake;
    HelperRun* job = nullptr;
};

struct Pool {
    std::mutex lock;
    std::vector<Pooled*> idle;
    std::vector<HelperRun*> open;  // runs still short of helpers
    int threads = 0;
    int active = 0;  // threads at work on a run, callers included
    pid_t owner = getpid();
};

Pool* current = nullptr;
std::mutex currentLock;

// Whether this thread is already counted among the pool's active ones.
thread_local bool atWork = false;

Pool& ThePool() {
    const std::lock_guard<std::mutex> guard(currentLock);
    // A child made by fork has none of its parent's threads: it starts a pool of its own
    // (the parent's is left as it is; its lock may be held by a thread that is not there).
    if (current == nullptr || current->owner != getpid()) current = new Pool;
    return *current;
}

void Close(Pool& pool, HelperRun& job) {
    const auto at = std::find(pool.open.begin(), pool.open.end(), &job);
    if (at != pool.open.end()) pool.open.erase(at);
}

// A run still short of helpers that one more thread at work may join (under the pool's lock).
HelperRun* ShortRun(Pool& pool) {
    for (HelperRun* run : pool.open)
        if (run->missing > 0 && pool.active < run->threads) return run;
    return nullptr;
}

void Join(Pool& pool, HelperRun& job) {
    if (--job.missing == 0) Close(pool, job);
    {
        const std::lock_guard<std::mutex> counting(job.lock);
        ++job.pending;
    }
    ++pool.active;
}

void Serve(Pool& pool, Pooled& self) {
    atWork = true;
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        self.wake.wait(guard, [&] { return self.job != nullptr; });
        HelperRun* job = self.job;
        self.job = nullptr;
        guard.unlock();
        job->run(job->arg);
        guard.lock();
        --pool.active;
        // On to a run that found too few threads free, else back among the idle before the
        // caller can return, so that its next call finds this thread rather than starting
        // another. The next run is joined before this one is left: where it is the same,
        // its count of threads never falls to none between.
        if (HelperRun* next = ShortRun(pool)) {
            Join(pool, *next);
            self.job = next;
        } else {
            pool.idle.push_back(&self);
        }
        {
            // The caller's run lives on its stack: nothing of it is touched after this.
            const std::lock_guard<std::mutex> done(job->lock);
            if (--job->pending == 0) job->finished.notify_all();
        }
    }
}

// The processors this process may run on, as it started.
const cpu_set_t& AllowedSet() {
    static const cpu_set_t set = [] {
        cpu_set_t s;
        CPU_ZERO(&s);
        if (sched_getaffinity(0, sizeof s, &s) != 0) CPU_ZERO(&s);
        return s;
    }();
    return set;
}

// One reading of the set's ticks and of this process's CPU time.
struct Reading {
    std::chrono::steady_clock::time_point at;
    SetTicks ticks;
    double ownSeconds = 0;
    bool ok = false;
};

Reading Read() {
    Reading r;
    r.at = std::chrono::steady_clock::now();
    timespec own{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) == 0) r.ownSeconds = double(own.tv_sec) + 1e-9 * double(own.tv_nsec);
    // Large enough for /proc/stat of a few hundred processors; what is cut off only hides
    // the processors past it.
    std::vector<char> text(1 << 16);
    if (std::FILE* f = std::fopen("/proc/stat", "r")) {
        const size_t n = std::fread(text.data(), 1, text.size() - 1, f);
        std::fclose(f);
        text[n] = '\0';
        r.ticks = SetTicksOf(text.data(), AllowedSet());
        r.ok = r.ticks.processors > 0;
    }
    return r;
}

// A reading taken as the process starts, so that its first call already has an interval
// to judge the load by (the frame's reading comes before any shared work).
struct Load {
    std::mutex lock;
    Reading last = Read();
    int answer = 0;
};
Load startLoad;

}  // namespace

SetTicks SetTicksOf(const char* procStat, const cpu_set_t& set) {
    SetTicks t;
    for (const char* line = procStat; line && *line;) {
        const char* end = std::strchr(line, '\n');
        int cpu = -1, used = 0;
        // "cpuN user nice system idle iowait irq softirq steal ..."; the machine's sum
        // ("cpu  ...") has no number and is skipped.
        if (std::strncmp(line, "cpu", 3) == 0 && std::sscanf(line, "cpu%d%n", &cpu, &used) == 1 && cpu >= 0 &&
            cpu < CPU_SETSIZE && CPU_ISSET(cpu, &set)) {
            double f[8] = {};
            const char* p = line + used;
            int k = 0;
            for (; k < 8; ++k) {
                char* next = nullptr;
                f[k] = std::strtod(p, &next);
                if (next == p) break;
                p = next;
            }
            if (k >= 4) {
                const double busy = f[0] + f[1] + f[2] + f[5] + f[6] + f[7];
                t.busy += busy;
                t.total += busy + f[3] + f[4];
                ++t.processors;
            }
        }
        line = end ? end + 1 : nullptr;
    }
    return t;
}

int FreeProcessors(int allowed, int inSet, double othersBusy) {
    if (allowed <= 1) return 1;
    if (!(othersBusy > 0)) othersBusy = 0;
    const double free = double(std::max(inSet, allowed)) - othersBusy;
    return std::clamp(int(std::floor(free + 0.5)), 1, allowed);
}

double OthersBusy(const SetTicks& before, const SetTicks& after, double ownSeconds) {
    if (after.processors <= 0 || after.processors != before.processors) return 0;
    const double elapsed = (after.total - before.total) / after.processors;  // ticks of each processor
    if (!(elapsed > 0)) return 0;
    const double own = ownSeconds * double(sysconf(_SC_CLK_TCK));
    return std::max(after.busy - before.busy - own, 0.0) / elapsed;
}

namespace {

std::atomic<int> forcedThreads{0};

}  // namespace

void ForceWorkerThreads(int threads) { forcedThreads = threads > 0 ? std::clamp(threads, 1, 8) : 0; }

int WorkerThreads() {
    if (const int forced = forcedThreads.load()) return forced;
    const int allowed = AllowedProcessors();
    if (allowed <= 1) return 1;
    using namespace std::chrono_literals;
    const std::lock_guard<std::mutex> guard(startLoad.lock);
    Reading& last = startLoad.last;
    auto now = std::chrono::steady_clock::now();
    if (startLoad.answer > 0 && now - last.at < 100ms) return startLoad.answer;
    // The ticks are a hundredth of a second: an interval much shorter says little.
    if (now - last.at < 20ms) std::this_thread::sleep_for(20ms - (now - last.at));
    const Reading r = Read();
    if (!r.ok || !last.ok) {
        // Without /proc/stat the load is unknown: all the allowed processors.
        startLoad.answer = allowed;
    } else {
        startLoad.answer = FreeProcessors(allowed, r.ticks.processors, OthersBusy(last.ticks, r.ticks, r.ownSeconds - last.ownSeconds));
    }
    last = r;
    return startLoad.answer;
}

namespace {

// Hands the run to up to `wanted` threads of the pool, as many as job.threads leaves room
// for: idle ones, then new ones up to the pool's bound; those it could not have stay
// wanted while the run is open. Under the pool's lock.
void Lend(Pool& pool, HelperRun& job, int wanted) {
    const int room = std::clamp(job.threads - pool.active, 0, wanted);
    int lent = 0;
    {
        const std::lock_guard<std::mutex> counting(job.lock);
        job.pending += room;
    }
    for (; lent < room && !pool.idle.empty(); ++lent) {
        Pooled* p = pool.idle.back();
        pool.idle.pop_back();
        p->job = &job;
        p->wake.notify_one();
    }
    for (; lent < room && pool.threads < kMostPooled; ++lent) {
        // Short of memory or of threads, the caller does the items the pool cannot.
        Pooled* p = nullptr;
        try {
            p = new Pooled;
            p->job = &job;
            std::thread([&pool, p] { Serve(pool, *p); }).detach();
        } catch (const std::exception&) {
            delete p;
            break;
        }
        ++pool.threads;
    }
    {
        const std::lock_guard<std::mutex> counting(job.lock);
        job.pending -= room - lent;
    }
    pool.active += lent;
    job.missing = wanted - lent;
    if (job.missing > 0) pool.open.push_back(&job);
}

// Idle threads for the runs short of helpers, as far as the threads at work leave room.
// Under the pool's lock.
void WakeForShortRuns(Pool& pool) {
    while (!pool.idle.empty()) {
        HelperRun* run = ShortRun(pool);
        if (!run) return;
        Join(pool, *run);
        Pooled* p = pool.idle.back();
        pool.idle.pop_back();
        p->job = run;
        p->wake.notify_one();
    }
}

}  // namespace

void ShareRun(HelperRun& job, int helpers) {
    Pool& pool = ThePool();
    const bool counted = !atWork;
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        if (counted) ++pool.active;
        if (helpers > 0) Lend(pool, job, helpers);
    }
    atWork = true;
    std::exception_ptr error;
    try {
        job.run(job.arg);
    } catch (...) {
        error = std::current_exception();
    }
    atWork = !counted;
    {
        // No thread joins it once the caller's part is done: its items are all taken.
        const std::lock_guard<std::mutex> guard(pool.lock);
        Close(pool, job);
        job.missing = 0;
        if (counted) --pool.active;
        WakeForShortRuns(pool);
    }
    {
        std::unique_lock<std::mutex> guard(job.lock);
        job.finished.wait(guard, [&] { return job.pending == 0; });
    }
    if (error) std::rethrow_exception(error);
}

int PooledThreads() {
    Pool& pool = ThePool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    return pool.threads;
}

}  // namespace vastrelMath
