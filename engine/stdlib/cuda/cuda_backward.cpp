/*
 * Runs a backward pass over a graph whose tensors all live on one CUDA device. The graph is
 * ordered and validated first, then a seed gradient is placed on the loss and carried from outputs
 * to inputs, one node at a time. Leaf gradients are built in new buffers and stored only after the
 * device has finished without error, so a failed pass leaves the leaves' gradients as they were.
 * The scaled entry point checks its scale and then runs the same pass with that scale as the seed.
 */
#include "stdlib/cuda/cuda_backward.h"

#include <cmath>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_gradient_rules.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_backward";
constexpr const char* kScaledName = "autograd_backward_scaled";
// The largest finite float32, held as a double so that double inputs can be compared with it
// directly.
constexpr double kFloatMax = 3.4028234663852886e38;

// A finished gradient waiting to be stored. It keeps the new buffer alive until the whole pass is
// known to have succeeded.
struct PendingLeafGradient {
    GCTensor* leaf;
    AgCudaAllocationRef gradient;
};

// Checks the whole graph before the pass allocates or computes anything. Inner nodes need valid
// saved versions; leaves need a consistent stored gradient.
void validate_nodes(const std::vector<GCTensor*>& order, const GCTensor* loss, float scale, int line) {
    const int32_t device = loss->device_data->device;
    for (const GCTensor* t : order) {
        if (!ag_tensor_is_resident(t)) {
            ag_fail(kName, "(): mixed CPU/CUDA graphs are not supported yet; create leaves directly on CUDA", line);
        }
        ag_cuda_require_tensor(kName, t, line);
        if (t->device_data->device != device) ag_fail(kName, "(): graph spans multiple CUDA devices", line);
        if (t->op != TensorOp::leaf) {
            ag_validate_saved_versions(kName, t, line);
            continue;
        }
        if (!t->grad.empty()) {
            ag_fail(kName,
                    "(): CUDA leaf has a legacy host gradient; call zero_grad() after recreating the parameter on CUDA",
                    line);
        }
        const float s = t->device_grad_scale;
        // A stored scale is finite and not negative, and a leaf without a device gradient must
        // have scale 0.
        if (!std::isfinite(s) || s < 0 || (!t->device_grad && s != 0)) {
            ag_fail(kName, "(): corrupted persistent CUDA gradient scale", line);
        }
        if (!t->device_grad) continue;
        ag_cuda_require_f32_allocation(kName, t, t->device_grad, "persistent gradient", line);
        // Gradients can be added only at the same scale: one stored at 1024 accepts another pass
        // at 1024 but not one at 1, as their sum would have no single scale. A stored scale of 0
        // matches any pass.
        if (t->requires_grad && s != 0 && s != scale) {
            ag_fail(kName,
                    "(): cannot accumulate CUDA gradients with different loss scales; call unscale_gradients() or "
                    "zero_grad() first",
                    line);
        }
    }
}

// Makes a one-element seed and also records its value in the pass, where it can be read without a
// download from the device.
AgCudaAllocationRef filled_seed(AgCudaBackwardPass& pass, float value, int line) {
    AgCudaAllocationRef seed = ag_cuda_allocate_kind(kName, 1, TensorStorage::float32, line);
    if (!ZevoCudaDriver::instance().fill_f32(seed->handle, value, 1, 0)) ag_cuda_fail(kName, line);
    pass.uniform_seed = true;
    pass.seed_value = value;
    return seed;
}

