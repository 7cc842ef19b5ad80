// Which registers a later instruction may still read, for the folds of the
// interpreter's run copy (vm/exec_code.h) that must prove a value dead.
//
// One backward pass over the whole chunk: function bodies share the graph
// with the code around them, which only ever makes more registers live.
// Every answer errs toward "live": an instruction whose operands are not
// known exactly reads every register, a register a closure captures is live
// everywhere (a call may read it through the upvalue), and so is whatever a
// catch handler reads, since any instruction may throw into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytecode/chunk.h"

namespace zevo::vm {

// The operators of two registers, ADD up to CMP_GTE (the opcode numbers
// are fixed, so the range is too).
constexpr bool is_binary_op(JitOp op) noexcept { return op >= JitOp::ADD && op <= JitOp::CMP_GTE; }
// The loads of one value into a: constants, nil, booleans, a register, a
// global or an upvalue.
constexpr bool is_load_op(JitOp op) noexcept {
    return (op >= JitOp::LOAD_CONST && op <= JitOp::LOAD_GLOBAL) || op == JitOp::LOAD_UPVAL;
}

class ExecLiveness {
public:
    // Registers at or past this count are always live (no fold touches them).
    static constexpr std::uint32_t kTracked = 256;

    // Jump targets outside the code end the frame; `code` may be the run
    // copy, whose targets are already clamped.
    ExecLiveness(const JitChunk& chunk, const std::vector<JitInst>& code);

    // Whether the value register r holds just after instruction i may be read.
    bool live_after(std::size_t i, std::uint32_t r) const noexcept;

    // Whether register r is live everywhere: captured by a closure, read
    // by a catch handler, or past the tracked ones.
    bool pinned(std::uint32_t r) const noexcept;

    // The registers an instruction reads: up to three ranges, or all of
    // them (`all`, when not known).
    struct Reads {
        std::uint32_t first[3] = {0, 0, 0};
        std::uint32_t count[3] = {0, 0, 0};
        int ranges = 0;
        bool all = false;
    };
    static Reads reads_of(const JitInst& in) noexcept;

    // The register an instruction surely writes when it completes, or -1.
    static std::int32_t written(const JitInst& in) noexcept;
    // Whether an instruction may read register r (true when not known).
    static bool reads(const JitInst& in, std::uint32_t r) noexcept;

private:
    std::size_t words_ = 0;
    std::uint32_t limit_ = 0;  // registers from here on count as live
    std::vector<std::uint64_t> out_;     // per instruction, words_ each
    std::vector<std::uint64_t> pinned_;  // live everywhere
};

}  // namespace zevo::vm
