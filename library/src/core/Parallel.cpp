#include "vastrel/core/Parallel.h"

#include <unistd.h>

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

}  // namespace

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
