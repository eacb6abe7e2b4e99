#pragma once
// Write-behind buffers with which the workers collect changes and hand them to a flush
// handler in batches: when the buffer is full, or when an item arrives FlushInterval ms
// or more after the last flush. A cache belongs to the one thread that uses it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wul {

class TWulCustomCache {
public:
    using Clock = std::chrono::steady_clock;

    TWulCustomCache(int32_t capacity, int32_t flushInterval);
    virtual ~TWulCustomCache() = default;
    TWulCustomCache(const TWulCustomCache&) = delete;
    TWulCustomCache& operator=(const TWulCustomCache&) = delete;

    int32_t Capacity() const { return capacity_; }
    int32_t Count() const { return count_; }
    int32_t FlushInterval() const { return flushInterval_; }
    Clock::time_point LastFlush() const { return lastFlush_; }

    // Unless forced, returns at once while the cache is not full and fewer than
    // FlushInterval whole ms passed since the last flush. Otherwise pending items go to
    // the handler; the cache is then empty with a fresh LastFlush, also when the
    // handler raised (its error goes on to the caller).
    void Flush(bool force);

protected:
    // Counts the item just stored and flushes without force.
    void ItemAdded();
    void RestartInterval() { lastFlush_ = Clock::now(); }
    size_t Checked(int32_t index) const {
        if (index < 0 || index >= count_)
            throw std::out_of_range("Cache index (" + std::to_string(index) + ") out of bounds");
        return static_cast<size_t>(index);
    }
    virtual void DoFlush() = 0;

private:
    int32_t capacity_;
    int32_t count_ = 0;
    Clock::time_point lastFlush_;
    int32_t flushInterval_;
};

// Walks the pending items of a cache from the first.
template <typename Cache, typename Item>
class TWulCacheEnumerator {
public:
    explicit TWulCacheEnumerator(Cache& cache) : cache_(&cache) {}
    bool MoveNext() { return ++position_ < cache_->Count(); }
    Item Current() const { return cache_->Items(position_); }

private:
    Cache* cache_;
    int32_t position_ = -1;
};

// Pending 32-bit integers (the workers keep list indexes in it).
class TWulIntegerCache : public TWulCustomCache {
public:
    using TOnFlush = std::function<void(TWulIntegerCache&)>;
    using TEnumerator = TWulCacheEnumerator<const TWulIntegerCache, int32_t>;

    TWulIntegerCache(int32_t capacity, int32_t flushInterval);
    void SetOnFlush(TOnFlush handler);
    void Add(int32_t value);
    int32_t Items(int32_t index) const { return items_[Checked(index)]; }
    TEnumerator GetEnumerator() const { return TEnumerator(*this); }

protected:
    void DoFlush() override;

private:
    TOnFlush onFlush_;
    std::vector<int32_t> items_;
};

// A pending entry of a list: its address there and a working copy of it.
template <typename T>
struct TWulPointerCacheItem {
    T* Ptr = nullptr;
    T Data{};
};

// Pending entries of a list, by address; the owner must not delete or move those
// entries while items are pending.
template <typename T>
class TWulPointerCache : public TWulCustomCache {
public:
    using TItem = TWulPointerCacheItem<T>;
    using TOnFlush = std::function<void(TWulPointerCache&)>;
    using TEnumerator = TWulCacheEnumerator<TWulPointerCache, TItem*>;

    TWulPointerCache(int32_t capacity, int32_t flushInterval) : TWulCustomCache(capacity, flushInterval) {
        items_.reserve(static_cast<size_t>(capacity));
        for (int32_t i = 0; i < capacity; ++i) items_.push_back(std::make_unique<TItem>());
    }

    void SetOnFlush(TOnFlush handler) {
        onFlush_ = std::move(handler);
        RestartInterval();
    }

    void Add(T* entry) {
        TItem& item = *items_[static_cast<size_t>(Count())];
        item.Ptr = entry;
        item.Data = *entry;
        ItemAdded();
    }

    TItem* Items(int32_t index) { return items_[Checked(index)].get(); }

    // True when any pending working copy differs from the entry it was taken from.
    bool HasChanges() const {
        for (int32_t i = 0; i < Count(); ++i) {
            const TItem& item = *items_[static_cast<size_t>(i)];
            if (!(item.Data == *item.Ptr)) return true;
        }
        return false;
    }

    TEnumerator GetEnumerator() { return TEnumerator(*this); }

protected:
    void DoFlush() override {
        if (onFlush_) onFlush_(*this);
    }

private:
    TOnFlush onFlush_;
    std::vector<std::unique_ptr<TItem>> items_;
};

}  // namespace wul
