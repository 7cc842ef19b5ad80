// autograd_matmul and autograd_linear on host tensors: the product of the
// last two axes with broadcast batch axes, in double precision.

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_autocast.h"
#include "stdlib/cuda/cuda_driver.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/tensor_arithmetic.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_matmul.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Errors raised in this file carry this name, including those from the product inside
// autograd_linear.
constexpr const char* kName = "autograd_matmul";

// The 2, 3 on the linear row matter: b_autograd_linear does not check argc itself and reads
// args[2] whenever the count is not 2. b_autograd_matmul does its own count check.
constexpr BuiltinEntry kEntries[] = {
    {"autograd_matmul", b_autograd_matmul, "autograd_matmul(a, b, [options])",
     "Multiplies two tensors as matrices, batched over leading dimensions."},
    named<"autograd_linear", b_autograd_linear, 2, 3>("autograd_linear(input, weight, [bias])",
        "Applies a dense layer: input times weight plus bias."),
};

bool is_16_bit(TensorDType d) { return d == TensorDType::float16 || d == TensorDType::bfloat16; }

// The batch axes, that is everything before the last two: [5, 3, 4] gives [5], and a plain matrix
// gives an empty list. The shape must have rank 2 or more, which b_autograd_matmul checks first; a
// shorter one would step before begin().
std::vector<uint64_t> leading(const std::vector<uint64_t>& shape) {
    return std::vector<uint64_t>(shape.begin(), shape.end() - 2);
}

// Copies both operands to flat double arrays, multiplies one matrix pair per batch index and
// records the result. The caller has already matched the inner dimensions and computed batch,
// shape and n from the same operands.
Value cpu_product(GCTensor* a, GCTensor* b, const std::vector<uint64_t>& batch, std::vector<uint64_t>&& shape,
                  uint64_t n, int line) {
    const uint64_t na = a->host.count, nb = b->host.count;
    uint64_t w = na + nb;
    // Unsigned sums wrap silently, so each of the two additions is tested by checking whether the
    // total got smaller.
    const bool wrapped = w < na || w + n < w;
    w += n;
    // w counts doubles. Below 2^61 of them, 8 * w stays under 2^64 and the byte counts in the next
    // two lines cannot wrap.
    if (wrapped || w >= (uint64_t{1} << 61)) ag_fail(kName, "(): CPU working buffer size overflows", line);
    ag_preflight_bytes(8 * w, kName, line);
    // Lives until the function returns, covering the time in which the two operand copies and the
    // output exist.
    AgTemporaryBytes hold(8 * w);

    const std::vector<double> av = a->host.to_vector();
    const std::vector<double> bv = b->host.to_vector();
    // Starts at zero because the kernel below accumulates into it.
    std::vector<double> out(n, 0.0);
    const uint64_t m = a->shape[a->shape.size() - 2], k = a->shape.back(), cols = b->shape.back();
    const std::vector<uint64_t> a_batch = leading(a->shape), b_batch = leading(b->shape);
    // An empty batch list leaves this at 1, so two plain matrices take the same loop as a batched
    // product.
    uint64_t batches = 1;
    for (uint64_t d : batch) batches *= d;
    for (uint64_t q = 0; q < batches; ++q) {
        // Turns a batch index into an element offset. With a [3, 2, 4] and b [4, 5], q = 2 starts
        // at 2 * 2 * 4 = 16 in a, at 0 in b, whose single matrix is reused, and at 2 * 2 * 5 = 20
        // in the output.
        const uint64_t ia = ag_broadcast_index(q, batch, a_batch) * m * k;
        const uint64_t ib = ag_broadcast_index(q, batch, b_batch) * k * cols;
        ag_matmul_accumulate(av.data() + ia, bv.data() + ib, out.data() + q * m * cols, m, k, cols);
    }
    // Finite inputs can still overflow in the sums, so the product is checked before a tensor is
    // made from it.
    for (double x : out)
        if (!ag_bounded(x)) ag_fail(kName, "(): result is not finite", line);
    return ag_make_tensor(kName, std::move(out), std::move(shape), a->requires_grad || b->requires_grad,
                          TensorOp::matmul, {a, b}, line, ag_result_dtype(a->host.dtype, b->host.dtype));
}

