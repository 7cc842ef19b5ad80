// Activations and softmax: autograd_relu, _tanh, _sigmoid, _gelu and
// _softmax over the last axis. The CPU computes in double precision and
// packs into the input's dtype.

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

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"autograd_relu", b_autograd_relu>("autograd_relu(tensor)",
        "Applies the ReLU activation."),
    named<"autograd_tanh", b_autograd_tanh>("autograd_tanh(tensor)",
        "Applies the hyperbolic tangent activation."),
    named<"autograd_sigmoid", b_autograd_sigmoid>("autograd_sigmoid(tensor)",
        "Applies the logistic sigmoid activation."),
    named<"autograd_gelu", b_autograd_gelu>("autograd_gelu(tensor)",
        "Applies the GELU activation."),
    named<"autograd_softmax", b_autograd_softmax>("autograd_softmax(tensor)",
        "Applies softmax over the last dimension."),
};

// The common start: one tensor argument whose graph is still usable.
GCTensor* operand(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    GCTensor* t = ag_need_tensor(name, args[0], 0, line);
    ag_check_graph_operand(name, t, line);
    return t;
}

// Applies f to every element in storage order and records op on the result.
template <class F>
Value map_elements(const char* name, GCTensor* t, TensorOp op, int line, F f) {
    const uint64_t n = t->host.count;
    // Asks for eight bytes per element whatever the tensor's dtype, because the working copy is in
    // doubles: 1000 float32 elements count as 8000 bytes. It comes before the vector is allocated.
    ag_preflight_bytes(n * sizeof(double), name, line);
    std::vector<double> values(n);
    for (uint64_t i = 0; i < n; ++i) values[i] = f(t->host[i]);
    std::vector<uint64_t> shape = t->shape;
    return ag_make_tensor(name, std::move(values), std::move(shape), t->requires_grad, op, {t}, line, t->host.dtype);
}

// Written as 0 < x so that not-a-number, like negative zero, gives 0.0.
double relu(double x) { return 0 < x ? x : 0.0; }

// Two branches, so exp never overflows.
double sigmoid(double x) {
    // At x = -1000 this form would need exp(1000), which overflows; the other branch computes a
    // tiny e over e + 1 and gives 0. At x = 0 this one gives 1 / 2.
    if (x >= 0) return 1 / (std::exp(-x) + 1);
    const double e = std::exp(x);
    return e / (e + 1);
}

// relu or gelu of a resident float32 tensor: one thread per element.
Value device_activation(const char* name, GCTensor* t, TensorOp op, int line) {
    ag_cuda_require_tensor(name, t, line);
    ag_cuda_require_float32(name, t, line);
    // Resident tanh and sigmoid calls end here, before a result tensor is allocated.
    if (op != TensorOp::relu && op != TensorOp::gelu) ag_fail(name, "(): resident CUDA currently supports relu only", line);
    std::vector<uint64_t> shape = t->shape;
    const Value result = ag_make_cuda_tensor(name, std::move(shape), t->requires_grad, op, {t}, line,
                                             TensorDType::float32);
    // The new tensor is held only by this function until it returns, so it is rooted while the
    // kernel fills it.
    GCNativeRoot root(result);
    // The first argument picks the kernel: true for gelu, false for relu. The result already
    // exists and is written in place; on failure it is not returned.
    if (!ag_cuda_activation_f32(op == TensorOp::gelu, ag_cuda_handle(t), ag_cuda_handle(result.as_tensor()),
                                t->host.count)) {
        ag_cuda_fail(name, line);
    }
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_activation_builtin_entries() noexcept { return kEntries; }

// Common path of relu, tanh and sigmoid, with resident tensors branching off first. On the host
// side each op other than relu and tanh falls to sigmoid, so gelu must not be sent here; it has
// its own function because its element step can throw and needs the name and line.
Value ag_unary_activation(const char* name, const Value* args, int argc, int line, TensorOp op) {
    GCTensor* t = operand(name, args, argc, line);
    if (ag_tensor_is_resident(t)) return device_activation(name, t, op, line);
    switch (op) {
    case TensorOp::relu: return map_elements(name, t, op, line, relu);
    case TensorOp::tanh: return map_elements(name, t, op, line, [](double x) { return std::tanh(x); });
    default: return map_elements(name, t, op, line, sigmoid);
    }
}

Value b_autograd_relu(const char* self, const Value* args, int argc, int line) {
    return ag_unary_activation(self, args, argc, line, TensorOp::relu);
}

Value b_autograd_tanh(const char* self, const Value* args, int argc, int line) {
    return ag_unary_activation(self, args, argc, line, TensorOp::tanh);
}

Value b_autograd_sigmoid(const char* self, const Value* args, int argc, int line) {
    return ag_unary_activation(self, args, argc, line, TensorOp::sigmoid);
}

Value b_autograd_gelu(const char* self, const Value* args, int argc, int line) {
    GCTensor* t = operand(self, args, argc, line);
    if (ag_tensor_is_resident(t)) return device_activation(self, t, TensorOp::gelu, line);
    return map_elements(self, t, TensorOp::gelu, line, [self, line](double x) {
        // Computes x times the normal distribution function, using erf(x / sqrt 2). For x = 1 that
        // is 0.5 * (0.6827 + 1), about 0.8413.
        const double r = (0.5 * x) * (std::erf(x * 0.7071067811865476) + 1.0);
        // The limit is the largest finite double, and the negated comparison catches not-a-number
        // as well as infinity.
        if (!(std::fabs(r) <= 1.7976931348623157e308)) {
            throw JitThrow(std::string(self) + "(): result is not finite", line);
        }
        return r;
    });
}

Value b_autograd_softmax(const char* self, const Value* args, int argc, int line) {
    GCTensor* t = operand(self, args, argc, line);
    if (ag_tensor_is_resident(t)) {
        throw JitThrow(
            std::string(self) + "(): this operation has no resident CUDA kernel yet; use to(tensor, \"cpu\") explicitly",
            line);
    }
    // The empty test must come first, since a tensor without axes has no last dimension to read.
    if (t->shape.empty() || t->shape.back() < 2) {
        throw JitThrow(std::string(self) + "(): last dimension must contain at least 2 values", line);
    }
    const uint64_t n = t->host.count;
    ag_preflight_bytes(n * sizeof(double), self, line);
    // A copy is taken and then overwritten row by row, so the input tensor keeps its values.
    std::vector<double> values = t->host.to_vector();
    const uint64_t cols = t->shape.back();
    // Rows of the last axis lie next to each other in storage. Shape [2, 3] has 6 elements, with
    // rows starting at 0 and 3; all leading axes are simply walked through as more rows.
    for (uint64_t row = 0; row < n; row += cols) {
        double* x = values.data() + row;
        // Subtracting the row maximum keeps exp in range.
        double m = x[0];
        for (uint64_t j = 1; j < cols; ++j)
            if (x[j] > m) m = x[j];
        double s = 0;
        for (uint64_t j = 0; j < cols; ++j) {
            x[j] = std::exp(x[j] - m);
            s += x[j];
        }
        // For finite values the largest element contributes exp(0) = 1, so the sum is at least 1
        // and cannot be a zero divisor. The row [1000, 1001] becomes [0.3679, 1] with sum 1.3679,
        // which gives about [0.2689, 0.7311].
        for (uint64_t j = 0; j < cols; ++j) x[j] /= s;
    }
    std::vector<uint64_t> shape = t->shape;
    return ag_make_tensor(self, std::move(values), std::move(shape), t->requires_grad, TensorOp::softmax, {t}, line,
                          t->host.dtype);
}

}  // namespace ZevoStd
