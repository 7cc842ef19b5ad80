// Runtime entry points that native code calls hold a script error in the VM
// instead of throwing it through the native frames: the code tests the
// flag after the call and returns, and the error goes on from its caller.
#pragma once

#include <cstdint>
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
