// The DWARF call-frame description of a checked Win64 prologue spec, as one
// CIE and one FDE of an .eh_frame table, with absolute addresses so the pair
// means the same wherever the table keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "jit/code_block.h"

// code_address is the code's first byte. The spec must have passed
// CodeBlock::encode_win64_unwind.
std::vector<std::uint8_t> encode_unwind_cfi(const Win64UnwindSpec& spec, std::uint64_t code_address,
                                            std::uint64_t code_size);
