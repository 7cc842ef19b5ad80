// Elementwise arithmetic with broadcasting: autograd_add, _sub, _mul, _div
// and _neg. CPU results are computed in double precision and packed into the
// result dtype.

#include <cmath>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_forward.h"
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

constexpr BuiltinEntry kEntries[] = {
    named<"autograd_add", b_autograd_add>("autograd_add(a, b)",
        "Adds two tensors with broadcasting."),
    named<"autograd_sub", b_autograd_sub>("autograd_sub(a, b)",
        "Subtracts two tensors with broadcasting."),
    named<"autograd_mul", b_autograd_mul>("autograd_mul(a, b)",
        "Multiplies two tensors element by element with broadcasting."),
    named<"autograd_div", b_autograd_div>("autograd_div(a, b)",
        "Divides two tensors element by element with broadcasting."),
    named<"autograd_neg", b_autograd_neg, 1, 1>("autograd_neg(tensor)",
        "Negates every element of a tensor."),
};

// The value must already hold a tensor; callers test is_tensor or coerce first.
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
        if (b == 0.0) ag_fail(name, "(): division by zero", line);
        r = a / b;
    }
    // The negated comparison rejects not-a-number along with infinity, so 1e308 * 10 fails here.
    // The test looks at the double result, before it is packed into a possibly narrower dtype.
    if (!(std::fabs(r) <= 1.7976931348623157e308)) ag_fail(name, "(): result is not finite", line);
    return r;
}

// Fills out, which the caller has already sized to the element count of shape. The operation is a
// template parameter, so it is chosen once per call and not again for each element.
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
        // Each operand finds its own element from the flat result index, so an axis of size 1 is
        // read repeatedly without building an expanded copy.
        const double a = l->host[ag_broadcast_index(i, shape, l->shape)];
        const double b = r->host[ag_broadcast_index(i, shape, r->shape)];
        out[i] = apply<Op>(name, a, b, line);
    }
}

// Two resident operands: equal shapes run one binary kernel; an add of a
// [features] bias to the last axis runs the bias kernel.
Value device_two_tensors(const char* name, GCTensor* l, GCTensor* r, std::vector<uint64_t>&& shape, uint64_t n,
                         TensorOp op, int line) {
    // A pair with one resident and one host tensor also arrives here, so the checks come before
    // any device handle is read.
    ag_cuda_require_same_device(name, l, r, line);
    ag_cuda_require_float32(name, l, line);
    ag_cuda_require_float32(name, r, line);
    const bool requires_grad = l->requires_grad || r->requires_grad;
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    if (l->shape == r->shape) {
        if (op == TensorOp::div) {
            ag_fail(name,
                    "(): resident CUDA tensor division awaits a finite-check kernel; division by a non-zero numeric "
                    "scalar is supported",
                    line);
        }
        const Value result = ag_make_cuda_tensor(name, std::move(shape), requires_grad, op, {l, r}, line,
                                                 TensorDType::float32);
        GCNativeRoot root(result);
        const uint64_t a = ag_cuda_handle(l), b = ag_cuda_handle(r), out = ag_cuda_handle(result.as_tensor());
        // Division has already left above, so the last branch can only mean subtraction.
        const bool ok = op == TensorOp::add   ? driver.add_f32(a, b, out, n)
                        : op == TensorOp::mul ? driver.multiply_f32(a, b, out, n)
                                              : ag_cuda_subtract_f32(a, b, out, n);
        if (!ok) ag_cuda_fail(name, line);
        return result;
    }
    const uint64_t cols = shape.empty() ? 0 : shape.back();
    // The bias must be the right operand, and the result must keep the left shape. For [4, 8] plus
    // [8], n is 32 and cols is 8, which makes 4 rows. The order of the tests matters: cols is
    // known to be nonzero before n is divided by it. Both counts must also fit in 32 bits. With
    // the operands swapped, the call falls through to the error below.
    if (op == TensorOp::add && shape == l->shape && l->shape.size() >= 2 && r->shape.size() == 1 &&
        r->shape[0] == cols && r->host.count == cols && cols != 0 && cols <= UINT32_MAX && n / cols <= UINT32_MAX) {
        const Value result = ag_make_cuda_tensor(name, std::move(shape), requires_grad, TensorOp::add, {l, r}, line,
                                                 TensorDType::float32);
        GCNativeRoot root(result);
        if (!ag_cuda_bias_add_f32(ag_cuda_handle(l), ag_cuda_handle(r), ag_cuda_handle(result.as_tensor()), n / cols,
                                  cols)) {
            ag_cuda_fail(name, line);
        }
        return result;
    }
    ag_fail(name,
            "(): resident CUDA elementwise operations currently require identical shapes, a [features] add bias, or "
            "a numeric scalar",
            line);
}