AgCudaAllocationRef make_seed(AgCudaBackwardPass& pass, const Value* args, int argc, const GCTensor* loss,
                              float scale, bool scaled, int line) {
    // In a scaled pass args[1] is the scale, not a gradient, so this branch must come first.
    // Seeding with the scale multiplies every resulting gradient by it, by the chain rule.
    if (scaled) {
        if (loss->host.count != 1) ag_fail(kScaledName, "(): loss must be a scalar tensor", line);
        return filled_seed(pass, scale, line);
    }
    if (argc < 2 || args[1].is_nil()) {
        if (loss->host.count != 1) ag_fail(kName, "(): non-scalar outputs require an explicit gradient", line);
        return filled_seed(pass, 1.0f, line);
    }
    const Value gradient = ag_coerce_tensor(kName, args[1], line, TensorDType::float32);
    // Coercion may have produced a new tensor that nothing else refers to; the root keeps it alive
    // until the seed is built.
    GCNativeRoot root(gradient);
    const GCTensor* g = gradient.as_tensor();
    if (g->shape != loss->shape) ag_fail(kName, "(): supplied gradient shape does not match output", line);
    const uint64_t n = loss->host.count;
    // A gradient already on the device is copied there, so the seed does not share storage with
    // the caller's tensor.
    if (ag_tensor_is_resident(g)) {
        ag_cuda_require_same_device(kName, loss, g, line);
        ag_cuda_require_float32(kName, g, line);
        AgCudaAllocationRef seed = ag_cuda_allocate_kind(kName, n, TensorStorage::float32, line);
        ag_cuda_copy_all(kName, *g->device_data, *seed, line);
        return seed;
    }
    if (!g->host.host_valid) ag_fail(kName, "(): supplied CPU gradient is not host-readable", line);
    ag_preflight_bytes(n * sizeof(float), kName, line);
    AgTemporaryBytes held(n * sizeof(float));
    std::vector<float> values(n);
    for (uint64_t i = 0; i < n; ++i) {
        const double x = g->host[i];
        if (!std::isfinite(x)) ag_fail(kName, "(): supplied gradient is not finite", line);
        const float f = static_cast<float>(x);
        // A finite double can still be too large for float32: 1e39 passes the check above and is
        // refused here.
        if (std::fabs(x) > kFloatMax || !std::isfinite(f)) {
            ag_fail(kName, "(): supplied gradient overflows CUDA float32", line);
        }
        values[i] = f;
    }
    // A single value goes through filled_seed, so it is recorded as uniform like the default seed.
    if (n == 1) return filled_seed(pass, values[0], line);
    AgCudaAllocationRef seed = ag_cuda_allocate_kind(kName, n, TensorStorage::float32, line);
    if (!ZevoCudaDriver::instance().upload_f32(seed->handle, 0, values.data(), n)) ag_cuda_fail(kName, line);
    return seed;
}

}  // namespace

