/*
 * Hands out anonymous private mappings and gives them back, with or without 2 MiB alignment. The
 * aligned variant maps too much and cuts off both ends, so its result can be unmapped like a plain
 * one. Advice about huge pages is best effort, and its result is ignored.
 */
#include "platform/virtual_memory.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

void* zevo_map_zeroed(std::size_t bytes) {
    // A size of zero makes mmap fail, so it throws as well.
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    return region;
}

void zevo_unmap(void* region, std::size_t bytes) noexcept {
    if (region) munmap(region, bytes);
}

void* zevo_map_huge_aligned(std::size_t bytes) {
    constexpr std::size_t kSmall = 4096;
    constexpr std::size_t kHuge = std::size_t{1} << 21;
    // Keeps the rounding and the extra huge page below from wrapping around.
    if (bytes > static_cast<std::size_t>(-1) - 2 * kHuge) throw std::bad_alloc();
    const std::size_t length = (bytes + kSmall - 1) & ~(kSmall - 1);
    // Mapped one huge page longer, then trimmed to start on a huge page.
    void* raw = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // With start 0x201000 and length 0x1000, aligned is 0x400000; 0x1FF000 bytes go in front and
    // 0x1000 behind.
    const std::uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + kHuge;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
#ifdef MADV_HUGEPAGE
    (void)madvise(reinterpret_cast<void*>(aligned), bytes & ~(kHuge - 1), MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void zevo_advise_huge_pages(void* begin, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    // Begin 0x300000 with 0x400000 bytes gives 0x400000 to 0x600000, one whole huge page.
    const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
    if (begin && last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}