// A resident tensor and a number: one affine or scale kernel. The number is
// kept for the gradient, with op_indices [1] when it stood on the left.
Value device_scalar(const char* name, GCTensor* t, const GCTensor* constant, bool number_left, uint64_t n,
                    TensorOp op, int line) {
    // The number has been coerced to a tensor by the caller; it must have no axes and exactly one
    // element before host[0] is read as the scalar.
    if (!constant->shape.empty() || constant->host.count != 1) ag_fail(name, "(): CUDA scalar operand is malformed", line);
    ag_cuda_require_tensor(name, t, line);
    ag_cuda_require_float32(name, t, line);
    const double s = constant->host[0];
    if (!ag_bounded(s)) ag_fail(name, "(): scalar must be finite", line);
    if (op == TensorOp::div) {
        // With the number on the left, the tensor's elements are the divisors, and those would
        // each need a check. With it on the right, one test of the scalar is enough.
        if (number_left) ag_fail(name, "(): CUDA scalar/tensor division awaits a finite-check kernel", line);
        if (s == 0.0) ag_fail(name, "(): division by zero", line);
    }
    std::vector<uint64_t> shape = t->shape;
    // Only the tensor is recorded as an input of the operation. The number survives through
    // saved_scalar instead of as a second graph operand.
    const Value result = ag_make_cuda_tensor(name, std::move(shape), t->requires_grad, op, {t}, line,
                                             TensorDType::float32);
    GCNativeRoot root(result);
    GCTensor* out = result.as_tensor();
    // The full double is saved; only the kernel gets the value narrowed to float.
    out->saved_scalar = s;
    if (out->requires_grad) ag_set_op_indices(out, {number_left ? 1u : 0u}, name, line);
    const float f = static_cast<float>(s);
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    const uint64_t in = ag_cuda_handle(t), to = ag_cuda_handle(out);
    bool ok;
    // The affine kernel takes a factor and an offset. 5 - t uses factor -1 and offset 5, while t -
    // 5 uses factor 1 and offset -5. Division is done as scaling by the reciprocal, so t / 4
    // scales by 0.25. Order makes no difference for add and mul, so number_left is ignored there.
    switch (op) {
    case TensorOp::add: ok = driver.affine_f32(in, to, 1.0f, f, n); break;
    case TensorOp::sub: ok = number_left ? driver.affine_f32(in, to, -1.0f, f, n) : driver.affine_f32(in, to, 1.0f, -f, n); break;
    case TensorOp::mul: ok = driver.scale_f32(in, to, f, n); break;
    default: ok = driver.scale_f32(in, to, 1.0f / f, n); break;
    }
    if (!ok) ag_cuda_fail(name, line);
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_arithmetic_builtin_entries() noexcept { return kEntries; }

// Equal dtypes are kept, and float64 wins over anything else. Two different dtypes that are both
// not float64 give float32, even if neither of them is float32. The result does not depend on
// operand order.
TensorDType ag_result_dtype(TensorDType a, TensorDType b) noexcept {
    if (a == b) return a;
    if (a == TensorDType::float64 || b == TensorDType::float64) return TensorDType::float64;
    return TensorDType::float32;
}

// Lines the shapes up at their last axes and treats missing leading axes as size 1. Two sizes
// agree if they are equal or one of them is 1. For [3, 1] and [4] the last axis gives 4 and the
// next gives 3, so the result is [3, 4].
std::vector<uint64_t> ag_broadcast_shape(const char* name, const std::vector<uint64_t>& left,
                                         const std::vector<uint64_t>& right, int line) {
    const std::size_t rank = left.size() > right.size() ? left.size() : right.size();
    if (rank > 8) ag_fail(name, "(): broadcast rank is too large", line);
    std::vector<uint64_t> out(rank);
    for (std::size_t i = 0; i < rank; ++i) {
        const uint64_t a = i < left.size() ? left[left.size() - 1 - i] : 1;
        const uint64_t b = i < right.size() ? right[right.size() - 1 - i] : 1;
        if (a != b && a != 1 && b != 1) {
            ag_fail(name, "(): shapes " + ag_shape_text(left) + " and " + ag_shape_text(right) + " cannot broadcast", line);
        }
        // Taking b when a is 1 also covers a size of 0: 1 against 0 gives 0, not the larger of the
        // two.
        out[rank - 1 - i] = a == 1 ? b : a;
    }
    // The count is dropped; the call is there so that a shape ag_numel refuses is reported before
    // anyone uses it.
    ag_numel(name, out, line);
    return out;
}

// Splits the flat index into coordinates from the last axis backwards and rebuilds the operand's
// index from them. With result [3, 4], operand [3, 1] and flat 6, the last coordinate is 2 and is
// skipped because that axis has size 1; the next is 1 with stride 1, so the index is 1. The
// operand must be broadcastable to result, and no result axis may be 0, as each is used as a
// divisor.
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
            if (d != 1) index += coordinate * stride;
            // The stride grows by the operand's own sizes, not by those of the result, because the
            // index points into the operand's storage.
            stride *= d;
        }
    }
    return index;
}

