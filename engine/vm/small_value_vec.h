#pragma once
// SmallValueVec: the field store of instances. Up to four values live inline
// in the object, so typical instances need no second allocation. The three
// leading members are read directly by native code, so their order and
// types are fixed: data, size, capacity, then the inline room.

#include <cstddef>
#include <cstdint>

#include "vm/value.h"

class SmallValueVec {
public:
    static constexpr uint64_t kInlineCapacity = 4;

    Value* data;
    uint64_t size;
    uint64_t capacity;
    Value inline_values[kInlineCapacity];

    SmallValueVec() noexcept : data(inline_values), size(0), capacity(kInlineCapacity) {}
    SmallValueVec(const SmallValueVec& other);
    SmallValueVec(SmallValueVec&& other) noexcept;
    SmallValueVec& operator=(const SmallValueVec& other);
    SmallValueVec& operator=(SmallValueVec&& other) noexcept;
    ~SmallValueVec() { release_heap(); }

    // Sets the size to count; new slots get fill. Growth doubles the
    // capacity until it reaches count; shrinking keeps the capacity.
    // Throws std::bad_array_new_length when the byte size would overflow.
    void resize(uint64_t count, Value fill);
    void push_back(Value v) {
        if (size == capacity) grow_to(size + 1);
        data[size++] = v;
    }
    void clear() noexcept { size = 0; }
    bool is_inline() const noexcept { return data == inline_values; }

    Value& operator[](uint64_t i) noexcept { return data[i]; }
    const Value& operator[](uint64_t i) const noexcept { return data[i]; }
    Value* begin() noexcept { return data; }
    Value* end() noexcept { return data + size; }
    const Value* begin() const noexcept { return data; }
    const Value* end() const noexcept { return data + size; }

private:
    void grow_to(uint64_t count);
    void release_heap() noexcept;
    void copy_from(const SmallValueVec& other);
    void steal_from(SmallValueVec& other) noexcept;
};
