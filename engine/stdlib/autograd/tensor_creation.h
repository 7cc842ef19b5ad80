#pragma once
// Making CPU tensors: the one constructor from double values, conversion of
// script data (numbers, nested arrays, other tensors) and the detached copy.
// Every error is "<name>(): ..." at line, name being the calling builtin.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

class GCArray;

namespace ZevoStd {

// Builds a tensor from values (taken over) of the given shape. The count
// must match the shape and every value must be finite and fit dtype. Only a
// result that requires gradients and has a non-leaf op records op, parents
// and their versions; anything else is a plain leaf.
Value ag_make_tensor(const char* name, std::vector<double>&& values, std::vector<uint64_t>&& shape,
                     bool requires_grad, TensorOp op, std::vector<GCTensor*>&& parents, int line, TensorDType dtype);

// Records op, parents (taken over) and their versions on a new tensor, only
// when it requires gradients and op is not leaf.
void ag_record_graph(GCTensor* tensor, bool requires_grad, TensorOp op, std::vector<GCTensor*>&& parents);

// Values must be finite ("tensor data must remain finite") and within the
// dtype's largest finite value ("value overflows <dtype>"); first failure wins.
void ag_validate_dtype_values(const char* name, const std::vector<double>& values, TensorDType dtype, int line);

// The shape of a number or a rectangular nested array, elements inspected
// depth first so the first offending one in row-major order decides.
std::vector<uint64_t> ag_infer_shape_impl(const char* name, const Value& v,
                                          std::unordered_set<const GCArray*>& visited, int depth, int line);
// Appends every number of v in row-major order.
void ag_flatten_data(const Value& v, std::vector<double>& out);

// A new leaf from script data or a tensor. With keep_dtype, a tensor source
// keeps its own dtype; a tensor source is repacked without a range check.
Value ag_tensor_from_value(const char* name, const Value& v, bool requires_grad, int line, TensorDType dtype,
                           bool keep_dtype);

// A tensor operand as is; a number or array as a new constant tensor.
Value ag_coerce_tensor(const char* name, const Value& v, int line, TensorDType dtype);

// An independent leaf copy of source with the given flag and dtype.
Value ag_clone_tensor_value(const char* name, const GCTensor* source, bool requires_grad, TensorDType dtype,
                            int line);

}  // namespace ZevoStd
