#include "vastrel/core/Parallel.h"

#include <time.h>
#include <unistd.h>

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
    int threads = 0;
    pid_t owner = getpid();
};

Pool* current = nullptr;
std::mutex currentLock;

Pool& ThePool() {
    const std::lock_guard<std::mutex> guard(currentLock);
    // A child made by fork has none of its parent's threads: it starts a pool of its own
    // (the parent's is left as it is; its lock may be held by a thread that is not there).
    if (current == nullptr || current->owner != getpid()) current = new Pool;
    return *current;
}

void Serve(Pool& pool, Pooled& self) {
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        self.wake.wait(guard, [&] { return self.job != nullptr; });
        HelperRun* job = self.job;
        self.job = nullptr;
        guard.unlock();
        job->run(job->arg);
        // Back among the idle before the caller can return, so that its next call finds
        // this thread rather than starting another.
        guard.lock();
        pool.idle.push_back(&self);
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

int LendThreads(HelperRun& job, int wanted) {
    if (wanted <= 0) return 0;
    Pool& pool = ThePool();
    int lent = 0;
    const std::lock_guard<std::mutex> guard(pool.lock);
    {
        const std::lock_guard<std::mutex> counting(job.lock);
        job.pending += wanted;
    }
    for (; lent < wanted && !pool.idle.empty(); ++lent) {
        Pooled* p = pool.idle.back();
        pool.idle.pop_back();
        p->job = &job;
        p->wake.notify_one();
    }
    for (; lent < wanted && pool.threads < kMostPooled; ++lent) {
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
    const std::lock_guard<std::mutex> counting(job.lock);
    job.pending -= wanted - lent;
    return lent;
}

void AwaitThreads(HelperRun& job) {
    std::unique_lock<std::mutex> guard(job.lock);
    job.finished.wait(guard, [&] { return job.pending == 0; });
}

int PooledThreads() {
    Pool& pool = ThePool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    return pool.threads;
}

}  // namespace vastrelMath
