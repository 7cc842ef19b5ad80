#pragma once
// Large zero-filled regions whose pages cost nothing until first touched
// (anonymous mappings), for the VM's register stack; and the huge-page hint
// for large buffers about to be filled.

#include <cstddef>

// A region of `bytes` bytes reading as zero. Throws std::bad_alloc when the
// system refuses it.
void* zevo_map_zeroed(std::size_t bytes);
// Gives back a region from zevo_map_zeroed or zevo_map_huge_aligned (null is
// ignored).
void zevo_unmap(void* region, std::size_t bytes) noexcept;

// A committed region of `bytes` bytes starting on a 2 MiB boundary, its
// whole 2 MiB pages advised as huge pages; the tail keeps small pages, so
// nothing past `bytes` is ever made resident. Throws std::bad_alloc when the
// system refuses it.
void* zevo_map_huge_aligned(std::size_t bytes);

// Asks for the whole 2 MiB pages inside [begin, begin + bytes) to be backed
// by transparent huge pages when first touched: one fault instead of 512
// for buffers that are filled from end to end at once. A hint only; an
// unsupported system or range is ignored.
void zevo_advise_huge_pages(void* begin, std::size_t bytes) noexcept;
