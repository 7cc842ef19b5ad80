#pragma once
// The autograd graph recorded on tensors: checks an operation makes on its
// operands before it records a new node.

#include <cstdint>
#include <string_view>

class GCTensor;

namespace ZevoStd {

// Refuses an operand whose graph a backward pass already released:
// "<name>(): an input graph was freed; call detach() before reusing it".
void ag_check_graph_operand(std::string_view name, const GCTensor* tensor, int32_t line);

}  // namespace ZevoStd
