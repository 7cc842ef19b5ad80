#pragma once
// Element stores: the memory behind arrays' elements, dictionaries' entries
// and instances' spilled fields. Scripts make and drop these by the
// thousand, and each one through malloc cost a fifth of an allocation-heavy
// program. Small blocks come from size classes instead (4 per doubling up
// to 2 KiB), carved from 64 KiB chunks and recycled through one free list
// per class. Larger blocks go to operator new.
//
// The lists belong to the thread that frees into them, so the hot path takes
// no lock whatever thread runs; a thread that ends hands its free blocks to
// a shared reserve that the others draw from when theirs run dry. Chunks are
// kept for the life of the process, as the object pools are.
//
// Every byte taken and given back is counted as collection pressure
// (vm/string_bytes.h): a big array is one object, but its elements are
// memory the collector must pace by.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "vm/allocation_cap.h"
#include "vm/string_bytes.h"
#include "vm/value.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZEVO_ELEMENT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZEVO_ELEMENT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZEVO_ELEMENT_POISON(p, n) ((void)(p), (void)(n))
#define ZEVO_ELEMENT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace element_store {

inline constexpr std::size_t kGranule = 8;
inline constexpr std::size_t kMaxSmallBytes = 2048;
inline constexpr std::size_t kChunkBytes = 65536;
inline constexpr std::size_t kClassCount = 28;

// Block size of each class: 8..64 in steps of 8, then four per doubling.
inline constexpr std::uint16_t kClassBytes[kClassCount] = {8,   16,  24,  32,  40,   48,   56,   64,   80,  96,
                                                           112, 128, 160, 192, 224,  256,  320,  384,  448, 512,
                                                           640, 768, 896, 1024, 1280, 1536, 1792, 2048};

struct ClassTable {
    std::uint8_t of_granules[kMaxSmallBytes / kGranule + 1];
};

constexpr ClassTable make_class_table() {
    ClassTable t{};
    std::size_t c = 0;
    for (std::size_t g = 0; g <= kMaxSmallBytes / kGranule; ++g) {
        while (kClassBytes[c] < g * kGranule) ++c;
        t.of_granules[g] = static_cast<std::uint8_t>(c);
    }
    return t;
}

inline constexpr ClassTable kClassTable = make_class_table();

// The class holding `bytes` (at most kMaxSmallBytes).
constexpr unsigned class_of(std::size_t bytes) noexcept {
    return kClassTable.of_granules[(bytes + kGranule - 1) / kGranule];
}

struct FreeBlock {
    FreeBlock* next;
};

// One thread's lists and the rest of its current chunk. Plain data, so a
// thread reaches it with one TLS-relative load.
struct ThreadCache {
    FreeBlock* free[kClassCount];
    char* bump;
    char* bump_end;
};

inline thread_local constinit ThreadCache tls_cache{};

// Out of line: a block of class c when the thread's list is empty.
void* refill(unsigned c);

// Blocks of at least one huge page get pages of their own, huge where the
// system grants them on request: a big array's first writes then fault
// once per 2 MiB instead of once per 4 KiB, which made the kernel's share of
// a program that fills a few large arrays a fifth of its time.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
void* allocate_large(std::size_t bytes);
void deallocate_large(void* p, std::size_t bytes) noexcept;

inline void* allocate(std::size_t bytes) {
    GC::test_allocation(bytes);
    GC::note_element_bytes(bytes);
    if (bytes > kMaxSmallBytes) [[unlikely]]
        return bytes >= kHugePageBytes ? allocate_large(bytes) : ::operator new(bytes);
    const unsigned c = class_of(bytes);
    ThreadCache& t = tls_cache;
    FreeBlock* b = t.free[c];
    if (!b) [[unlikely]]
        return refill(c);
    ZEVO_ELEMENT_UNPOISON(b, kClassBytes[c]);
    t.free[c] = b->next;
    // Freed blocks come back in the order their container was walked, far
    // apart in memory: fetching the next one now hides the miss its link
    // would cost the next allocation.
    __builtin_prefetch(b->next, 1);
    return b;
}

inline void deallocate(void* p, std::size_t bytes) noexcept {
    GC::note_element_bytes_freed(bytes);
    if (bytes > kMaxSmallBytes) [[unlikely]] {
        if (bytes >= kHugePageBytes)
            deallocate_large(p, bytes);
        else
            ::operator delete(p);
        return;
    }
    const unsigned c = class_of(bytes);
    ThreadCache& t = tls_cache;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = t.free[c];
    t.free[c] = b;
    ZEVO_ELEMENT_POISON(b, kClassBytes[c]);
}

// Counts for tests: free blocks on this thread's list of class c, and the
// chunks taken so far by all threads.
std::size_t free_blocks_on_this_thread(unsigned c) noexcept;
std::size_t chunks_taken() noexcept;

}  // namespace element_store

// A standard allocator over the element stores; stateless, so containers
// that use it keep their usual layout.
template <class T>
struct ElementAllocator {
    using value_type = T;
    static_assert(alignof(T) <= element_store::kGranule);

    ElementAllocator() noexcept = default;
    template <class U>
    ElementAllocator(const ElementAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(element_store::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { element_store::deallocate(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const ElementAllocator<U>&) const noexcept {
        return true;
    }
};

// The elements of an array.
using ArrayElements = std::vector<Value, ElementAllocator<Value>>;
