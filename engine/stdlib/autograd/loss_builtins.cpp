// Pairwise losses averaged over the broadcast elements: autograd_mse,
// _bce and _bce_logits, computed in double precision on the CPU.

#include <cmath>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_arithmetic.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Each row pairs a script-visible name with its function, its signature text and its help text.
// All three functions are thin wrappers that hand ag_pair_loss their TensorOp, and that op picks
// the formula.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_mse", b_autograd_mse>("autograd_mse(prediction, target)",
        "Returns the mean squared error loss."),
    named<"autograd_bce", b_autograd_bce>("autograd_bce(prediction, target)",
        "Returns the binary cross-entropy loss of probabilities."),
    named<"autograd_bce_logits", b_autograd_bce_logits>("autograd_bce_logits(logits, target)",
        "Returns the binary cross-entropy loss of logits."),
};

// Written as a positive range test so that NaN, which fails both comparisons, counts as outside. A
// "v < 0 || v > 1" test would let it through.
bool unit_interval(double v) { return v >= 0 && v <= 1; }

// One element's contribution to the summed loss.
template <TensorOp Op>
double term(const char* name, double p, double y, int line) {
    // The op is a template argument, so the formula is chosen at compile time and the per-element
    // loop in mean_loss carries no branch on it.
    if constexpr (Op == TensorOp::mse) {
        return (p - y) * (p - y);
    } else if constexpr (Op == TensorOp::bce) {
        // Both sides are checked before any logarithm is taken. One bad element aborts the whole
        // call through ag_fail, before a tensor is made.
        if (!unit_interval(p) || !unit_interval(y)) {
            ag_fail(name, "(): probabilities and targets must be between 0 and 1", line);
        }
        // The linear map keeps both logarithms finite: p = 0 gives 1e-12, p = 1 gives
        // 0.999999999999, and p = 0.5 stays at 0.5.
        const double q = 1e-12 + p * 0.999999999998;  // clamped into [1e-12, 1 - 1e-12]
        // With p = 0.5 and y = 1 only the second logarithm counts and the term is -log(0.5), about
        // 0.693. Targets between 0 and 1 blend the two logarithms.
        return -((1 - y) * std::log(1 - q) + std::log(q) * y);
    } else {
        // Only the target has a range here, since a logit may be any real number. A NaN logit
        // passes this check, turns the sum into NaN and is refused by ag_pair_loss.
        if (!unit_interval(y)) ag_fail(name, "(): targets must be between 0 and 1", line);
        // The stable form: never exponentiates a positive number.
        const double m = p >= 0 ? p : 0;
        // For p = 2, y = 1 this is (2 - 2) + log1p(exp(-2)), about 0.127. For p = -1000, y = 1 it
        // is 1000 + log1p(0) = 1000, where the direct sigmoid form would take the log of zero.
        return (m - y * p) + std::log1p(std::exp(-std::fabs(p)));
    }
}

// Walks the n elements of the broadcast shape and maps each flat index back into both operands, so
// a smaller operand is reread instead of expanded. For mse, p = [1, 2] against y = [0] gives (1 +
// 4) / 2 = 2.5. An n of zero would give NaN, which ag_pair_loss refuses.
template <TensorOp Op>
double mean_loss(const char* name, const GCTensor* pred, const GCTensor* target, const std::vector<uint64_t>& shape,
                 uint64_t n, int line) {
    double s = 0.0;
    for (uint64_t i = 0; i < n; ++i) {
        const double p = pred->host[ag_broadcast_index(i, shape, pred->shape)];
        const double y = target->host[ag_broadcast_index(i, shape, target->shape)];
        s += term<Op>(name, p, y, line);
    }
    return s / static_cast<double>(n);
}

