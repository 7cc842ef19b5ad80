/*
 * Manages a value vector that starts in the object's own slots and moves to a heap store when it
 * outgrows them. Throughout, data equals inline_values exactly when no heap store is owned, and
 * release, growth and moves all branch on that. Capacity must match the owned store, because it
 * supplies the byte size given back on deallocation.
 */
#include "vm/small_value_vec.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "vm/element_store.h"

namespace {

constexpr uint64_t kMaxValues = std::numeric_limits<std::size_t>::max() / sizeof(Value);

// Capacity for count values: the current capacity doubled as often as
// needed (4 when there is none yet).
uint64_t grown_capacity(uint64_t capacity, uint64_t count) {
    // From capacity 4, a request for 9 values doubles to 8, then 16.
    uint64_t cap = capacity ? capacity : SmallValueVec::kInlineCapacity;
    while (cap < count) {
        // Tested before doubling, so the multiplication cannot wrap.
        if (cap > kMaxValues / 2) throw std::bad_array_new_length();
        cap *= 2;
    }
    if (cap > kMaxValues) throw std::bad_array_new_length();
    return cap;
}

// A nil-filled heap store of cap values.
Value* fresh_store(uint64_t cap) {
    auto* fresh = static_cast<Value*>(element_store::allocate(cap * sizeof(Value)));
    std::uninitialized_fill_n(fresh, cap, Value());
    return fresh;
}

void free_store(Value* data, uint64_t cap) noexcept { element_store::deallocate(data, cap * sizeof(Value)); }

}  // namespace

void SmallValueVec::release_heap() noexcept {
    if (data != inline_values) free_store(data, capacity);
    data = inline_values;
    capacity = kInlineCapacity;
}

void SmallValueVec::grow_to(uint64_t count) {
    uint64_t cap = grown_capacity(capacity, count);
    if (cap <= kInlineCapacity && data == inline_values) {
        capacity = kInlineCapacity;
        return;
    }
    Value* fresh = fresh_store(cap);
    std::copy(data, data + size, fresh);
    if (data != inline_values) free_store(data, capacity);
    data = fresh;
    capacity = cap;
}

void SmallValueVec::resize(uint64_t count, Value fill) {
    if (count > capacity) grow_to(count);
    // fill is a copy, so growth cannot invalidate it even if it came from this vector.
    if (count > size) std::fill(data + size, data + count, fill);
    size = count;
}

void SmallValueVec::copy_from(const SmallValueVec& other) {
    if (other.size > capacity) {
        uint64_t cap = grown_capacity(kInlineCapacity, other.size);
        // Allocated before the old store is released, so a throwing allocation leaves this vector
        // unchanged.
        Value* fresh = fresh_store(cap);
        release_heap();
        data = fresh;
        capacity = cap;
    }
    std::copy(other.data, other.data + other.size, data);
    size = other.size;
}

void SmallValueVec::steal_from(SmallValueVec& other) noexcept {
    if (other.data == other.inline_values) {
        // Inline values live inside other and cannot change owner by pointer, so they are copied.
        std::copy(other.inline_values, other.inline_values + other.size, inline_values);
        data = inline_values;
        capacity = kInlineCapacity;
    } else {
        data = other.data;
        capacity = other.capacity;
        other.data = other.inline_values;
        other.capacity = kInlineCapacity;
    }
    size = other.size;
    other.size = 0;
}

SmallValueVec::SmallValueVec(const SmallValueVec& other) : SmallValueVec() { copy_from(other); }

SmallValueVec::SmallValueVec(SmallValueVec&& other) noexcept : SmallValueVec() { steal_from(other); }

SmallValueVec& SmallValueVec::operator=(const SmallValueVec& other) {
    if (this != &other) copy_from(other);
    return *this;
}

SmallValueVec& SmallValueVec::operator=(SmallValueVec&& other) noexcept {
    if (this != &other) {
        // steal_from overwrites data without freeing it, so an owned store must go first.
        release_heap();
        steal_from(other);
    }
    return *this;
}
