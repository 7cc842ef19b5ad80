#pragma once
// The autograd graph recorded on tensors: the checks an operation makes on
// its operands, the metadata it keeps, the walk that orders a graph for a
// backward pass, and the gradient buffers that pass fills.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class GCTensor;

namespace ZevoStd {

// Refuses an operand whose graph a backward pass already released:
// "<name>(): an input graph was freed; call detach() before reusing it".
void ag_check_graph_operand(std::string_view name, const GCTensor* tensor, int32_t line);

// Replaces the tensor's op_indices with entries (taken over), charging 8
// bytes per entry. An empty list changes and charges nothing.
void ag_set_op_indices(GCTensor* tensor, std::vector<uint64_t>&& entries, std::string_view name, int32_t line);

// Every tensor reachable from output through its parents, once each, after
// all of its parents (first parents first), output last. Iterative; at most
// 1000000 tensors. A released non-leaf is refused.
std::vector<GCTensor*> ag_topological_graph(std::string_view name, GCTensor* output, int32_t line);

// Each parent's version must still be the one its node recorded.
void ag_validate_saved_versions(std::string_view name, const GCTensor* tensor, int32_t line);

// Gives the tensor a zero gradient of one entry per element when it has none.
void ag_ensure_grad(GCTensor* tensor, std::string_view name, int32_t line);
// Frees the gradient and uncharges its bytes; never fails.
GCTensor* ag_clear_grad_buffer(GCTensor* tensor) noexcept;

// Gradients staged for leaves during one backward pass.
using AgLeafGradients = std::unordered_map<GCTensor*, std::vector<double>>;
// This thread's stage, or null outside a backward pass.
AgLeafGradients*& ag_leaf_gradient_stage();

// Adds x to element i of the tensor's gradient (or to its staged gradient
// while a stage is installed). A tensor that does not require gradients
// ignores any x. Errors carry the name "autograd_backward".
void ag_accumulate(GCTensor* tensor, uint64_t i, double x, int32_t line);

}  // namespace ZevoStd