// Host float32 operands through temporary device buffers; the result is a
// host tensor.
Value host_device_product(GCTensor* a, GCTensor* b, uint64_t m, uint64_t n, uint64_t k, int line) {
    auto narrowed = [](const TensorBuffer& buffer) {
        std::vector<float> values(buffer.count);
        for (uint64_t i = 0; i < buffer.count; ++i) values[i] = static_cast<float>(buffer[i]);
        return values;
    };
    const std::vector<float> av = narrowed(a->host);
    const std::vector<float> bv = narrowed(b->host);
    std::vector<float> out;
    if (!ZevoCudaDriver::instance().matmul_f32(av, bv, out, m, n, k)) ag_cuda_fail(kName, line);
    std::vector<double> values(out.begin(), out.end());
    return ag_make_tensor(kName, std::move(values), {m, n}, a->requires_grad || b->requires_grad, TensorOp::matmul,
                          {a, b}, line, TensorDType::float32);
}

// The compute type a product falls back to without the option: 16-bit
// storage of both operands, or the thread's autocast for a resident float
// product; float32 otherwise.
const char* default_compute(TensorDType da, TensorDType db, bool resident) {
    if (!resident) return "float32";
    // Autocast is consulted only when neither operand is stored in 16 bits. A float16 tensor times
    // a float32 one therefore computes in float32 even with autocast on.
    if (!is_16_bit(da) && !is_16_bit(db)) {
        const AgCudaAutocastState& autocast = ag_cuda_autocast_storage();
        return autocast.enabled ? tensor_dtype_info(autocast.dtype).name : "float32";
    }
    // Two different 16-bit types never get this far, as the caller rejects that mix first.
    if (da == db) return tensor_dtype_info(da).name;
    return "float32";
}

