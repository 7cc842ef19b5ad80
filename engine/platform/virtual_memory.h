#pragma once
// Large zero-filled regions whose pages cost nothing until first touched
// (anonymous mappings), for the VM's register stack.

#include <cstddef>

// A region of `bytes` bytes reading as zero. Throws std::bad_alloc when the
// system refuses it.
void* zevo_map_zeroed(std::size_t bytes);
// Gives back a region from zevo_map_zeroed (null is ignored).
void zevo_unmap(void* region, std::size_t bytes) noexcept;
