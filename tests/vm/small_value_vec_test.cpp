/*
 * Checks a growable array of Value that holds up to four elements inside the object and goes to
 * the heap beyond that. The tests fill it through push_back and resize, then read size, capacity
 * and data directly to see where the elements live. Shrinking keeps both capacity and old slots,
 * and copies and moves must leave each object with storage of its own.
 */
#include "vm/small_value_vec.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <utility>

namespace {

Value num(double d) { return Value::number(d); }

TEST(SmallValueVecTest, StartsInline) {
    SmallValueVec v;
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(v.capacity, 4u);
    EXPECT_EQ(v.data, v.inline_values);
}

TEST(SmallValueVecTest, ResizeGrowthTable) {
    struct Case {
        uint64_t from, to, capacity;
    };
    // Capacities are powers of two starting at 4: 5 elements need 8, 9 need 16, 100 need 128. In
    // the row 100 to 2, the 128 is left over from the first resize.
    const Case cases[] = {
        {0, 4, 4}, {4, 5, 8}, {8, 100, 128}, {0, 9, 16}, {3, 1, 4}, {100, 2, 128}, {0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        SmallValueVec v;
        v.resize(c.from, num(1));
        const uint64_t before = v.capacity;
        v.resize(c.to, num(2));
        EXPECT_EQ(v.size, c.to);
        EXPECT_EQ(v.capacity, std::max(before, c.capacity));
        EXPECT_EQ(v.is_inline(), v.capacity == 4);
        for (uint64_t i = 0; i < c.to; ++i) EXPECT_EQ(v[i].as_num(), i < c.from ? 1.0 : 2.0) << i;
    }
}

TEST(SmallValueVecTest, ShrinkKeepsSlotsAndRegrowFills) {
    SmallValueVec v;
    for (int i = 0; i < 10; ++i) v.push_back(num(i));
    EXPECT_EQ(v.capacity, 16u);
    v.resize(3, Value::nil());
    EXPECT_EQ(v.size, 3u);
    EXPECT_EQ(v.capacity, 16u);
    EXPECT_EQ(v.data[5].as_num(), 5.0);  // nothing cleared
    // Slots 3 to 5 still hold 3, 4 and 5 from the pushes, so growing has to write the fill over
    // them. Slot 2 is below the old size and keeps its value.
    v.resize(6, num(-1));
    EXPECT_EQ(v[2].as_num(), 2.0);
    EXPECT_EQ(v[3].as_num(), -1.0);
    EXPECT_EQ(v[5].as_num(), -1.0);
}

TEST(SmallValueVecTest, CopyAndMoveKeepOwnershipStraight) {
    for (int n : {2, 9}) {  // inline and heap storage
        SCOPED_TRACE(n);
        SmallValueVec a;
        for (int i = 0; i < n; ++i) a.push_back(num(i));
        SmallValueVec copy(a);
        copy[0] = num(100);
        EXPECT_EQ(a[0].as_num(), 0.0);
        EXPECT_EQ(copy.size, a.size);
        // With n = 2 a plain copy of the data pointer would leave copy reading the inline slots of
        // a.
        EXPECT_NE(copy.data, a.data);

        SmallValueVec moved(std::move(copy));
        EXPECT_EQ(moved.size, static_cast<uint64_t>(n));
        EXPECT_EQ(moved[0].as_num(), 100.0);
        EXPECT_EQ(copy.size, 0u);
        EXPECT_TRUE(copy.is_inline());
        EXPECT_EQ(moved.is_inline(), n <= 4);

        SmallValueVec assigned;
        assigned.push_back(num(7));
        assigned = a;
        EXPECT_EQ(assigned.size, a.size);
        EXPECT_EQ(assigned[n - 1].as_num(), n - 1.0);
        assigned = std::move(moved);
        EXPECT_EQ(assigned[0].as_num(), 100.0);
        SmallValueVec& same = assigned;  // through a reference, as real code meets it
        assigned = same;                 // self-assignment is harmless
        EXPECT_EQ(assigned.size, static_cast<uint64_t>(n));
    }
}

TEST(SmallValueVecTest, OverflowingCapacityIsRefused) {
    SmallValueVec v;
    v.push_back(num(1));
    EXPECT_THROW(v.resize(std::numeric_limits<uint64_t>::max(), Value::nil()), std::bad_array_new_length);
    // This is 2^61 elements; at 8 bytes each the byte count is 2^64, which wraps to 0 in 64 bits.
    EXPECT_THROW(v.resize(std::numeric_limits<uint64_t>::max() / 8 + 1, Value::nil()), std::bad_array_new_length);
    // A refused resize must leave the old contents usable.
    EXPECT_EQ(v.size, 1u);
    EXPECT_EQ(v[0].as_num(), 1.0);
}

}  // namespace
