/*
 * Checks that lockers built for one name contend across threads, that the holding thread can enter
 * again, and that the collection lists a name as long as a locker for it lives. The first test
 * steps two threads through promises, so its checks do not depend on timing. The second leaves a
 * plain counter to the lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "projectmanager/sysutils/uWulSysUtils.h"

using namespace wul;

namespace {

const std::string Project7 = "{80DAF1B0-2CDD-446E-AB26-D2D8CE8CFFDF-7}";

}  // namespace

TEST(Lockers, ProjectLocksAreSharedByName) {
    auto& collection = TWulLocker::TCollection::Instance();
    ASSERT_FALSE(collection.Contains(Project7));

    std::promise<void> held, tried, released;
    std::atomic<bool> reentered{false};
    auto first = std::make_unique<TWulProjectLocker>(7);
    EXPECT_EQ(first->Name(), Project7);
    EXPECT_EQ(first->ProjectId(), 7);

    std::thread holder([&] {
        first->Enter();
        // The holder may enter again.
        reentered = first->TryEnter();
        // Entries are counted: this Leave undoes the inner one and the lock must stay held, or the
        // TryEnter of second would succeed.
        if (reentered) first->Leave();
        held.set_value();
        tried.get_future().wait();
        first->Leave();
        released.set_value();
    });

    held.get_future().wait();
    EXPECT_TRUE(reentered);
    auto second = std::make_unique<TWulProjectLocker>(7);
    EXPECT_FALSE(second->TryEnter());
    TWulProjectLocker other(8);  // another project is not held up
    EXPECT_TRUE(other.TryEnter());
    other.Leave();
    tried.set_value();
    released.get_future().wait();
    holder.join();
    EXPECT_TRUE(second->TryEnter());
    second->Leave();

    EXPECT_TRUE(collection.Contains(Project7));
    // The entry must outlive first, because second still uses the name.
    first.reset();
    EXPECT_TRUE(collection.Contains(Project7));
    second.reset();
    EXPECT_FALSE(collection.Contains(Project7));
}

TEST(Lockers, ManyThreadsSerialiseOnOneName) {
    const int threads = 8, rounds = 2000;
    int counter = 0;  // guarded by the lock alone
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // Each thread has its own locker object, so exclusion can come from the shared name
            // alone: 8 threads of 2000 rounds must give 16000.
            TWulLocker locker("test-counter");
            for (int i = 0; i < rounds; ++i) {
                std::lock_guard<TWulLocker> guard(locker);
                counter = counter + 1;
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(counter, threads * rounds);
    EXPECT_FALSE(TWulLocker::TCollection::Instance().Contains("test-counter"));
}
