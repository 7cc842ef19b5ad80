// autograd_backward on the CPU: seeds the output, runs every node's gradient
// rule from the output down, stages all leaf contributions and adds them to
// the leaves only once the whole pass has succeeded, then releases the graph.

#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_backward.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/gradient_rules.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Differentiates a graph of host tensors from one output; a resident output goes to the CUDA
// backward at once. Arguments, saved versions and memory budgets are checked before a gradient
// buffer is touched. Nodes then run in reverse topological order while a StageSlot points the
// shared stage pointer at a local map, and commit_leaf_gradients moves the staged sums into the
// leaves. A failure during the walk or the commit clears the intermediate buffers and the leaf
// buffers this pass created, then rethrows.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_backward", b_autograd_backward, 1, 3>("autograd_backward(tensor, [gradient], [retain_graph])",
        "Runs a backward pass and accumulates gradients into leaf tensors."),
    {"autograd_backward_scaled", b_autograd_backward_scaled, "autograd_backward_scaled(loss, scale, [retain_graph])",
     "Runs a backward pass from a loss multiplied by a loss scale."},
};

// Installs a stage for the pass and puts the previous one back afterwards.
class StageSlot {
public:
    // The pointer found on entry is kept, so a pass started inside another one gives the outer
    // stage back instead of null.
    explicit StageSlot(AgLeafGradients* stage) : previous_(ag_leaf_gradient_stage()) {
        ag_leaf_gradient_stage() = stage;
    }
    StageSlot(const StageSlot&) = delete;
    StageSlot& operator=(const StageSlot&) = delete;
    // Runs on the exception path too, so the shared pointer never outlives the local stage it
    // refers to.
    ~StageSlot() { ag_leaf_gradient_stage() = previous_; }

private:
    AgLeafGradients* previous_;
};

// Yields one double per output element. With no gradient, or nil, the seed is 1.0, allowed for any
// shape holding exactly one element; an output of 3 elements needs an explicit gradient.
std::vector<double> seed_gradient(const char* self, const Value* args, int argc, const GCTensor* output, int line) {
    if (argc < 2 || args[1].is_nil()) {
        if (output->host.count != 1) ag_fail(self, "(): non-scalar outputs require an explicit gradient", line);
        return {1.0};
    }
    const Value gradient = ag_coerce_tensor(self, args[1], line, TensorDType::float64);
    GCNativeRoot root(gradient);
    const GCTensor* g = gradient.as_tensor();
    // Shapes must be equal, not just element counts: a [2, 3] gradient is refused for a [3, 2]
    // output.
    if (g->shape != output->shape) ag_fail(self, "(): supplied gradient shape does not match output", line);
    ag_preflight_bytes(g->host.count * sizeof(double), self, line);
    return g->host.to_vector();
}

// Running totals of 8 bytes per element over the chosen tensors, each step
// tested against the limit so that the sum itself cannot overflow.
template <class Pick>
uint64_t budget(const char* self, const std::vector<GCTensor*>& order, Pick pick, const char* message, int line) {
    const uint64_t limit = ag_max_external_bytes();
    uint64_t total = 0;
    for (const GCTensor* t : order) {
        if (!pick(t)) continue;
        const uint64_t need = t->host.count * sizeof(double);
        // total never exceeds limit, so the subtraction cannot wrap: with limit 100 and total 80,
        // a need of 24 is refused because only 20 is left.
        if (limit - total < need) ag_fail(self, message, line);
        total += need;
    }
    return total;
}

// Checks every staged sum against the leaf's gradient, creating the leaf
// buffers that are still missing (recorded in created), then adds them.
void commit_leaf_gradients(const char* self, AgLeafGradients& stage, std::vector<GCTensor*>& created, int line) {
    for (auto& [leaf, staged] : stage) {
        // Must be read before ag_ensure_grad, which makes the buffer; otherwise a failed pass
        // could not tell new leaf buffers from older ones.
        const bool was_empty = leaf->grad.empty();
        ag_ensure_grad(leaf, self, line);
        if (was_empty) created.push_back(leaf);
        const std::vector<double>& grad = leaf->grad;
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (!ag_bounded(grad[i]) || !ag_bounded(grad[i] + staged[i])) {
                ag_fail(self, "(): accumulated leaf gradient is not finite", line);
            }
        }
    }
    // Nothing in this loop can fail, so the leaves receive either all staged sums or none.
    for (auto& [leaf, staged] : stage) {
        std::vector<double>& grad = leaf->grad;
        for (std::size_t i = 0; i < staged.size(); ++i) grad[i] = grad[i] + staged[i];
    }
}

