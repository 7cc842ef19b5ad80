// Once shared, the heap lock excludes: threads counting under it lose no
// increment.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "vm/gc.h"

namespace {

TEST(HeapLock, SharedLockExcludesOtherThreads) {
    GCHeapLock lock;
    EXPECT_FALSE(lock.shared());
    lock.share();
    EXPECT_TRUE(lock.shared());
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<GCHeapLock> guard(lock);
                counter = counter + 1;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

}  // namespace
