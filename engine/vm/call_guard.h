// JitCallGuard: for native code that calls script code through
// `JitVM::call_callable` and catches the script error it may raise.
//
// An error that escapes `call_callable` leaves the failed callee's frame
// records counted and its register window reserved (they describe the stack
// for the trace). A builtin that swallows such an error and goes on must put
// the VM back as it was before the call, or later calls run with a wrong
// frame depth and a leaked stack window. The guard saves the frame count and
// the register top when it is made and, unless dismissed, restores them when
// it goes out of scope, closing first any upvalue still open on the
// abandoned windows (they would otherwise point at reused slots).
//
//     JitCallGuard guard(vm);
//     try { r = vm.call_callable(fn, args, line); } catch (JitThrow&) { ... }
//     // leaving the scope restores the depth whichever way the call ended
#pragma once

#include <cstdint>

#include "vm/vm.h"

class JitCallGuard {
public:
    explicit JitCallGuard(JitVM& vm) noexcept
        : vm_(vm), frame_count_(vm.frame_count), top_(vm.top) {}
    ~JitCallGuard() {
        if (!dismissed_) restore();
    }
    JitCallGuard(const JitCallGuard&) = delete;
    JitCallGuard& operator=(const JitCallGuard&) = delete;

    // Keep the VM as it is when the guard ends.
    void dismiss() noexcept { dismissed_ = true; }

    // Puts the saved depth back now (the guard stays armed).
    void restore() noexcept {
        if (vm_.top > top_ && !vm_.open_upvalues.empty()) vm_.close_upvalues(vm_.stack + top_);
        vm_.frame_count = frame_count_;
        vm_.top = top_;
    }

private:
    JitVM& vm_;
    std::uint64_t frame_count_;
    std::uint64_t top_;
    bool dismissed_ = false;
};
