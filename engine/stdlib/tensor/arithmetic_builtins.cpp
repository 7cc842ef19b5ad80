// Elementwise arithmetic with broadcasting: autograd_add, _sub, _mul, _div
// and _neg. CPU results are computed in double precision and packed into the
// result dtype.

#include <cmath>
#include <string>

#include "gc.h"
#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/tensor/tensor_arithmetic.h"
#include "stdlib/tensor/tensor_builtins.h"
#include "stdlib/tensor/tensor_creation.h"
#include "stdlib/tensor/tensor_graph.h"
#include "stdlib/tensor/tensor_memory.h"
#include "stdlib/tensor/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    {"autograd_add", b_autograd_add}, {"autograd_sub", b_autograd_sub}, {"autograd_mul", b_autograd_mul},
    {"autograd_div", b_autograd_div}, {"autograd_neg", b_autograd_neg},
};

TensorDType tensor_dtype_of(const Value& v) { return v.as_tensor()->host.dtype; }

// One result element; the divisor test comes before the division.
template <TensorOp Op>
double apply(const char* name, double a, double b, int line) {
    double r;
    if constexpr (Op == TensorOp::add) {
        r = a + b;
    } else if constexpr (Op == TensorOp::sub) {
        r = a - b;
    } else if constexpr (Op == TensorOp::mul) {
        r = a * b;
    } else {
        // The comparison matches -0.0 as well as 0.0, and 0 / 0 is reported as a division by zero
        // rather than as a non-finite result.
        if (b == 0.0) ag_fail(name, "(): division by zero", line);
        r = a / b;
    }
    // The test is negated so that NaN fails too, since a <= comparison with NaN is false. The
    // constant is the largest finite double, so 1e308 * 10, which becomes infinity, stops here.
    if (!(std::fabs(r) <= 1.7976931348623157e308)) ag_fail(name, "(): result is not finite", line);
    return r;
}

template <TensorOp Op>
void compute(const char* name, const GCTensor* l, const GCTensor* r, const std::vector<uint64_t>& shape,
             std::vector<double>& out, int line) {
    const uint64_t n = out.size();
    if (l->shape == shape && r->shape == shape) {
        // Equal shapes map every index to itself.
        for (uint64_t i = 0; i < n; ++i) out[i] = apply<Op>(name, l->host[i], r->host[i], line);
        return;
    }
    for (uint64_t i = 0; i < n; ++i) {
        const double a = l->host[ag_broadcast_index(i, shape, l->shape)];
        const double b = r->host[ag_broadcast_index(i, shape, r->shape)];
        out[i] = apply<Op>(name, a, b, line);
    }
}

}  // namespace

std::span<const BuiltinEntry> autograd_arithmetic_builtin_entries() noexcept { return kEntries; }

// A mixed pair gives float64 if either side is float64 and float32 otherwise, so two different
// dtypes that are not float64 still meet in float32. The order of the arguments does not matter.
TensorDType ag_result_dtype(TensorDType a, TensorDType b) noexcept {
    if (a == b) return a;
    if (a == TensorDType::float64 || b == TensorDType::float64) return TensorDType::float64;
    return TensorDType::float32;
}

std::vector<uint64_t> ag_broadcast_shape(const char* name, const std::vector<uint64_t>& left,
                                         const std::vector<uint64_t>& right, int line) {
    // Axes are matched from the last one backwards, and the shorter shape is read as if padded
    // with 1 in front. {4, 1, 3} with {2, 1} gives 3, then 2, then 4, so out becomes {4, 2, 3}.
    const std::size_t rank = left.size() > right.size() ? left.size() : right.size();
    if (rank > 8) ag_fail(name, "(): broadcast rank is too large", line);
    std::vector<uint64_t> out(rank);
    for (std::size_t i = 0; i < rank; ++i) {
        const uint64_t a = i < left.size() ? left[left.size() - 1 - i] : 1;
        const uint64_t b = i < right.size() ? right[right.size() - 1 - i] : 1;
        if (a != b && a != 1 && b != 1) {
            ag_fail(name, "(): shapes " + ag_shape_text(left) + " and " + ag_shape_text(right) + " cannot broadcast", line);
        }
        out[rank - 1 - i] = a == 1 ? b : a;
    }
    ag_numel(name, out, line);
    return out;
}