// mse of two resident tensors of one shape, as three recorded operations:
// mean(mul(sub(p, y), sub(p, y))).
Value device_mse(const char* name, const Value& prediction, const Value& target, TensorOp op, int line) {
    if (op != TensorOp::mse) ag_fail(name, "(): resident CUDA currently supports mse loss only", line);
    GCTensor* p = prediction.as_tensor();
    GCTensor* y = target.as_tensor();
    ag_cuda_require_same_device(name, p, y, line);
    ag_cuda_require_float32(name, p, line);
    ag_cuda_require_float32(name, y, line);
    if (p->shape != y->shape) ag_fail(name, "(): resident CUDA mse currently requires identical shapes", line);
    const Value pair[] = {prediction, target};
    const Value d = ag_binary_op("autograd_sub", pair, 2, line, TensorOp::sub);
    // The difference is held only by this C++ frame while the next operation allocates, so it must
    // be rooted or a collection could take it. The same holds for q below.
    GCNativeRoot d_root(d);
    // The one difference tensor serves as both factors, so the subtraction is run and recorded
    // once.
    const Value squares[] = {d, d};
    const Value q = ag_binary_op("autograd_mul", squares, 2, line, TensorOp::mul);
    GCNativeRoot q_root(q);
    return ag_reduce_all("autograd_mean", &q, 1, line, TensorOp::mean);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_loss_builtin_entries() noexcept { return kEntries; }

// Shared body of the three loss builtins. It coerces both arguments to tensors, checks them, works
// out the broadcast shape, then either hands resident operands to device_mse or sums on the host
// and records a scalar result with p and y as its parents.
Value ag_pair_loss(const char* name, const Value* args, int argc, int line, TensorOp op) {
    need_args(name, argc, 2, 2, line);
    // The prediction is coerced in float64 whatever the target is.
    const Value prediction = ag_coerce_tensor(name, args[0], line, TensorDType::float64);
    // Coercing the target may allocate, so the prediction is rooted first.
    GCNativeRoot prediction_root(prediction);
    const Value target = ag_coerce_tensor(name, args[1], line, prediction.as_tensor()->host.dtype);
    GCNativeRoot target_root(target);
    GCTensor* p = prediction.as_tensor();
    GCTensor* y = target.as_tensor();
    ag_check_graph_operand(name, p, line);
    ag_check_graph_operand(name, y, line);
    const std::vector<uint64_t> shape = ag_broadcast_shape(name, p->shape, y->shape, line);
    const uint64_t n = ag_numel(name, shape, line);
    // One resident operand is enough to leave the host path, because mean_loss reads values from
    // the host buffers.
    if (ag_tensor_is_resident(p) || ag_tensor_is_resident(y)) return device_mse(name, prediction, target, op, line);

    double loss;
    switch (op) {
    case TensorOp::mse: loss = mean_loss<TensorOp::mse>(name, p, y, shape, n, line); break;
    case TensorOp::bce: loss = mean_loss<TensorOp::bce>(name, p, y, shape, n, line); break;
    // Anything other than mse and bce lands here. A new pairwise op needs its own case, or it
    // would be computed as bce_logits.
    default: loss = mean_loss<TensorOp::bce_logits>(name, p, y, shape, n, line); break;
    }
    // The negated comparison refuses NaN as well as both infinities, since NaN fails the <= test.
    // The constant is the largest finite double.
    if (!(std::fabs(loss) <= 1.7976931348623157e308)) ag_fail(name, "(): loss is not finite", line);
    return ag_make_tensor(name, {loss}, {}, p->requires_grad || y->requires_grad, op, {p, y}, line,
                          ag_result_dtype(p->host.dtype, y->host.dtype));
}

Value b_autograd_mse(const char* self, const Value* args, int argc, int line) {
    return ag_pair_loss(self, args, argc, line, TensorOp::mse);
}

Value b_autograd_bce(const char* self, const Value* args, int argc, int line) {
    return ag_pair_loss(self, args, argc, line, TensorOp::bce);
}

Value b_autograd_bce_logits(const char* self, const Value* args, int argc, int line) {
    return ag_pair_loss(self, args, argc, line, TensorOp::bce_logits);
}

}  // namespace ZevoStd
