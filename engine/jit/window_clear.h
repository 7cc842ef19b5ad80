// Which registers of a new window native code must zero at entry.
#pragma once

#include <cstdint>
#include <vector>

#include "bytecode/chunk.h"

// The registers below `nregs` that the code of [begin, end) could show
// before writing them: to the collector or a trace at a call, a loop's
// safepoint or a return (a kept window outlives its call), or to an
// instruction that reads them. `written` marks the registers the caller
// filled (receiver, parameters, the argument-count and reuse registers).
// Only the instructions that never reach the collector or the VM's call
// paths count as writes, so every other register is cleared. Ranges the
// analysis does not follow (nested bodies, other control flow, very large
// ones) clear every register the caller did not fill. `unwritten` (per
// instruction of the range, when given) marks instructions whose write the
// code may leave out: they do not count as writes.
std::vector<std::uint16_t> jit_window_registers_to_clear(const JitChunk& chunk, std::uint64_t begin,
                                                         std::uint64_t end, std::uint32_t nregs,
                                                         const std::vector<std::uint8_t>& written,
                                                         const std::vector<std::uint8_t>* unwritten = nullptr);
