// Runtime entry points that native code calls hold a script error in the VM
// instead of throwing it through the native frames: the code tests the
// flag after the call and returns, and the error goes on from its caller.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "vm/jit_throw.h"
#include "vm/vm.h"

// op's result, or nil with the error held.
template <class Op>
std::uint64_t holding_errors(JitVM* vm, Op op) {
    try {
        return op();
    } catch (JitThrow& e) {
        vm->hold_error(std::move(e));
        return Value::kNil;
    }
}

// The same for a call at line: a failed allocation runs one full collection
// (every value of the caller is in its window by then) and the call once
// more; a second failure, or one that left callee frames behind, is held as
// the out-of-memory error.
template <class Op>
std::uint64_t holding_call_errors(JitVM* vm, int line, Op op) {
    const std::uint64_t depth = vm->frame_count;
    const std::uint64_t top = vm->top;
    for (bool retried = false;; retried = true) {
        try {
            return op();
        } catch (JitThrow& e) {
            vm->hold_error(std::move(e));
            return Value::kNil;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        if (retried || vm->frame_count != depth) break;
        vm->top = top;
        vm->run_gc();
    }
    vm->hold_error(JitVM::out_of_memory(line));
    return Value::kNil;
}
