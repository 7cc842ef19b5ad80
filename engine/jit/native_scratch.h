// Scratch-register reservation for native method calls.
#pragma once

#include "bytecode/chunk.h"

// Gives every function and method whose code holds a METHOD_CALL 160 extra
// registers above its frame (when the frame stays within 65535 registers),
// and points each reserved function's reuse flag at its scratch base.
// Idempotent: a record that already has scratch registers keeps them, so the
// compiler, the bytecode reader and the driver may all run it on one chunk.
void jit_prepare_native_scratch(JitChunk& chunk) noexcept;

// The register that receives the passed-argument count, from the
// default-argument marker at `index` of a callable of `kind` (0 function,
// 1 method) with `param_count` parameters; -1 when there is no such marker.
int jit_default_arg_count_reg(const JitChunk& chunk, std::uint64_t index, std::uint16_t kind,
                              std::uint64_t param_count) noexcept;
