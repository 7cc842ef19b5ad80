#pragma once
// Helpers every tensor builtin shares: argument checking, shape display and
// conversion of elements to nested script arrays.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

namespace ZevoStd {

// Throws the script error "<name><text>" at line; text starts with "(): ".
[[noreturn]] void ag_fail(std::string_view name, std::string_view text, int line);

// The tensor behind v, or throws "<name>(): arg <index+1> must be a tensor,
// got <type word>".
GCTensor* ag_need_tensor(const char* name, const Value& v, int index, int line);

// "[2,3]"; a scalar gives "[]".
std::string ag_shape_text(const std::vector<uint64_t>& shape);

// A number for a scalar shape, else nested arrays, one level per dimension,
// elements in row-major order from position on. Nothing here collects.
Value ag_nested_value(const TensorBuffer& source, const std::vector<uint64_t>& shape, std::size_t depth,
                      uint64_t& position);
Value ag_nested_value(const std::vector<double>& source, const std::vector<uint64_t>& shape, std::size_t depth,
                      uint64_t& position);

}  // namespace ZevoStd
