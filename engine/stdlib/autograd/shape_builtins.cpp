// Whole-tensor reductions and shape changes: autograd_sum, _mean, _reshape
// and _transpose. Reshape and transpose always copy.

#include <cmath>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_forward.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Handlers come from tensor_builtins.h and are bound to their script names here. The sum and mean
// entries give no argument bounds, so their count is checked in ag_reduce_all; reshape and
// transpose rely on the bounds given in the table, since reshape never looks at argc.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_sum", b_autograd_sum>("autograd_sum(tensor)",
        "Returns the sum of all elements as a scalar tensor."),
    named<"autograd_mean", b_autograd_mean>("autograd_mean(tensor)",
        "Returns the mean of all elements as a scalar tensor."),
    named<"autograd_reshape", b_autograd_reshape, 2, 2>("autograd_reshape(tensor, shape)",
        "Returns a tensor with the same elements in a new shape."),
    named<"autograd_transpose", b_autograd_transpose, 1, 3>("autograd_transpose(tensor, [axis0], [axis1])",
        "Swaps two axes of a tensor, the last two by default."),
};

// The serial device sum into a resident scalar; the mean scales it in place.
Value device_reduce(const char* name, GCTensor* t, TensorOp op, int line) {
    ag_cuda_require_tensor(name, t, line);
    ag_cuda_require_float32(name, t, line);
    const Value result = ag_make_cuda_tensor(name, {}, t->requires_grad, op, {t}, line, TensorDType::float32);
    // Only this native frame refers to the new tensor, so it stays rooted until it is returned.
    GCNativeRoot root(result);
    const uint64_t out = ag_cuda_handle(result.as_tensor());
    const uint64_t n = t->host.count;
    if (!ag_cuda_sum_f32(ag_cuda_handle(t), out, n)) ag_cuda_fail(name, line);
    if (op == TensorOp::mean &&
        !ZevoCudaDriver::instance().scale_f32(out, out, 1.0f / static_cast<float>(n), 1)) {
        ag_cuda_fail(name, line);
    }
    return result;
}

}  // namespace

// Shared by sum and mean, which differ only in op. A resident tensor is reduced on the device;
// otherwise the host values are added in index order in double precision, and ag_make_tensor then
// checks that the total fits the input's dtype.
Value ag_reduce_all(const char* name, const Value* args, int argc, int line, TensorOp op) {
    need_args(name, argc, 1, 1, line);
    GCTensor* t = ag_need_tensor(name, args[0], 0, line);
    ag_check_graph_operand(name, t, line);
    if (ag_tensor_is_resident(t)) return device_reduce(name, t, op, line);
    double s = 0.0;
    const uint64_t n = t->host.count;
    for (uint64_t i = 0; i < n; ++i) {
        s += t->host[i];
        // Written as a negated <= so that NaN fails too, since every comparison with NaN is false.
        // The running sum is tested rather than the final value, so a mean whose total leaves the
        // double range also fails.
        if (!(std::fabs(s) <= 1.7976931348623157e308)) ag_fail(name, "(): result is not finite", line);
    }
    if (op == TensorOp::mean) s = s / static_cast<double>(n);
    // The empty shape {} denotes a scalar, which holds exactly one element.
    return ag_make_tensor(name, {s}, {}, t->requires_grad, op, {t}, line, t->host.dtype);
}

namespace {

// The target shape of a reshape of count elements; at most one -1 entry,
// inferred from the others.
std::vector<uint64_t> parse_reshape_shape(const char* name, const Value& v, uint64_t count, int line) {
    const GCArray* array = need_arr(name, v, 1, line);
    if (array->elements.size() > 8) ag_fail(name, "(): tensor rank exceeds 8", line);
    const uint64_t limit = ag_max_elements();
    std::vector<uint64_t> shape;
    shape.reserve(array->elements.size());
    uint64_t p = 1;
    std::size_t inferred = SIZE_MAX;
    for (const Value& entry : array->elements) {
        if (!entry.is_num() || !std::isfinite(entry.as_num())) {
            ag_fail(name, "(): shape values must be positive integers or one -1", line);
        }
        const double d = entry.as_num();
        if (d == -1) {
            if (inferred != SIZE_MAX) ag_fail(name, "(): shape may contain at most one -1", line);
            // Remembers the position and stores a placeholder 0, so the later entries keep their
            // places until the real size is known.
            inferred = shape.size();
            shape.push_back(0);
            continue;
        }
        // The range test has to precede the cast below, because converting an out-of-range double
        // to an integer is undefined.
        if (d < 1 || d != std::floor(d) || d > static_cast<double>(limit)) {
            ag_fail(name, "(): shape values must be positive integers or one -1", line);
        }
        const auto dim = static_cast<uint64_t>(d);  // whole, 1..limit
        // Dividing instead of testing p * dim > count avoids overflow and keeps p at or below
        // count. For count 12 and [5, 3], the first entry gives p = 5, then 12 / 3 = 4 is less
        // than 5 and the shape is refused.
        if (count / dim < p) ag_fail(name, "(): requested shape does not match tensor size", line);
        shape.push_back(dim);
        p *= dim;
    }
    if (inferred != SIZE_MAX) {
        // The known sizes must divide count exactly: with count 12, [5, -1] fails because 12 % 5
        // is 2.
        if (p == 0 || count % p != 0 || p > count) ag_fail(name, "(): cannot infer reshape dimension", line);
        shape[inferred] = count / p;
    }
    // Catches products that are too small, which the loop lets through: [2, 3] for count 12 ends
    // with p = 6.
    if (ag_numel(name, shape, line) != count) ag_fail(name, "(): requested shape does not match tensor size", line);
    return shape;
}

// An axis argument: whole, in -rank .. rank-1, negative counting from the end.
uint64_t axis_argument(const char* name, const Value& v, std::size_t rank, int index, int line) {
    const double d = need_num(name, v, index, line);
    if (!std::isfinite(d) || d != std::floor(d)) ag_fail(name, "(): axes must be integers", line);
    const double r = static_cast<double>(rank);
    if (d < -r || d >= r) ag_fail(name, "(): axis is out of range", line);
    return static_cast<uint64_t>(d < 0 ? d + r : d);  // now 0..rank-1
}

}  // namespace

