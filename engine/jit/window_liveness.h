// Which window registers a function's code may still read: lets the code
// generator leave a register's store out (or keep it in the constant
// table) when nothing reads the value afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "bytecode/chunk.h"

// The window registers one instruction may read (every one for those that
// hand the window to the VM or that the analysis does not know), and the
// one it writes (-1 for none).
bool jit_instruction_reads(const JitInst& in, std::uint32_t r) noexcept;
int jit_instruction_write(const JitInst& in) noexcept;

class WindowLiveness {
public:
    // Analyses [begin, end) of `chunk` for a window of `nregs` registers.
    // Without a result (valid() false) every register counts as live.
    WindowLiveness(const JitChunk& chunk, std::uint64_t begin, std::uint64_t end, std::uint32_t nregs);

    bool valid() const noexcept { return valid_; }
    // Some path from just before instruction `index` may read `r` before
    // writing it.
    bool live_before(std::uint64_t index, std::uint32_t r) const noexcept;

private:
    std::uint64_t begin_ = 0, end_ = 0, words_ = 0;
    std::uint32_t nregs_ = 0;
    bool valid_ = false;
    std::vector<std::uint64_t> live_in_;  // (end - begin) rows of words_ words
};
