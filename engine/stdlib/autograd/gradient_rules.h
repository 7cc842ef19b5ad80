#pragma once
// The CPU gradient rule of every recorded operation, run once per node by
// the backward pass, outputs first.

#include <cstdint>

class GCTensor;

namespace ZevoStd {

// Adds the contributions of the node's gradient to its parents, each one
// separately and in a fixed order so results are bitwise reproducible. A leaf
// or a node without a gradient is skipped; an unknown op does nothing.
void ag_backward_node(GCTensor* tensor, int32_t line);

}  // namespace ZevoStd