// The span points at kEntries, which has static storage, so it stays valid for the life of the
// program.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_shape_builtin_entries() noexcept { return kEntries; }

Value b_autograd_sum(const char* self, const Value* args, int argc, int line) {
    return ag_reduce_all(self, args, argc, line, TensorOp::sum);
}

Value b_autograd_mean(const char* self, const Value* args, int argc, int line) {
    return ag_reduce_all(self, args, argc, line, TensorOp::mean);
}

// Element order is untouched, so only the shape changes and the flat data is copied as it stands.
// The shape is parsed before the device branch, which gives both paths the same checks and
// messages.
Value b_autograd_reshape(const char* self, const Value* args, int, int line) {
    GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    ag_check_graph_operand(self, t, line);
    std::vector<uint64_t> shape = parse_reshape_shape(self, args[1], t->host.count, line);
    if (ag_tensor_is_resident(t)) {
        // Any device storage: a whole-buffer copy under the new shape.
        ag_cuda_require_tensor(self, t, line);
        const Value result = ag_make_cuda_tensor(self, std::move(shape), t->requires_grad, TensorOp::reshape, {t},
                                                 line, t->host.dtype);
        GCNativeRoot root(result);
        ag_cuda_copy_all(self, *t->device_data, *result.as_tensor()->device_data, line);
        return result;
    }
    // Covers the temporary vector of doubles from to_vector(), which takes 8 bytes per element
    // whatever the dtype. ag_make_tensor does its own check for the packed size.
    ag_preflight_bytes(t->host.count * sizeof(double), self, line);
    return ag_make_tensor(self, t->host.to_vector(), std::move(shape), t->requires_grad, TensorOp::reshape, {t}, line,
                          t->host.dtype);
}

// Both paths swap the two sizes in the shape and, when gradients are needed, store the normalised
// axes in op_indices. The device path accepts float32 only; the host path keeps the input's dtype.
Value b_autograd_transpose(const char* self, const Value* args, int argc, int line) {
    GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    ag_check_graph_operand(self, t, line);
    const std::size_t rank = t->shape.size();
    if (rank < 2) ag_fail(self, "(): tensor must have rank 2 or greater", line);
    if (argc == 2) ag_fail(self, "(): provide both axes or neither", line);
    // The rank check above keeps these unsigned subtractions from wrapping.
    uint64_t axis0 = rank - 2, axis1 = rank - 1;
    if (argc == 3) {
        axis0 = axis_argument(self, args[1], rank, 1, line);
        axis1 = axis_argument(self, args[2], rank, 2, line);
    }
    // Compared after negative axes are resolved, so -1 and 2 count as the same axis of a rank 3
    // tensor.
    if (axis0 == axis1) ag_fail(self, "(): axes must be different", line);
    std::vector<uint64_t> shape = t->shape;
    std::swap(shape[axis0], shape[axis1]);
    if (ag_tensor_is_resident(t)) {
        ag_cuda_require_tensor(self, t, line);
        ag_cuda_require_float32(self, t, line);
        const Value result = ag_make_cuda_tensor(self, std::move(shape), t->requires_grad, TensorOp::transpose, {t},
                                                 line, TensorDType::float32);
        GCNativeRoot root(result);
        if (t->requires_grad) ag_set_op_indices(result.as_tensor(), {axis0, axis1}, self, line);
        if (!ZevoCudaDriver::instance().transpose_f32(ag_cuda_handle(t), ag_cuda_handle(result.as_tensor()),
                                                      t->host.count, t->shape, static_cast<uint32_t>(axis0),
                                                      static_cast<uint32_t>(axis1))) {
            ag_cuda_fail(self, line);
        }
        return result;
    }

    const uint64_t n = t->host.count;
    ag_preflight_bytes(n * sizeof(double), self, line);
    std::vector<double> values(n);
    // Input strides, with the two axes exchanged so that walking the result's
    // coordinates reads the matching input element.
    std::vector<uint64_t> stride(rank);
    uint64_t s = 1;
    for (std::size_t a = rank; a-- > 0;) {
        stride[a] = s;
        s *= t->shape[a];
    }
    // For input shape [2, 3] the strides [3, 1] become [1, 3] and the result shape is [3, 2].
    // Result element 1 has coordinates (0, 1), so it reads source 0*1 + 1*3 = 3, which is input
    // element (1, 0).
    std::swap(stride[axis0], stride[axis1]);
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t rest = i, source = 0;
        // Peels coordinates off the flat index from the last axis to the first, using the result's
        // shape; that is why shape can be moved away only after this loop.
        for (std::size_t a = rank; a-- > 0;) {
            source += (rest % shape[a]) * stride[a];
            rest /= shape[a];
        }
        values[i] = t->host[source];
    }
    Value out = ag_make_tensor(self, std::move(values), std::move(shape), t->requires_grad, TensorOp::transpose, {t},
                               line, t->host.dtype);
    if (t->requires_grad) ag_set_op_indices(out.as_tensor(), {axis0, axis1}, self, line);
    return out;
}

}  // namespace ZevoStd