// Leaves are skipped because their buffers carry gradients accumulated by earlier passes.
void clear_intermediate_gradients(const std::vector<GCTensor*>& order) {
    for (GCTensor* t : order)
        if (t->op != TensorOp::leaf) ag_clear_grad_buffer(t);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_backward_builtin_entries() noexcept { return kEntries; }

Value b_autograd_backward(const char* self, const Value* args, int argc, int line) {
    GCTensor* output = ag_need_tensor(self, args[0], 0, line);
    if (ag_tensor_is_resident(output)) return ag_backward_cuda(args, argc, line, 1.0f, false);
    if (!output->requires_grad) ag_fail(self, "(): tensor does not require gradients", line);

    AgTemporaryBytes temporary;
    const std::vector<double> seed = seed_gradient(self, args, argc, output, line);
    ag_preflight_bytes(seed.size() * sizeof(double), self, line);
    temporary.hold(seed.size() * sizeof(double));
    bool retain_graph = false;
    if (argc >= 3) {
        if (!args[2].is_bool()) ag_fail(self, "(): retain_graph must be a bool", line);
        retain_graph = args[2].as_bool();
    }

    const std::vector<GCTensor*> order = ag_topological_graph(self, output, line);
    for (const GCTensor* t : order) {
        if (ag_tensor_is_resident(t)) {
            ag_fail(self, "(): mixed CPU/CUDA graphs are not supported yet; create leaves directly on CUDA", line);
        }
    }
    for (const GCTensor* t : order)
        if (t->op != TensorOp::leaf) ag_validate_saved_versions(self, t, line);

    // Leaves of 100 and 50 elements that need gradients give 150 * 8 = 1200 bytes here.
    const uint64_t staged_total =
        budget(self, order, [](const GCTensor* t) { return t->op == TensorOp::leaf && t->requires_grad; },
               "(): staged leaf gradients exceed the tensor memory limit", line);
    ag_preflight_bytes(staged_total, self, line);
    temporary.hold(staged_total);
    // Counts a buffer for every non-leaf node but only for leaves that have none yet; a leaf with
    // a gradient reuses its buffer.
    const uint64_t buffer_total = budget(
        self, order,
        [](const GCTensor* t) { return t->op != TensorOp::leaf || (t->requires_grad && t->grad.empty()); },
        "(): gradient buffers exceed the tensor memory limit", line);
    ag_preflight_bytes(buffer_total, self, line);

    AgLeafGradients stage;
    std::vector<GCTensor*> created;
    {
        StageSlot slot(&stage);
        try {
            clear_intermediate_gradients(order);
            // A leaf output is seeded through ag_accumulate while the stage is installed, so the
            // seed is added at commit: a gradient of 2.0 with seed 1.0 becomes 3.0. Assigning it
            // directly would lose the 2.0.
            if (output->op != TensorOp::leaf) {
                ag_ensure_grad(output, self, line);
                output->grad = seed;
            } else {
                for (uint64_t i = 0; i < seed.size(); ++i) ag_accumulate(output, i, seed[i], line);
            }
            // Going backwards, a node's rule runs only after all its consumers have added their
            // share to its gradient.
            for (auto it = order.rbegin(); it != order.rend(); ++it) ag_backward_node(*it, line);
            commit_leaf_gradients(self, stage, created, line);
        } catch (...) {
            clear_intermediate_gradients(order);
            for (GCTensor* leaf : created) ag_clear_grad_buffer(leaf);
            throw;
        }
    }
    clear_intermediate_gradients(order);
    // Reached only on success, so a failed pass leaves the graph in place.
    if (!retain_graph) {
        for (GCTensor* t : order)
            if (t->op != TensorOp::leaf) ag_release_graph(t);
    }
    return Value::nil();
}

}  // namespace ZevoStd
