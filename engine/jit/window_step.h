// What one instruction does to a function's register window, for the two
// window analyses (jit/window_liveness.h, jit/window_clear.h). Only the
// opcodes the native code keeps to the window are known; the registers come
// from the opcode table (bytecode/opcodes.h).
#pragma once

#include <cstdint>

#include "bytecode/chunk.h"

struct WindowStep {
    std::uint16_t reads[3] = {0, 0, 0};  // the Read fields
    int read_count = 0;
    int write = -1;             // the Write field
    bool shows_window = false;  // hands the window to the VM: a call, a return
    bool falls_through = true;
    std::int64_t target = -1;   // a jump's target
    bool known = true;          // control flow the analyses follow
};

WindowStep window_step_of(const JitInst& in) noexcept;

// The two-operand operators the native code keeps to the window: all but DIV.
constexpr bool window_operator(JitOp op) noexcept {
    return op >= JitOp::ADD && op <= JitOp::CMP_GTE && op != JitOp::DIV;
}
