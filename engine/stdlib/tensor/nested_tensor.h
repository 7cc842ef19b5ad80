#pragma once
// Nested-array tensors: a number, or a plain script array whose elements are
// such tensors, to any depth. Nothing stores a shape; every builtin reads
// what it needs from the nesting. These are not the autograd tensor object.
//
// Every walk counts its array levels and refuses more than
// kNestedTensorMaxDepth (the bound of value display and deep copy), so deep
// or self-containing input fails with "<name>(): tensor nesting is too deep"
// instead of exhausting the machine stack.

#include <cstdint>
#include <vector>

#include "stdlib/data/json_io.h"
#include "vm/value.h"

namespace ZevoStd {

inline constexpr int kNestedTensorMaxDepth = kJsonMaxDepth;

// Throws "<name>(): tensor nesting is too deep" once level (0 for the
// outermost array) reaches the bound.
void tensor_check_depth(const char* name, int level, int line);

// Arrays of dims[level..] filled with value; past the last dimension the
// value itself.
Value tensor_fill_recursive(const std::vector<std::uint64_t>& dims, std::size_t level, double value);

// Appends the number leaves of value to out in depth-first order; anything
// that is neither a number nor an array fails with tensor_flatten's message.
void tensor_flatten_into(const Value& value, Value out, int line, int level = 0);

// The element-wise walk of tensor_add and tensor_mul with broadcasting of a
// non-array against every element of an array; name is used in messages.
Value tensor_elementwise(const char* name, const Value& a, const Value& b, int line, double (*op)(double, double),
                         int level = 0);

// The array nesting of value with every non-array replaced by an empty
// array. Callers have already walked value, so its depth is in bounds.
Value tensor_empty_array_like(const Value& value);

}  // namespace ZevoStd
