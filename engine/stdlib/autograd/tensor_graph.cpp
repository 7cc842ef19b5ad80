/*
 * Maintains the autograd graph and the gradient buffers that hang off its tensors.
 * ag_topological_graph orders the nodes reachable from an output, ag_validate_saved_versions
 * detects inputs changed since the forward step, and ag_release_graph drops a node's links and
 * saved state. Gradients are written through AgGradTarget, which picks either the tensor's own
 * buffer or a per-thread staging map. Bytes charged to a tensor for indices or gradients are
 * returned when that data is dropped, so the two must stay paired.
 */
#include "stdlib/autograd/tensor_graph.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "vm/gc.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr std::size_t kMaxGraphNodes = 1000000;

}  // namespace

// Leaves pass even when graph_freed is set, because they have no parents to walk back through.
void ag_check_graph_operand(std::string_view name, const GCTensor* tensor, int32_t line) {
    if (tensor->requires_grad && tensor->op != TensorOp::leaf && tensor->graph_freed) {
        ag_fail(name, "(): an input graph was freed; call detach() before reusing it", line);
    }
}

// The bytes are charged before the entries are stored, and ag_release_graph later gives back the
// same amount from op_indices.size(). Two transpose axes cost 16 bytes.
void ag_set_op_indices(GCTensor* tensor, std::vector<uint64_t>&& entries, std::string_view name, int32_t line) {
    if (entries.empty()) return;
    GCNativeRoot root(tensor);
    const uint64_t n = static_cast<uint64_t>(entries.size()) * sizeof(uint64_t);
    ag_preflight_bytes(n, name, line);
    ag_reserve_bytes(tensor, n, name, line);
    tensor->op_indices = std::move(entries);
}

// Depth-first with an explicit stack, so a deep graph cannot exhaust the call stack. Each node is
// pushed again as expanded beneath its parents and is emitted after them: for c made from a and b
// the order is a, b, c. Walking it backwards reaches each result before its inputs.
std::vector<GCTensor*> ag_topological_graph(std::string_view name, GCTensor* output, int32_t line) {
    std::vector<std::pair<GCTensor*, bool>> stack;
    std::unordered_set<const GCTensor*> seen;
    std::vector<GCTensor*> order;
    stack.emplace_back(output, false);
    while (!stack.empty()) {
        auto [t, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            order.push_back(t);
            continue;
        }
        // A tensor used by several results can be pushed more than once; only its first visit
        // counts.
        if (!seen.insert(t).second) continue;
        if (seen.size() > kMaxGraphNodes) ag_fail(name, "(): autograd graph exceeds the 1000000 node safety limit", line);
        if (t->op != TensorOp::leaf && t->graph_freed) {
            ag_fail(name, "(): graph was already freed; pass retain_graph=true on the first backward call", line);
        }
        stack.emplace_back(t, true);
        for (auto it = t->parents.rbegin(); it != t->parents.rend(); ++it)
            if (*it) stack.emplace_back(*it, false);
    }
    return order;
}

void ag_release_graph(GCTensor* t) noexcept {
    std::vector<GCTensor*>().swap(t->parents);
    std::vector<uint64_t>().swap(t->parent_versions);
    // The size must be read before the swap below empties the vector, or nothing would be returned
    // to the accounting.
    const uint64_t index_bytes = static_cast<uint64_t>(t->op_indices.size()) * sizeof(uint64_t);
    std::vector<uint64_t>().swap(t->op_indices);
    ag_release_bytes(t, index_bytes);
    for (AgCudaAllocationRef& saved : t->device_saved) saved.reset();
    t->attention_parallel_plan = 0;
    t->attention_fused_plan = 0;
    t->matmul_compute = TensorDType::float32;
    t->saved_scalar = 0;
    // op is left unchanged, so a freed non-leaf can still be told from a leaf and is rejected when
    // reused.
    t->graph_freed = true;
}

void ag_validate_saved_versions(std::string_view name, const GCTensor* tensor, int32_t line) {
    if (tensor->parent_versions.size() != tensor->parents.size()) ag_fail(name, "(): corrupted autograd graph", line);
    for (std::size_t i = 0; i < tensor->parents.size(); ++i) {
        const GCTensor* p = tensor->parents[i];
        if (p && tensor->parent_versions[i] != p->version) {
            ag_fail(name, "(): a saved tensor was modified in-place after forward", line);
        }
    }
}

// Creates a zeroed buffer on first use and keeps an existing one, so contributions add up.
// Gradients are doubles for every dtype: 1000 elements charge 8000 bytes.
void ag_ensure_grad(GCTensor* tensor, std::string_view name, int32_t line) {
    const uint64_t count = tensor->host.count;
    if (tensor->grad.size() == count) return;
    if (!tensor->grad.empty()) ag_fail(name, "(): corrupted gradient buffer", line);
    const uint64_t n = count * sizeof(double);
    ag_reserve_bytes(tensor, n, name, line);
    try {
        tensor->grad.assign(count, 0.0);
    } catch (...) {
        std::vector<double>().swap(tensor->grad);
        ag_release_bytes(tensor, n);
        throw;
    }
}

GCTensor* ag_clear_grad_buffer(GCTensor* tensor) noexcept {
    const uint64_t n = static_cast<uint64_t>(tensor->grad.size()) * sizeof(double);
    std::vector<double>().swap(tensor->grad);
    ag_release_bytes(tensor, n);
    return tensor;
}

// Returns a reference to the slot, so a caller can install or remove a stage for its own thread.
// While it is null, leaf gradients go straight into grad.
AgLeafGradients*& ag_leaf_gradient_stage() {
    thread_local AgLeafGradients* stage = nullptr;
    return stage;
}

void ag_accumulate(GCTensor* tensor, uint64_t i, double x, int32_t line) { AgGradTarget(tensor, line).add(i, x); }

AgGradTarget::AgGradTarget(GCTensor* tensor, int32_t line) noexcept
    : tensor_(tensor), line_(line), active_(tensor && tensor->requires_grad) {}

// Dereferences tensor_ unchecked, so it may run only when active_ is true. Only leaves are staged;
// intermediate nodes use their own grad even while a stage is set.
void AgGradTarget::resolve() {
    AgLeafGradients* stage = ag_leaf_gradient_stage();
    if (tensor_->op == TensorOp::leaf && stage) {
        std::vector<double>& staged = (*stage)[tensor_];
        if (staged.empty()) staged.assign(tensor_->host.count, 0.0);
        data_ = staged.data();  // map values keep their address across rehashing
        staged_ = true;
        return;
    }
    ag_ensure_grad(tensor_, "autograd_backward", line_);
    data_ = tensor_->grad.data();
}

void AgGradTarget::fail(bool contribution_or_staged) const {
    ag_fail("autograd_backward",
            contribution_or_staged ? "(): gradient is not finite" : "(): accumulated gradient is not finite", line_);
}

}  // namespace ZevoStd
