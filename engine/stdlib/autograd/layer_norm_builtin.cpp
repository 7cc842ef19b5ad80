// autograd_layer_norm on host tensors: every row of the last axis to zero
// mean and unit variance, then an optional elementwise weight and bias.

#include <cmath>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_forward.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/layer_norm.h"
#include "stdlib/autograd/tensor_arithmetic.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_layer_norm";

// No argument limits are given here; the builtin checks for one to four arguments itself.
constexpr BuiltinEntry kEntries[] = {
    {"autograd_layer_norm", b_autograd_layer_norm, "autograd_layer_norm(tensor, [weight], [bias], [epsilon])",
     "Normalizes the last dimension of a tensor with optional scale and shift."},
};

// The weight or bias at position index, or null when absent or nil.
GCTensor* row_parameter(const Value* args, int argc, int index, uint64_t d, const char* refusal, int line) {
    // Accepting nil lets a call give a bias without a weight, as in (x, nil, bias). The argc test
    // comes first so a missing argument is never read.
    if (argc <= index || args[index].is_nil()) return nullptr;
    GCTensor* p = ag_need_tensor(kName, args[index], index, line);
    ag_check_graph_operand(kName, p, line);
    // The shape must be exactly [d]; [1, d] is refused although it holds as many elements.
    if (p->shape.size() != 1 || p->shape[0] != d) ag_fail(kName, refusal, line);
    return p;
}

// The parents of a result, x first, and whether any of them needs a gradient.
struct Inputs {
    std::vector<GCTensor*> parents;
    bool requires_grad = false;
};

// The order x, weight, bias is what the gradient rule relies on when it picks parents by index. A
// tensor used as both weight and bias is listed twice, once for each role.
Inputs inputs_of(GCTensor* x, GCTensor* weight, GCTensor* bias) {
    Inputs in;
    for (GCTensor* p : {x, weight, bias}) {
        if (!p) continue;
        in.parents.push_back(p);
        in.requires_grad = in.requires_grad || p->requires_grad;
    }
    return in;
}