// Resident operands: one [rows, K] x [K, N] product on the device with the
// leading axes of a folded into rows; the result stays there.
Value resident_product(GCTensor* a, GCTensor* b, std::vector<uint64_t>&& shape, TensorDType compute,
                       const std::string& backend, int line) {
    // default_compute does not return float64, but the compute_dtype option can name it, so it has
    // to be refused here.
    if (compute != TensorDType::float32 && compute != TensorDType::float16 && compute != TensorDType::bfloat16) {
        ag_fail(kName, "(): CUDA matmul compute_dtype must be float32, float16, or bfloat16", line);
    }
    if (backend != "cuda") {
        ag_fail(kName, "(): a resident CUDA tensor cannot use the CPU backend; use to(cpu) first", line);
    }
    ag_cuda_require_same_device(kName, a, b, line);
    if (b->shape.size() != 2) {
        ag_fail(kName,
                "(): resident CUDA supports a rank-2 shared right matrix; batched right operands are not implemented "
                "yet",
                line);
    }
    // a [2, 3, 4] holds 24 elements with k = 4, so rows is 6. The product is then one 6 x cols
    // matrix, laid out exactly like the result shape [2, 3, cols].
    const uint64_t k = a->shape.back(), cols = b->shape.back(), rows = a->host.count / k;
    // The driver call takes 32-bit dimensions. Without this check the casts below would drop high
    // bits and multiply the wrong extents.
    if (k > UINT32_MAX || cols > UINT32_MAX || rows > UINT32_MAX) {
        ag_fail(kName, "(): CUDA matrix dimensions are too large", line);
    }
    const Value result = ag_make_cuda_tensor(kName, std::move(shape), a->requires_grad || b->requires_grad,
                                             TensorOp::matmul, {a, b}, line, TensorDType::float32);
    // The new tensor is known only to this frame until it is returned, so it stays rooted during
    // the device call.
    GCNativeRoot root(result);
    GCTensor* out = result.as_tensor();
    // The result is stored as float32 whichever type did the computing, so its dtype alone would
    // not tell which one was used.
    out->matmul_compute = compute;
    // Relies on the three admitted TensorDType values being numbered one above their MatmulCompute
    // counterparts. Reordering either enum would silently select another mode.
    const auto mode = static_cast<ZevoCudaDriver::MatmulCompute>(static_cast<uint32_t>(compute) - 1);
    if (!ZevoCudaDriver::instance().matmul_device_typed(ag_cuda_handle(a), ag_cuda_handle(b), ag_cuda_handle(out),
                                                        static_cast<uint32_t>(rows), static_cast<uint32_t>(cols),
                                                        static_cast<uint32_t>(k), false, false, mode)) {
        ag_cuda_fail(kName, line);
    }
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_matmul_builtin_entries() noexcept { return kEntries; }

// Checks everything the product paths depend on, then picks one: resident_product if either
// operand is on the device, host_device_product for host tensors with backend cuda, and
// cpu_product otherwise.
Value b_autograd_matmul(const Value* args, int argc, int line) {
    need_args(kName, argc, 2, 3, line);
    GCTensor* a = ag_need_tensor(kName, args[0], 0, line);
    GCTensor* b = ag_need_tensor(kName, args[1], 1, line);
    ag_check_graph_operand(kName, a, line);
    ag_check_graph_operand(kName, b, line);
    if (a->shape.size() < 2 || b->shape.size() < 2) ag_fail(kName, "(): both tensors must have rank 2 or greater", line);
    const uint64_t m = a->shape[a->shape.size() - 2], k = a->shape.back(), cols = b->shape.back();
    if (b->shape[b->shape.size() - 2] != k) ag_fail(kName, "(): inner dimensions do not match", line);
    const std::vector<uint64_t> batch = ag_broadcast_shape(kName, leading(a->shape), leading(b->shape), line);
    // At most six batch axes fit beside the two matrix axes. The limit of 8 is the max_rank that
    // autograd_limits reports.
    if (batch.size() + 2 > 8) ag_fail(kName, "(): result rank exceeds the tensor rank limit", line);
    std::vector<uint64_t> shape = batch;
    shape.push_back(m);
    shape.push_back(cols);
    const uint64_t n = ag_numel(kName, shape, line);

    const GCDict* options = nullptr;
    if (argc == 3 && !args[2].is_nil()) {
        options = need_dict(kName, args[2], 2, line);
        ag_validate_options(kName, options, {"backend", "compute_dtype"}, line);
    }
    const bool resident = ag_tensor_is_resident(a) || ag_tensor_is_resident(b);
    // Both host paths build their result as doubles, 8 bytes each. A resident result lives on the
    // device and skips this check.
    if (!resident) ag_preflight_bytes(8 * n, kName, line);
    // The default follows the operands, so resident tensors need no option. An explicit "cpu" with
    // a resident operand passes the name check below and is refused in resident_product.
    const std::string backend = nn_option_string(kName, options, "backend", resident ? "cuda" : "cpu", line);
    if (backend != "cpu" && backend != "cuda") ag_fail(kName, "(): option backend must be cpu or cuda", line);
    const TensorDType da = a->host.dtype, db = b->host.dtype;
    if (resident && is_16_bit(da) && is_16_bit(db) && da != db) {
        ag_fail(kName, "(): float16 and bfloat16 CUDA storage cannot be mixed", line);
    }
    const std::string compute = nn_option_string(kName, options, "compute_dtype", default_compute(da, db, resident),
                                                 line);
    const TensorDType compute_dtype = ag_parse_dtype(kName, compute, line);
    if (resident) return resident_product(a, b, std::move(shape), compute_dtype, backend, line);
    // Asks whether the option was given, since the parsed value cannot tell: for host tensors it
    // is float32 by default as well.
    if (ag_has_option(options, "compute_dtype")) {
        ag_fail(kName, "(): compute_dtype is available only for resident CUDA tensors", line);
    }
    // This path has no batch loop and no dtype conversion, hence the rank-2 and float32 demands.
    // Batched or float64 host operands have to use the cpu backend.
    if (backend == "cuda") {
        if (a->shape.size() != 2 || b->shape.size() != 2) ag_fail(kName, "(): CUDA v1 supports rank-2 tensors only", line);
        if (da != TensorDType::float32 || db != TensorDType::float32) {
            ag_fail(kName, "(): CUDA v1 requires float32 tensors", line);
        }
        if (m > UINT32_MAX || k > UINT32_MAX || cols > UINT32_MAX) {
            ag_fail(kName, "(): CUDA matrix dimensions are too large", line);
        }
        return host_device_product(a, b, m, cols, k, line);
    }
    return cpu_product(a, b, batch, std::move(shape), n, line);
}

Value b_autograd_linear(const char*, const Value* args, int argc, int line) {
    // The count is passed as a fixed 2 because b_autograd_matmul would read a third argument as
    // its options dictionary, while here it is the bias.
    const Value y = b_autograd_matmul(args, 2, line);
    if (argc == 2) return y;
    // The product must survive the allocation of the sum, and nothing else refers to it yet.
    GCNativeRoot root(y);
    const Value operands[2] = {y, args[2]};
    return ag_binary_op("autograd_add", operands, 2, line, TensorOp::add);
}

}  // namespace ZevoStd
