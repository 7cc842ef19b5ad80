/*
 * Gives the creation, inspection and arithmetic builtins of autograd one shared signature, so that
 * a table of BuiltinEntry rows can pair each with its script name. A call passes its arguments as
 * a pointer and a count, plus the script line that errors are reported at. The pointer says
 * nothing about the length, so argc has to be checked before an optional argument is read.
 */
#pragma once
// The autograd builtins. Each follows the BuiltinFn signature (registry.h).

#include "vm/value.h"

namespace ZevoStd {

// creation_builtins.cpp
Value b_autograd_tensor(const Value* args, int argc, int line);
Value b_autograd_parameter(const Value* args, int argc, int line);
Value b_autograd_zeros(const Value* args, int argc, int line);
Value b_autograd_ones(const Value* args, int argc, int line);
Value b_autograd_randn(const Value* args, int argc, int line);

// inspection_builtins.cpp
Value b_autograd_data(const Value* args, int argc, int line);
Value b_autograd_item(const Value* args, int argc, int line);
Value b_autograd_shape(const Value* args, int argc, int line);
Value b_autograd_dtype(const Value* args, int argc, int line);
Value b_autograd_numel(const Value* args, int argc, int line);
Value b_autograd_requires_grad(const Value* args, int argc, int line);
Value b_autograd_storage_bytes(const Value* args, int argc, int line);
Value b_autograd_set_requires_grad(const Value* args, int argc, int line);
Value b_autograd_cast(const Value* args, int argc, int line);

// arithmetic_builtins.cpp
Value b_autograd_add(const Value* args, int argc, int line);
Value b_autograd_sub(const Value* args, int argc, int line);
Value b_autograd_mul(const Value* args, int argc, int line);
Value b_autograd_div(const Value* args, int argc, int line);
Value b_autograd_neg(const Value* args, int argc, int line);

}  // namespace ZevoStd