// One thread per row; with a gradient each row's mean and reciprocal
// standard deviation stay on the device with the result.
Value device_layer_norm(GCTensor* x, GCTensor* weight, GCTensor* bias, double epsilon, int line) {
    const uint64_t d = x->shape.back(), rows = x->host.count / d;
    // The product is tested as well as its factors: 70000 rows of 70000 fit 32 bits separately,
    // but their 4.9 billion elements do not.
    if (d > UINT32_MAX || rows > UINT32_MAX || x->host.count > UINT32_MAX) {
        ag_fail(kName, "(): CUDA dimensions are too large", line);
    }
    Inputs inputs = inputs_of(x, weight, bias);
    // Copied out before the parents are moved into the new tensor, since the flag is needed again
    // further down.
    const bool requires_grad = inputs.requires_grad;
    std::vector<uint64_t> shape = x->shape;
    const Value result = ag_make_cuda_tensor(kName, std::move(shape), requires_grad, TensorOp::layer_norm,
                                             std::move(inputs.parents), line, TensorDType::float32);
    GCNativeRoot root(result);
    GCTensor* out = result.as_tensor();
    // Both stay empty when no gradient is needed, and the kernel then gets handle 0 for them, just
    // as it does for an absent weight or bias.
    AgCudaAllocationRef means, rstds;
    if (requires_grad) {
        means = ag_cuda_allocate_kind(kName, rows, TensorStorage::float32, line);
        rstds = ag_cuda_allocate_kind(kName, rows, TensorStorage::float32, line);
        // With two parents, the list alone cannot tell a weight from a bias, so these flags record
        // which operands are present.
        ag_set_op_indices(out, {weight ? 1u : 0u, bias ? 1u : 0u}, kName, line);
        out->saved_scalar = epsilon;
    }
    if (!ag_cuda_layer_norm_f32(ag_cuda_handle(x), weight ? ag_cuda_handle(weight) : 0,
                                bias ? ag_cuda_handle(bias) : 0, ag_cuda_handle(out), means ? means->handle : 0,
                                rstds ? rstds->handle : 0, rows, d, static_cast<float>(epsilon))) {
        ag_cuda_fail(kName, line);
    }
    if (requires_grad) {
        // The result takes ownership only after the kernel has succeeded: slot 0 holds the row
        // means and slot 1 the reciprocal deviations.
        out->device_saved[0] = std::move(means);
        out->device_saved[1] = std::move(rstds);
    }
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_layer_norm_builtin_entries() noexcept { return kEntries; }

Value b_autograd_layer_norm(const Value* args, int argc, int line) {
    need_args(kName, argc, 1, 4, line);
    GCTensor* x = ag_need_tensor(kName, args[0], 0, line);
    ag_check_graph_operand(kName, x, line);
    if (x->shape.empty()) ag_fail(kName, "(): input must have at least one dimension", line);
    const uint64_t d = x->shape.back();
    GCTensor* weight = row_parameter(args, argc, 1, d, "(): weight shape must match the last input dimension", line);
    GCTensor* bias = row_parameter(args, argc, 2, d, "(): bias shape must match the last input dimension", line);
    // Used whenever fewer than four arguments are given.
    double epsilon = 1e-5;
    if (argc == 4) {
        epsilon = need_num(kName, args[3], 3, line);
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too. The lower bound keeps the divisor positive for a constant row: its
        // deviation is 0, and with 1e-5 the divisor is about 0.00316.
        if (!(epsilon >= 1e-12 && epsilon <= 0.1)) ag_fail(kName, "(): epsilon must be between 1e-12 and 0.1", line);
    }
    // The location of x chooses the path. On the device path, x and both parameters must pass the
    // device and float32 checks before anything is allocated.
    if (ag_tensor_is_resident(x)) {
        ag_cuda_require_tensor(kName, x, line);
        ag_cuda_require_float32(kName, x, line);
        for (const GCTensor* p : {weight, bias}) {
            if (!p) continue;
            ag_cuda_require_same_device(kName, x, p, line);
            ag_cuda_require_float32(kName, p, line);
        }
        return device_layer_norm(x, weight, bias, epsilon, line);
    }
    // Here x is on the host while a parameter is on the device, so the device requirement is put
    // to x.
    if ((weight && ag_tensor_is_resident(weight)) || (bias && ag_tensor_is_resident(bias))) {
        ag_cuda_require_tensor(kName, x, line);
    }

    const uint64_t n = x->host.count;
    // Covers the output, at 8 bytes per double, before the vector is allocated.
    ag_preflight_bytes(8 * n, kName, line);
    std::vector<double> out(n);
    const std::vector<double> w = weight ? weight->host.to_vector() : std::vector<double>();
    const std::vector<double> b = bias ? bias->host.to_vector() : std::vector<double>();
    // Null pointers mark absent operands for the row code, which then skips the scaling or the
    // shift.
    const double* wp = weight ? w.data() : nullptr;
    const double* bp = bias ? b.data() : nullptr;
    // All leading axes are folded into rows: shape [2, 3, 4] has 24 elements and gives 6 rows of
    // 4.
    const uint64_t rows = n / d;
    const bool finite = ag_reads_float64(x->host)
                            ? ag_layer_norm_forward_rows(AgFloat64Reader{x->host.bytes.data()}, rows, d, epsilon, wp, bp,
                                                         out.data())
                            : ag_layer_norm_forward_rows(AgBufferReader{&x->host}, rows, d, epsilon, wp, bp, out.data());
    // The forward pass stops at the first non-finite value and leaves out partly written, so no
    // tensor may be built from it.
    if (!finite) ag_fail(kName, "(): result is not finite", line);

    // The result type is folded over the operands present, starting from x. The arithmetic above
    // ran in wider precision whatever this type is.
    TensorDType dtype = x->host.dtype;
    if (weight) dtype = ag_result_dtype(dtype, weight->host.dtype);
    if (bias) dtype = ag_result_dtype(dtype, bias->host.dtype);
    Inputs inputs = inputs_of(x, weight, bias);
    const bool requires_grad = inputs.requires_grad;
    std::vector<uint64_t> shape = x->shape;
    Value result = ag_make_tensor(kName, std::move(out), std::move(shape), requires_grad, TensorOp::layer_norm,
                                  std::move(inputs.parents), line, dtype);
    // The gradient rule refuses a node without exactly two flags and reads epsilon from
    // saved_scalar, so both must be set on any result that tracks gradients.
    if (requires_grad) {
        GCTensor* t = result.as_tensor();
        ag_set_op_indices(t, {weight ? 1u : 0u, bias ? 1u : 0u}, kName, line);
        t->saved_scalar = epsilon;
    }
    return result;
}

}  // namespace ZevoStd
