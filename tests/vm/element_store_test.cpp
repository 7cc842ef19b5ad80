// Element stores: every request gets a block of the smallest class that
// holds it, freed blocks are reused before any fresh memory, and the blocks
// a thread frees outlive the thread.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "vm/element_store.h"

namespace {

using namespace element_store;

TEST(ElementStoreTest, EachSizeGetsTheSmallestClassThatHoldsIt) {
    for (std::size_t bytes = 1; bytes <= kMaxSmallBytes; ++bytes) {
        const unsigned c = class_of(bytes);
        // Checked with ASSERT because c indexes kClassBytes on the next lines.
        ASSERT_LT(c, kClassCount);
        EXPECT_GE(kClassBytes[c], bytes) << bytes;
        // Class 0 has no smaller neighbour. For the others, the class below must be too small, or
        // the choice wasn't the smallest.
        if (c > 0) {
            EXPECT_LT(kClassBytes[c - 1], bytes) << bytes;
        }
    }
    // At most a quarter wasted past the exact sizes of the first classes.
    for (unsigned c = 8; c < kClassCount; ++c)
        EXPECT_LE(kClassBytes[c] * 4, kClassBytes[c - 1] * 5) << kClassBytes[c];
}

TEST(ElementStoreTest, FreedBlocksAreReusedBeforeFreshMemory) {
    for (std::size_t bytes : {8u, 24u, 72u, 200u, 1000u, 2048u}) {
        const unsigned c = class_of(bytes);
        std::vector<void*> blocks;
        for (int i = 0; i < 64; ++i) {
            void* p = allocate(bytes);
            std::memset(p, 0xab, bytes);  // the whole request is usable
            blocks.push_back(p);
        }
        // A set drops duplicates, so equal sizes mean no block was handed out twice while still in
        // use.
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
        // Measured after the allocations, because the list may still hold other blocks of this
        // class; only the growth by 64 is checked.
        const std::size_t free_before = free_blocks_on_this_thread(c);
        for (void* p : blocks) deallocate(p, bytes);
        EXPECT_EQ(free_blocks_on_this_thread(c), free_before + blocks.size());
        const std::size_t chunks = chunks_taken();
        std::set<void*> again;
        for (std::size_t i = 0; i < blocks.size(); ++i) again.insert(allocate(bytes));
        EXPECT_EQ(chunks_taken(), chunks) << bytes;
        // Getting exactly the same blocks back means the ones just freed are served ahead of any
        // that were on the list before them.
        EXPECT_EQ(again, std::set<void*>(blocks.begin(), blocks.end())) << bytes;
        for (void* p : again) deallocate(p, bytes);
    }
}

TEST(ElementStoreTest, LargeBlocksBypassTheClasses) {
    const std::size_t chunks = chunks_taken();
    std::vector<void*> blocks;
    // Sizes run from one byte past the small limit to 100 past it. Each block is given back with
    // the size it was requested with.
    for (int i = 0; i < 100; ++i) blocks.push_back(allocate(kMaxSmallBytes + 1 + i));
    for (int i = 0; i < 100; ++i) deallocate(blocks[i], kMaxSmallBytes + 1 + i);
    EXPECT_EQ(chunks_taken(), chunks);
}

TEST(ElementStoreTest, BlocksOfAHugePageOrMoreHoldEveryByte) {
    // The exact threshold, one byte over it, and a size that is no whole number of huge pages,
    // where rounding errors would show up at the end of the block.
    for (const std::size_t bytes : {kHugePageBytes, kHugePageBytes + 1, 3 * kHugePageBytes + 4095}) {
        auto* block = static_cast<unsigned char*>(allocate(bytes));
#if defined(__linux__)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u) << bytes;
#endif
        std::memset(block, 0x5a, bytes);
        EXPECT_EQ(block[0], 0x5a) << bytes;
        EXPECT_EQ(block[bytes - 1], 0x5a) << bytes;
        deallocate(block, bytes);
    }
    // An array growing through the threshold keeps its elements.
    ArrayElements elements;
    // Enough values to fill three huge pages, so that push_back has to move the elements from
    // small blocks into huge ones along the way.
    const std::size_t count = 3 * kHugePageBytes / sizeof(Value);
    for (std::size_t i = 0; i < count; ++i) elements.push_back(Value::number(static_cast<double>(i)));
    EXPECT_EQ(elements[0].as_num(), 0.0);
    EXPECT_EQ(elements[count / 2].as_num(), static_cast<double>(count / 2));
    EXPECT_EQ(elements[count - 1].as_num(), static_cast<double>(count - 1));
}

TEST(ElementStoreTest, AThreadsFreedBlocksPassToTheThreadsAfterIt) {
    constexpr std::size_t kBytes = 1536;
    std::set<void*> freed;
    // Joining before the second thread starts makes it sound to use freed and the later results
    // without a lock.
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 10; ++i) blocks.push_back(allocate(kBytes));
        for (void* p : blocks) {
            deallocate(p, kBytes);
            freed.insert(p);
        }
    }).join();
    void* reused = nullptr;
    std::size_t on_list = 0;
    std::thread([&] {
        // Read before allocating, since allocate may itself put blocks on this thread's list.
        on_list = free_blocks_on_this_thread(class_of(kBytes));
        reused = allocate(kBytes);
        deallocate(reused, kBytes);
    }).join();
    // The new thread starts with an empty list, so a block found in freed must have been passed on
    // from the finished thread.
    EXPECT_EQ(on_list, 0u);
    EXPECT_TRUE(freed.count(reused));
}

TEST(ElementStoreTest, ContainersOverTheStoresBehaveAsUsual) {
    ArrayElements values;
    for (int i = 0; i < 1000; ++i) values.push_back(Value::number(i));
    // This leaves 500 to 999, and the -1 put in front makes 501 elements.
    values.erase(values.begin(), values.begin() + 500);
    values.insert(values.begin(), Value::number(-1));
    ASSERT_EQ(values.size(), 501u);
    EXPECT_EQ(values[0].as_num(), -1);
    EXPECT_EQ(values[1].as_num(), 500);
    EXPECT_EQ(values.back().as_num(), 999);
    ArrayElements copy = values;
    // Emptying the source shows that the copy has its own storage: its index 500 must still hold
    // 999, as the -1 shifts the value at index i to 499 + i.
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(copy.size(), 501u);
    EXPECT_EQ(copy[500].as_num(), 999);
}

}  // namespace
