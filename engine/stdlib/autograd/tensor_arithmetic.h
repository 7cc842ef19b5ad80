#pragma once
// Broadcasting and the two-operand worker shared by the arithmetic builtins,
// the linear layer's bias and the CPU gradient rules.

#include <cstdint>
#include <vector>

#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

namespace ZevoStd {

// Equal dtypes stay; otherwise float64 when either is, else float32.
TensorDType ag_result_dtype(TensorDType a, TensorDType b) noexcept;

// Right-aligned broadcast of two shapes (a size-1 axis stretches), checked
// by ag_numel. "<name>(): shapes [2,3] and [2] cannot broadcast".
std::vector<uint64_t> ag_broadcast_shape(const char* name, const std::vector<uint64_t>& left,
                                         const std::vector<uint64_t>& right, int line);

// The flat operand element that feeds result element flat.
uint64_t ag_broadcast_index(uint64_t flat, const std::vector<uint64_t>& result, const std::vector<uint64_t>& operand);

// add, sub, mul or div of two operands (tensors, numbers or numeric arrays).
Value ag_binary_op(const char* name, const Value* args, int argc, int line, TensorOp op);

}  // namespace ZevoStd
