#pragma once
// Test builds only (ZEVO_GC_STRESS): ZEVO_FAIL_ALLOCATIONS=BYTES in the
// environment caps the heap. Each allocation of the engine's own (a heap
// object, string text, element storage, tensor storage) throws
// std::bad_alloc, before it changes anything, when what lives by the
// collector's counts plus the request would pass BYTES: what an address-
// space limit does, which the sanitizer builds cannot have. A collection
// lowers the count, so a retry after one can succeed. In other builds the
// check is nothing.

#include <cstdint>

#ifdef ZEVO_GC_STRESS
#include <cerrno>
#include <cstdlib>
#include <new>

#include "vm/external_bytes.h"
#include "vm/string_bytes.h"
#endif

namespace GC {

#ifdef ZEVO_GC_STRESS
// The cap in bytes; 0 when the environment sets none.
inline std::uint64_t allocation_cap() noexcept {
    static const std::uint64_t cap = [] {
        const char* text = std::getenv("ZEVO_FAIL_ALLOCATIONS");
        if (!text || !*text) return std::uint64_t{0};
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        return errno == 0 && *end == '\0' ? std::uint64_t{value} : std::uint64_t{0};
    }();
    return cap;
}

[[gnu::noinline]] inline void test_capped_allocation(std::uint64_t bytes) {
    const auto& s = string_bytes_storage;
    constexpr auto relaxed = std::memory_order_relaxed;
    const std::uint64_t live =
        bytes_now_live(s.live.load(relaxed), s.since.load(relaxed), 0) +
        bytes_now_live(s.elements_live.load(relaxed), s.elements_since.load(relaxed), s.elements_freed.load(relaxed)) +
        tensor_external_bytes.load(relaxed);
    const std::uint64_t cap = allocation_cap();
    if (live > cap || bytes > cap - live) throw std::bad_alloc();
}

// Called with the bytes an allocation is about to take.
inline void test_allocation(std::uint64_t bytes) {
    if (allocation_cap() != 0) [[unlikely]]
        test_capped_allocation(bytes);
}
#else
inline void test_allocation(std::uint64_t) noexcept {}
#endif

}  // namespace GC