Value ag_backward_cuda(const Value* args, int argc, int line, float scale, bool scaled) {
    if (!std::isfinite(scale) || !(scale > 0)) ag_fail(kName, "(): invalid internal CUDA gradient scale", line);
    GCTensor* loss = ag_need_tensor(kName, args[0], 0, line);
    ag_cuda_require_tensor(kName, loss, line);
    if (!loss->requires_grad) ag_fail(kName, "(): tensor does not require gradients", line);
    bool retain_graph = false;
    if (argc >= 3) {
        if (!args[2].is_bool()) ag_fail(kName, "(): retain_graph must be a bool", line);
        retain_graph = args[2].as_bool();
    }
    const std::vector<GCTensor*> order = ag_topological_graph(kName, loss, line);
    validate_nodes(order, loss, scale, line);

    AgCudaBackwardPass pass;
    pass.loss = loss;
    pass.gradients.emplace(loss, make_seed(pass, args, argc, loss, scale, scaled, line));
    // Reverse order handles a node after all the nodes that use it, so its gradient is complete
    // before it is passed on to its inputs.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GCTensor* node = *it;
        if (node->op == TensorOp::leaf) continue;
        auto found = pass.gradients.find(node);
        // No entry means no gradient reached this node, so it has nothing to pass on.
        if (found == pass.gradients.end()) continue;
        // This is a copy of the reference, so the buffer stays alive whatever the node's rule does
        // to pass.gradients.
        const AgCudaAllocationRef g = found->second;
        ag_cuda_backward_node(pass, node, g, line);
    }

    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::vector<PendingLeafGradient> pending;
    for (GCTensor* t : order) {
        if (t->op != TensorOp::leaf || !t->requires_grad) continue;
        auto found = pass.gradients.find(t);
        if (found == pass.gradients.end()) continue;
        const uint64_t n = t->host.count;
        AgCudaAllocationRef fresh = ag_cuda_allocate_kind(kName, n, TensorStorage::float32, line);
        // With a stored gradient the new buffer receives old plus new, for example 0.5 + 0.25 =
        // 0.75, and the stored one is not written to. Without one it receives a copy, so the leaf
        // does not share a buffer with the pass.
        if (t->device_grad) {
            ag_cuda_require_f32_allocation(kName, t, t->device_grad, "persistent gradient", line);
            ag_cuda_copy_all(kName, *t->device_grad, *fresh, line);
            if (!driver.add_f32(fresh->handle, found->second->handle, fresh->handle, n)) ag_cuda_fail(kName, line);
        } else {
            ag_cuda_copy_all(kName, *found->second, *fresh, line);
        }
        pending.push_back({t, std::move(fresh)});
    }
    // Asynchronous failures of any kernel of the pass surface here, before
    // a single leaf has changed.
    if (!driver.synchronize()) ag_cuda_fail(kName, line);
    // No device work remains here, only moves and assignments. The scale is stored with each
    // gradient for the check in validate_nodes on a later pass.
    for (PendingLeafGradient& p : pending) {
        p.leaf->device_grad = std::move(p.gradient);
        p.leaf->device_grad_scale = scale;
    }
    // Done last, so a pass that failed earlier still has its graph. Leaves are skipped because
    // they hold the results.
    if (!retain_graph) {
        for (GCTensor* t : order)
            if (t->op != TensorOp::leaf) ag_release_graph(t);
    }
    return Value::nil();
}

// Validates under its own name, then passes args on unchanged; make_seed knows from the scaled
// flag how to read args[1].
Value b_autograd_backward_scaled(const Value* args, int argc, int line) {
    need_args(kScaledName, argc, 2, 3, line);
    GCTensor* loss = ag_need_tensor(kScaledName, args[0], 0, line);
    if (!ag_tensor_is_resident(loss)) ag_fail(kScaledName, "(): resident CUDA tensors are required", line);
    if (loss->host.count != 1) ag_fail(kScaledName, "(): loss must be a scalar tensor", line);
    const double d = need_num(kScaledName, args[1], 1, line);
    const float s = static_cast<float>(d);
    if (!std::isfinite(d) || d <= 0 || d > kFloatMax || !std::isfinite(s) || !(s > 0)) {
        ag_fail(kScaledName, "(): scale must be a positive finite CUDA float32", line);
    }
    // Tested after rounding to float32, so a double such as 1 + 1e-9 also counts as 1.
    if (s == 1.0f) ag_fail(kScaledName, "(): scale 1 is already unscaled; use backward()", line);
    // Very small scales fail here: 1e-39 is a positive float32, but its reciprocal, about 1e39,
    // exceeds the float32 range.
    const double r = 1.0 / static_cast<double>(s);
    const float rf = static_cast<float>(r);
    if (!std::isfinite(r) || !std::isfinite(rf) || !(rf > 0)) {
        ag_fail(kScaledName, "(): reciprocal scale must be representable as positive CUDA float32", line);
    }
    if (argc == 3 && !args[2].is_bool()) ag_fail(kScaledName, "(): retain_graph must be a bool", line);
    try {
        return ag_backward_cuda(args, argc, line, s, true);
    } catch (JitThrow& error) {
        // The shared pass reports errors as autograd_backward, so that prefix is replaced with the
        // name the script called. Messages that already carry the scaled name do not match and
        // stay as they are. The error is caught by reference, so the rethrow carries the edited
        // text.
        static constexpr std::string_view kPrefix = "autograd_backward():";
        if (error.message.starts_with(kPrefix)) {
            error.message.replace(0, kPrefix.size(), "autograd_backward_scaled():");
        }
        throw;
    }
}

}  // namespace ZevoStd