// Runs all four binary operations: coerce both operands, check their graphs, work out the common
// shape, then choose between the device paths and the host loop. The op must be add, sub, mul or
// div, because the host switch treats everything else as division.
Value ag_binary_op(const char* name, const Value* args, int argc, int line, TensorOp op) {
    need_args(name, argc, 2, 2, line);
    // A left operand that is not a tensor is offered the right tensor's dtype, so 2 + t does not
    // widen a float32 t to float64. With no tensor on the right, float64 is used.
    const TensorDType left_dtype = args[1].is_tensor() ? tensor_dtype_of(args[1]) : TensorDType::float64;
    const Value left = ag_coerce_tensor(name, args[0], line, left_dtype);
    // A tensor newly made from a number may be held by nothing else, so it is rooted before the
    // second coercion and the result can allocate.
    GCNativeRoot left_root(left);
    const Value right = ag_coerce_tensor(name, args[1], line, tensor_dtype_of(left));
    GCNativeRoot right_root(right);
    GCTensor* l = left.as_tensor();
    GCTensor* r = right.as_tensor();
    ag_check_graph_operand(name, l, line);
    ag_check_graph_operand(name, r, line);
    std::vector<uint64_t> shape = ag_broadcast_shape(name, l->shape, r->shape, line);
    const uint64_t n = ag_numel(name, shape, line);
    const bool left_resident = ag_tensor_is_resident(l);
    const bool right_resident = ag_tensor_is_resident(r);
    if (left_resident) {
        // The original argument is tested, not the coerced tensor, so that only a plain number
        // takes the scalar path. A host tensor with a single element goes to device_two_tensors.
        if (args[1].is_num() && !right_resident) return device_scalar(name, l, r, false, n, op, line);
        return device_two_tensors(name, l, r, std::move(shape), n, op, line);
    }
    if (right_resident) {
        // The operands are passed swapped, tensor first, and the true flag preserves the fact that
        // the number stood on the left, which matters for sub and div.
        if (args[0].is_num()) return device_scalar(name, r, l, true, n, op, line);
        return device_two_tensors(name, l, r, std::move(shape), n, op, line);
    }

    // The result is first computed in doubles, so the working memory is checked at eight bytes per
    // element before the vector is allocated.
    ag_preflight_bytes(n * sizeof(double), name, line);
    std::vector<double> out(n);
    switch (op) {
    case TensorOp::add: compute<TensorOp::add>(name, l, r, shape, out, line); break;
    case TensorOp::sub: compute<TensorOp::sub>(name, l, r, shape, out, line); break;
    case TensorOp::mul: compute<TensorOp::mul>(name, l, r, shape, out, line); break;
    default: compute<TensorOp::div>(name, l, r, shape, out, line); break;
    }
    // The inputs are recorded in left, right order, and the result needs a gradient if either of
    // them does.
    return ag_make_tensor(name, std::move(out), std::move(shape), l->requires_grad || r->requires_grad, op, {l, r},
                          line, ag_result_dtype(l->host.dtype, r->host.dtype));
}

// The four functions from here on differ only in the op they pass; the argument count is checked
// in ag_binary_op.
Value b_autograd_add(const char* self, const Value* args, int argc, int line) {
    return ag_binary_op(self, args, argc, line, TensorOp::add);
}
Value b_autograd_sub(const char* self, const Value* args, int argc, int line) {
    return ag_binary_op(self, args, argc, line, TensorOp::sub);
}
Value b_autograd_mul(const char* self, const Value* args, int argc, int line) {
    return ag_binary_op(self, args, argc, line, TensorOp::mul);
}
Value b_autograd_div(const char* self, const Value* args, int argc, int line) {
    return ag_binary_op(self, args, argc, line, TensorOp::div);
}

// Does not look at the argument count and reads args[0] directly; the limits 1 and 1 stand in its
// kEntries row. Neither broadcasting nor a finite check is needed, as the shape is kept and
// changing a sign cannot overflow.
Value b_autograd_neg(const char* self, const Value* args, int, int line) {
    GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    ag_check_graph_operand(self, t, line);
    if (ag_tensor_is_resident(t)) {
        ag_cuda_require_tensor(self, t, line);
        ag_cuda_require_float32(self, t, line);
        std::vector<uint64_t> shape = t->shape;
        const Value result = ag_make_cuda_tensor(self, std::move(shape), t->requires_grad, TensorOp::neg, {t}, line,
                                                 TensorDType::float32);
        GCNativeRoot root(result);
        // Negation has no kernel of its own here: it is the affine kernel with factor -1 and
        // offset 0.
        if (!ZevoCudaDriver::instance().affine_f32(ag_cuda_handle(t), ag_cuda_handle(result.as_tensor()), -1.0f, 0.0f,
                                                   t->host.count)) {
            ag_cuda_fail(self, line);
        }
        return result;
    }
    // Works on a copy, so the operand recorded in the graph keeps its values.
    std::vector<double> values = t->host.to_vector();
    for (double& v : values) v = -v;  // exact in every dtype
    std::vector<uint64_t> shape = t->shape;
    return ag_make_tensor(self, std::move(values), std::move(shape), t->requires_grad, TensorOp::neg, {t}, line,
                          t->host.dtype);
}

}  // namespace ZevoStd
