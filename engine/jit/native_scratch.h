// Scratch-register reservation for native method calls.
#pragma once

#include "bytecode/chunk.h"

// Gives every function and method whose code holds a METHOD_CALL 160 extra
// registers above its frame (when the frame stays within 65535 registers),
// and points each reserved function's reuse flag at its scratch base.
// Idempotent: a record that already has scratch registers keeps them, so the
// compiler, the bytecode reader and the driver may all run it on one chunk.
void jit_prepare_native_scratch(JitChunk& chunk) noexcept;
