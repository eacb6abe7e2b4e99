/*
 * Checks when the two caches hand their pending items to the flush handler, and what state a flush
 * leaves behind. The integer cache tests install a handler that copies each batch, then drive the
 * cache to its size limit, past its interval, or through a forced flush. The interval tests really
 * sleep, so the order of sleeping, installing the handler and adding decides the outcome. The
 * pointer cache test covers items that pair a list entry with a working copy, and the handler
 * writing results back into the list.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "projectmanager/entries/uWulCaches.h"
#include "projectmanager/entries/uWulEntries.h"

using namespace wul;
using namespace std::chrono_literals;

namespace {

// Well past the 500 ms interval, so a loaded machine cannot make the wait look short.
void WaitPastInterval() { std::this_thread::sleep_for(650ms); }

// Copies the items out during the callback, because the cache is empty once the flush is over. The
// tests wrap it in a lambda that captures by reference, so the batches land in the test's own
// object and not in a copy.
struct Recorder {
    std::vector<std::vector<int32_t>> batches;
    void operator()(TWulIntegerCache& cache) {
        std::vector<int32_t> batch;
        auto e = cache.GetEnumerator();
        while (e.MoveNext()) batch.push_back(e.Current());
        batches.push_back(batch);
    }
};

}  // namespace

TEST(IntegerCache, FlushesWhenFull) {
    TWulIntegerCache cache(100, 500);
    Recorder recorder;
    cache.SetOnFlush([&](TWulIntegerCache& c) { recorder(c); });
    // 99 items are one short of the limit of 100. They take the indexes 0 to 98, so Items(99)
    // throws although the limit would allow that slot.
    for (int i = 0; i < 99; ++i) cache.Add(i);
    EXPECT_TRUE(recorder.batches.empty());
    EXPECT_EQ(cache.Count(), 99);
    EXPECT_EQ(cache.Items(98), 98);
    EXPECT_THROW(cache.Items(99), std::out_of_range);
    // The item that fills the cache belongs to the batch, and the flush has finished by the time
    // Add returns.
    cache.Add(99);
    ASSERT_EQ(recorder.batches.size(), 1u);
    ASSERT_EQ(recorder.batches[0].size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(recorder.batches[0][static_cast<size_t>(i)], i);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(IntegerCache, FlushesWhenAnItemArrivesAfterTheInterval) {
    TWulIntegerCache cache(100, 500);
    Recorder recorder;
    cache.SetOnFlush([&](TWulIntegerCache& c) { recorder(c); });
    cache.Add(1);
    cache.Add(2);
    EXPECT_TRUE(recorder.batches.empty());
    WaitPastInterval();
    EXPECT_TRUE(recorder.batches.empty());  // time alone flushes nothing
    // The late item is stored before the flush, so the batch is 1, 2, 3 and nothing stays behind.
    cache.Add(3);
    ASSERT_EQ(recorder.batches.size(), 1u);
    EXPECT_EQ(recorder.batches[0], (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(cache.Count(), 0);
    // The interval starts again at that flush.
    auto before = cache.LastFlush();
    cache.Add(4);
    EXPECT_EQ(recorder.batches.size(), 1u);
    EXPECT_EQ(cache.LastFlush(), before);
}

TEST(IntegerCache, ForcedFlushOfAnEmptyCacheRestartsTheInterval) {
    TWulIntegerCache cache(100, 500);
    Recorder recorder;
    cache.SetOnFlush([&](TWulIntegerCache& c) { recorder(c); });
    // Sleep first: if the empty flush did not restart the interval, the Add below would come too
    // late and flush at once.
    WaitPastInterval();
    auto before = cache.LastFlush();
    cache.Flush(true);
    EXPECT_TRUE(recorder.batches.empty());
    EXPECT_GT(cache.LastFlush(), before);
    cache.Add(1);  // the interval was restarted: no flush
    EXPECT_TRUE(recorder.batches.empty());
    // Without force, one item within the interval is below both thresholds and stays pending.
    cache.Flush(false);
    EXPECT_TRUE(recorder.batches.empty());
    cache.Flush(true);
    ASSERT_EQ(recorder.batches.size(), 1u);
    EXPECT_EQ(recorder.batches[0], std::vector<int32_t>{1});
}

TEST(IntegerCache, SettingTheHandlerRestartsTheInterval) {
    TWulIntegerCache cache(100, 500);
    // The handler is installed after the wait. Counted from construction, 650 ms would exceed the
    // 500 ms interval and Add(1) would flush.
    WaitPastInterval();
    Recorder recorder;
    cache.SetOnFlush([&](TWulIntegerCache& c) { recorder(c); });
    cache.Add(1);
    EXPECT_TRUE(recorder.batches.empty());
}

TEST(IntegerCache, RaisingHandlerLeavesTheCacheEmpty) {
    TWulIntegerCache cache(3, 500);
    int calls = 0;
    cache.SetOnFlush([&](TWulIntegerCache&) {
        ++calls;
        throw std::runtime_error("database locked");
    });
    cache.Add(1);
    cache.Add(2);
    auto before = cache.LastFlush();
    try {
        cache.Add(3);
        ADD_FAILURE() << "the handler's error did not reach the adder";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "database locked");
    }
    // The failed batch is dropped and not offered again: one call, no items left. The interval
    // check allows equal times, as the clock may not have advanced.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_GE(cache.LastFlush(), before);
    cache.Add(4);
    EXPECT_EQ(cache.Count(), 1);
}

TEST(PointerCache, KeepsWorkingCopiesOfListEntries) {
    TWulEntryFitsFileSearchList list;
    for (int i = 0; i < 5; ++i) list.Add({0, "/raw/" + std::to_string(i) + ".fits", 0, ""});
    TWulPointerCache<TWulEntryFitsFileSearch> cache(4, 500);
    std::vector<std::vector<std::string>> batches;
    cache.SetOnFlush([&](TWulPointerCache<TWulEntryFitsFileSearch>& c) {
        std::vector<std::string> batch;
        auto e = c.GetEnumerator();
        while (e.MoveNext()) {
            auto* item = e.Current();
            // Ptr leads to the entry in the list, Data is the cache's own copy, so this Id shows
            // up in the list.
            item->Ptr->Id = 100;  // what a flush does: store, then write the result back
            batch.push_back(item->Data.OriginFileName);
        }
        batches.push_back(batch);
    });
    cache.Add(list.ItemPtr(0));
    cache.Add(list.ItemPtr(1));
    EXPECT_FALSE(cache.HasChanges());
    cache.Items(1)->Data.Status = 1;
    EXPECT_TRUE(cache.HasChanges());
    // Putting the old value back clears the change, so the answer depends on comparing contents,
    // not on a flag set by writing.
    cache.Items(1)->Data.Status = 0;
    EXPECT_FALSE(cache.HasChanges());
    list.ItemPtr(0)->Report = "changed in the list";
    EXPECT_TRUE(cache.HasChanges());
    // The list may grow while items are pending: stored entries do not move.
    for (int i = 5; i < 200; ++i) list.Add({0, "/raw/" + std::to_string(i) + ".fits", 0, ""});
    cache.Add(list.ItemPtr(2));
    cache.Add(list.ItemPtr(3));
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0], (std::vector<std::string>{"/raw/0.fits", "/raw/1.fits", "/raw/2.fits", "/raw/3.fits"}));
    // The pointers were taken when the list had 5 entries and are used after it grew to 200. Entry
    // 4 was never cached and keeps its Id of 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Get(i).Id, 100);
    EXPECT_EQ(list.Get(4).Id, 0);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.HasChanges());
}
