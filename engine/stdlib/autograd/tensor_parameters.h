#pragma once
// Parameter lists: the tensors an optimizer or a gradient builtin works on,
// given as one tensor or an array of tensors. Errors are "<name>(): ...".

#include <cstdint>
#include <vector>

#include "vm/value.h"

class GCTensor;

namespace ZevoStd {

// Appends the tensor, or each element of the array in order; never clears.
void ag_collect_parameters(const char* name, const Value& v, std::vector<GCTensor*>& out, int line);

// Refuses a tensor listed twice and, with require_non_empty, an empty list.
void ag_require_unique_parameters(const char* name, const std::vector<GCTensor*>& list, int line,
                                  bool require_non_empty);

// A trainable leaf: op leaf and requires_grad set.
void ag_validate_parameter(const char* name, const GCTensor* tensor, int line);

// Collects the list of v and refuses duplicates.
std::vector<GCTensor*> ag_parameter_list(const char* name, const Value& v, int line, bool require_non_empty);

}  // namespace ZevoStd
