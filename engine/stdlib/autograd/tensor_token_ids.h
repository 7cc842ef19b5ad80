#pragma once
// Integer ids given to the classification loss and the embedding lookup: a
// host tensor that does not require gradients, a number or a rectangular
// numeric array, each id an integer in [0, bound).

#include <cstdint>
#include <vector>

#include "vm/value.h"

namespace ZevoStd {

// The ids in row-major order; their shape goes to shape.
std::vector<uint64_t> ag_token_ids(const char* name, const Value& v, uint64_t bound, std::vector<uint64_t>& shape,
                                   int line);

// Appends the ids of a number or nested array, depth first.
void ag_collect_token_ids(const char* name, const Value& v, uint64_t bound, std::vector<uint64_t>& out, int line);

}  // namespace ZevoStd
