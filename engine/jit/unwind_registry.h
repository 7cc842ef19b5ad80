// The unwind descriptions of every live native code block, registered with
// the C++ runtime as one .eh_frame table. The runtime (libgcc 12) walks its
// registered tables one by one for each frame an exception passes, C++
// frames included, so a table per block would slow every throw down with
// each compiled function; in one table a lookup is a binary search.
#pragma once

#include <cstdint>

#include "jit/code_block.h"

// Adds the description of code_size bytes at code (a spec that passed
// CodeBlock::encode_win64_unwind). Throws only when memory runs out, and
// then changes nothing.
void unwind_registry_add(const std::uint8_t* code, std::uint64_t code_size, const Win64UnwindSpec& spec);
// Drops the description of the block at code; nothing when there is none.
void unwind_registry_remove(const std::uint8_t* code) noexcept;
