/*
 * Collects integers in a buffer of fixed size and hands them to a handler in batches. Add stores a
 * value, ItemAdded counts it and calls Flush, and Flush decides whether the batch is due. No timer
 * runs here: the interval is checked when Flush is called.
 */
#include "projectmanager/entries/uWulCaches.h"

namespace wul {

TWulCustomCache::TWulCustomCache(int32_t capacity, int32_t flushInterval)
    : capacity_(capacity), lastFlush_(Clock::now()), flushInterval_(flushInterval) {
    if (capacity < 1) throw std::invalid_argument("A cache needs room for one item at least");
}

void TWulCustomCache::Flush(bool force) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // An unforced flush goes ahead when the cache is full or the interval has passed.
    if (!force && count_ != capacity_ &&
        duration_cast<milliseconds>(Clock::now() - lastFlush_).count() < flushInterval_)
        return;
    // The cache starts afresh whether or not the handler succeeds.
    struct Restart {
        TWulCustomCache& cache;
        ~Restart() {
            cache.count_ = 0;
            cache.lastFlush_ = Clock::now();
        }
    } restart{*this};
    // An empty cache skips the handler but still restarts its interval.
    if (count_ > 0) DoFlush();
}

void TWulCustomCache::ItemAdded() {
    ++count_;
    Flush(false);
}

TWulIntegerCache::TWulIntegerCache(int32_t capacity, int32_t flushInterval)
    : TWulCustomCache(capacity, flushInterval), items_(static_cast<size_t>(capacity)) {}

void TWulIntegerCache::SetOnFlush(TOnFlush handler) {
    onFlush_ = std::move(handler);
    RestartInterval();
}

void TWulIntegerCache::Add(int32_t value) {
    items_[static_cast<size_t>(Count())] = value;
    ItemAdded();
}

void TWulIntegerCache::DoFlush() {
    if (onFlush_) onFlush_(*this);
}

}  // namespace wul
