// The one way C++ code enters generated code.
#pragma once

#include "bytecode/chunk.h"
#include "vm/value.h"

class JitVM;

// Calls entry(vm, regs, consts) across the Win64 boundary. Kept out of line
// so every native frame sits on one ordinary C++ frame. A script error comes
// back held in the VM (the caller tests it); an exception that native code
// did not hold (a host error, exit) unwinds through here to the caller.
[[gnu::noinline]] Value jit_enter_native(JitNativeEntry entry, JitVM* vm, Value* regs, const Value* consts);
