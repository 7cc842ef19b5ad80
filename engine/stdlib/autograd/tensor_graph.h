#pragma once
// The autograd graph recorded on tensors: the checks an operation makes on
// its operands, the metadata it keeps, the walk that orders a graph for a
// backward pass, and the gradient buffers that pass fills.

#include <cmath>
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

// Drops the graph record of a differentiated non-leaf (parents, metadata,
// saved device values) and marks it freed; its values stay usable.
void ag_release_graph(GCTensor* tensor) noexcept;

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

// |x| within the largest double: false for infinities and NaN.
inline bool ag_bounded(double x) noexcept { return std::fabs(x) <= 1.7976931348623157e308; }

// One tensor's gradient destination for a run of contributions: adds behave
// exactly as ag_accumulate does, but the staged vector or the gradient buffer
// is found once, on the first contribution, instead of once per element.
class AgGradTarget {
public:
    AgGradTarget(GCTensor* tensor, int32_t line) noexcept;

    void add(uint64_t i, double x) {
        if (!active_) return;
        if (!ag_bounded(x)) fail(true);
        if (!data_) resolve();
        const double s = data_[i] + x;
        if (!ag_bounded(s)) fail(staged_);
        data_[i] = s;
    }

    // The destination's storage, found now; null when contributions are
    // dropped. For kernels that add whole runs at once.
    double* buffer() {
        if (!active_) return nullptr;
        if (!data_) resolve();
        return data_;
    }

private:
    void resolve();
    // "gradient is not finite" for a contribution or a staged sum, "accumulated
    // gradient is not finite" for a sum in a tensor's own buffer.
    [[noreturn]] void fail(bool contribution_or_staged) const;

    GCTensor* tensor_;
    double* data_ = nullptr;
    int32_t line_;
    bool active_;
    bool staged_ = false;
};

}  // namespace ZevoStd
