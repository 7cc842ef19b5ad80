// The DWARF call-frame description of a checked Win64 prologue spec, as an
// .eh_frame table: one CIE, one FDE covering the code, a zero terminator.
#pragma once

#include <cstdint>
#include <vector>

#include "jit/code_block.h"

// table_offset is where the table will sit relative to the code's first
// byte: the FDE addresses the code relative to itself, so the bytes depend
// on it. The spec must have passed CodeBlock::encode_win64_unwind.
std::vector<std::uint8_t> encode_unwind_cfi(const Win64UnwindSpec& spec, std::uint64_t code_size,
                                            std::uint64_t table_offset);