// Turns a flat row-major position in the result into the position of the operand element that
// feeds it. For result {2, 3} and operand {2, 1}, flat 5 has last coordinate 2, which the size-1
// axis drops, and first coordinate 1, so the index is 1. No result dimension may be zero, because
// each one is a divisor; compute makes no call for an empty result.
uint64_t ag_broadcast_index(uint64_t flat, const std::vector<uint64_t>& result, const std::vector<uint64_t>& operand) {
    const std::size_t rank = result.size();
    const std::size_t r = operand.size();
    uint64_t index = 0, stride = 1, remaining = flat;
    for (std::size_t j = 0; j < rank; ++j) {
        const uint64_t dim = result[rank - 1 - j];
        const uint64_t coordinate = remaining % dim;
        remaining /= dim;
        if (j < r) {
            const uint64_t d = operand[r - 1 - j];
            // An operand axis of size 1 repeats its one element, so its coordinate must not move
            // the index. Axes beyond the operand's rank are skipped by the j < r test, which
            // repeats the whole operand.
            if (d != 1) index += coordinate * stride;
            stride *= d;
        }
    }
    return index;
}

Value ag_binary_op(const char* name, const Value* args, int argc, int line, TensorOp op) {
    need_args(name, argc, 2, 2, line);
    // A non-tensor operand is coerced with the dtype of the tensor beside it: the left one looks
    // at args[1], the right one at the converted left. Without a tensor in args[1], the left is
    // coerced with float64.
    const TensorDType left_dtype = args[1].is_tensor() ? tensor_dtype_of(args[1]) : TensorDType::float64;
    const Value left = ag_coerce_tensor(name, args[0], line, left_dtype);
    // Coercion can yield a tensor that nothing else refers to, so it is rooted before the second
    // coercion, which may allocate. Both roots last until the result tensor has been built.
    GCNativeRoot left_root(left);
    const Value right = ag_coerce_tensor(name, args[1], line, tensor_dtype_of(left));
    GCNativeRoot right_root(right);
    GCTensor* l = left.as_tensor();
    GCTensor* r = right.as_tensor();
    ag_check_graph_operand(name, l, line);
    ag_check_graph_operand(name, r, line);
    std::vector<uint64_t> shape = ag_broadcast_shape(name, l->shape, r->shape, line);
    const uint64_t n = ag_numel(name, shape, line);
    if (ag_tensor_is_resident(l) || ag_tensor_is_resident(r)) ag_cuda_device_path(name, line);

    ag_preflight_bytes(n * sizeof(double), name, line);
    std::vector<double> out(n);
    switch (op) {
    case TensorOp::add: compute<TensorOp::add>(name, l, r, shape, out, line); break;
    case TensorOp::sub: compute<TensorOp::sub>(name, l, r, shape, out, line); break;
    case TensorOp::mul: compute<TensorOp::mul>(name, l, r, shape, out, line); break;
    // An op other than add, sub and mul is computed as a division, so callers must pass one of the
    // four.
    default: compute<TensorOp::div>(name, l, r, shape, out, line); break;
    }
    // The parent order {l, r} matters: the gradient rules take parent 0 as the left operand and
    // parent 1 as the right, which sub and div do not treat alike.
    return ag_make_tensor(name, std::move(out), std::move(shape), l->requires_grad || r->requires_grad, op, {l, r},
                          line, ag_result_dtype(l->host.dtype, r->host.dtype));
}

Value b_autograd_add(const Value* args, int argc, int line) {
    return ag_binary_op("autograd_add", args, argc, line, TensorOp::add);
}
Value b_autograd_sub(const Value* args, int argc, int line) {
    return ag_binary_op("autograd_sub", args, argc, line, TensorOp::sub);
}
Value b_autograd_mul(const Value* args, int argc, int line) {
    return ag_binary_op("autograd_mul", args, argc, line, TensorOp::mul);
}
Value b_autograd_div(const Value* args, int argc, int line) {
    return ag_binary_op("autograd_div", args, argc, line, TensorOp::div);
}

Value b_autograd_neg(const Value* args, int argc, int line) {
    constexpr const char* name = "autograd_neg";
    need_args(name, argc, 1, 1, line);
    GCTensor* t = ag_need_tensor(name, args[0], 0, line);
    ag_check_graph_operand(name, t, line);
    if (ag_tensor_is_resident(t)) ag_cuda_device_path(name, line);
    // The signs are flipped in a separate vector of doubles, so the operand's own buffer keeps its
    // values.
    std::vector<double> values = t->host.to_vector();
    for (double& v : values) v = -v;  // exact in every dtype
    std::vector<uint64_t> shape = t->shape;
    return ag_make_tensor(name, std::move(values), std::move(shape), t->requires_grad, TensorOp::neg, {t}, line,
                          t->host.dtype);
}

}  // namespace ZevoStd
