// autograd_causal_attention on host tensors: masked scaled dot-product
// attention over the last two axes, with the online softmax of attention.h.

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/attention.h"
#include "stdlib/autograd/attention_plan.h"
#include "stdlib/autograd/tensor_arithmetic.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_causal_attention";

constexpr BuiltinEntry kEntries[] = {
    {"autograd_causal_attention", b_autograd_causal_attention, "autograd_causal_attention(q, k, v, [options])",
     "Computes masked scaled dot-product attention over earlier positions."},
};

// Whether batches * t * (t + 1) / 2 scores exceed the limit, without forming
// a product that could overflow.
bool exceeds_score_limit(uint64_t batches, uint64_t t, uint64_t limit) {
    // Of t and t + 1 one is even, so halving that one first keeps the division exact: t = 5 gives
    // 5 * 3 = 15 scores, t = 4 gives 2 * 5 = 10.
    const uint64_t a = t % 2 == 0 ? t / 2 : t;
    const uint64_t b = t % 2 == 0 ? t + 1 : (t + 1) / 2;
    // With integer division, a > limit / b holds exactly when a * b > limit, so the product below
    // is formed only once it is known to fit. For limit 100, t = 5 and 7 batches, 100 / 15 is 6
    // and 7 > 6, which refuses the 105 scores.
    if (a > limit / b) return true;
    const uint64_t per_batch = a * b;
    return batches > limit / per_batch;
}

template <class Read>
AgAttentionFault forward(const Read& q, const Read& k, const Read& v, const AgAttentionShape& shape, double scale,
                         std::vector<double>& out, int line) {
    // Covers the single accumulator row; the result buffer was sized by the caller and must
    // already hold batches * t * dv values.
    ag_preflight_bytes(8 * shape.dv, kName, line);
    AgTemporaryBytes hold(8 * shape.dv);
    std::vector<double> acc(shape.dv);
    return ag_causal_attention_forward_rows(q, k, v, shape, scale, out.data(), acc.data());
}

// Resident float32 q, k and v: the forward kernel the plan names; with a
// gradient the row statistics and the backward plan stay on the result.
Value device_attention(GCTensor* q, GCTensor* k, GCTensor* v, std::vector<uint64_t>&& shape,
                       const AgAttentionShape& dims, uint64_t n, double scale, const std::string& precision,
                       bool requires_grad, int line) {
    ag_cuda_require_same_device(kName, q, k, line);
    ag_cuda_require_same_device(kName, q, v, line);
    ag_cuda_require_float32(kName, q, line);
    ag_cuda_require_float32(kName, k, line);
    ag_cuda_require_float32(kName, v, line);
    const uint64_t rows = dims.batches * dims.t;
    // These bounds keep the uint32_t casts in the driver call lossless. The products need their
    // own tests: 70000 batches of length 70000 fit separately, but their 4.9e9 rows do not.
    if (dims.t > UINT32_MAX || dims.d > UINT32_MAX || dims.dv > UINT32_MAX ||
        dims.batches > UINT32_MAX || rows > UINT32_MAX || q->host.count > UINT32_MAX || v->host.count > UINT32_MAX ||
        n > UINT32_MAX) {
        ag_fail(kName, "(): CUDA dimensions are too large", line);
    }
    const float f = static_cast<float>(scale);
    // The negated comparison also rejects NaN, and the second test catches a positive double that
    // rounds to zero as a float.
    if (!(std::fabs(f) <= 3.4028234663852886e38f) || f <= 0.0f) ag_fail(kName, "(): scale overflows CUDA float32", line);
    // The builtin has already rejected other spellings, so the last case stands for auto.
    const AgAttentionPrecision mode = precision == "fast"     ? AgAttentionPrecision::fast
                                      : precision == "strict" ? AgAttentionPrecision::strict
                                                              : AgAttentionPrecision::automatic;
    // The plan is chosen before the result tensor exists, so a refusal has no device memory to
    // give back.
    const AgAttentionPlan plan =
        ag_choose_attention_plan(mode, dims.batches, dims.t, requires_grad, ag_attention_environment());
    if (plan.refused) {
        ag_fail(kName,
                "(): precision fast requires CUDA sequence >= 8 with ZEVO_CUDA_ATTENTION_PARALLEL and "
                "ZEVO_CUDA_ATTENTION_FUSED enabled",
                line);
    }
    const Value result = ag_make_cuda_tensor(kName, std::move(shape), requires_grad, TensorOp::causal_attention,
                                             {q, k, v}, line, TensorDType::float32);
    GCNativeRoot root(result);
    GCTensor* out = result.as_tensor();
    // An abandoned result must not keep device memory.
    struct Release {
        // Declared after the root, so on an early exit this destructor runs first, while the
        // result is still rooted. It stays armed until the kernel call has succeeded.
        GCTensor* t;
        bool armed = true;
        ~Release() {
            if (armed) t->device_data.reset();
        }
    } release{out};
    // Each holds one float32 per query row. Without a gradient both stay empty and the driver
    // receives handle 0 for them.
    AgCudaAllocationRef maxima, sums;
    if (requires_grad) {
        maxima = ag_cuda_allocate_kind(kName, rows, TensorStorage::float32, line);
        sums = ag_cuda_allocate_kind(kName, rows, TensorStorage::float32, line);
        out->saved_scalar = scale;
    }
    // The two flags together encode the kernel: reference passes false and false, warp_fast passes
    // true and true, and any other kernel passes true and false.
    const bool warp = plan.kernel != AgAttentionKernel::reference;
    if (!ZevoCudaDriver::instance().causal_attention_f32(
            ag_cuda_handle(q), ag_cuda_handle(k), ag_cuda_handle(v), ag_cuda_handle(out), maxima ? maxima->handle : 0,
            sums ? sums->handle : 0, static_cast<uint32_t>(dims.batches), static_cast<uint32_t>(dims.t),
            static_cast<uint32_t>(dims.d), static_cast<uint32_t>(dims.dv), f, requires_grad,
            warp, plan.kernel == AgAttentionKernel::warp_fast)) {
        ag_cuda_fail(kName, line);
    }
    // From here the result owns valid output, so its device memory must survive the return.
    release.armed = false;
    if (requires_grad) {
        out->attention_parallel_plan = plan.parallel_plan ? 1 : 0;
        out->attention_fused_plan = plan.fused_plan ? 1 : 0;
        // The row statistics are attached only after the kernel has run; before that the local
        // references keep them alive.
        out->device_saved[6] = std::move(maxima);
        out->device_saved[7] = std::move(sums);
    }
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_causal_attention_builtin_entries() noexcept { return kEntries; }

// Validation runs from operands to shapes to options to size limits, and both the device and the
// host path rely on it. The result takes v's shape: q and k of [2, 5, 4] with v of [2, 5, 3] give
// [2, 5, 3].
Value b_autograd_causal_attention(const Value* args, int argc, int line) {
    need_args(kName, argc, 3, 4, line);
    GCTensor* q = ag_need_tensor(kName, args[0], 0, line);
    GCTensor* k = ag_need_tensor(kName, args[1], 1, line);
    GCTensor* v = ag_need_tensor(kName, args[2], 2, line);
    ag_check_graph_operand(kName, q, line);
    ag_check_graph_operand(kName, k, line);
    ag_check_graph_operand(kName, v, line);
    // One resident operand is enough to choose the device path, whose own checks then apply to all
    // three.
    const bool resident = ag_tensor_is_resident(q) || ag_tensor_is_resident(k) || ag_tensor_is_resident(v);

    const std::size_t rank = q->shape.size();
    // Must come before the shape reads below, which index the last two axes of q and the last axis
    // of v.
    if (rank < 2 || k->shape.size() != rank || v->shape.size() != rank) {
        ag_fail(kName, "(): q, k, and v must have the same rank of at least 2", line);
    }
    const uint64_t t = q->shape[rank - 2], d = q->shape[rank - 1], dv = v->shape[rank - 1];
    if (k->shape != q->shape || !std::equal(q->shape.begin(), q->shape.end() - 1, v->shape.begin())) {
        ag_fail(kName, "(): incompatible q, k, and v shapes", line);
    }

    const GCDict* options = nullptr;
    // An explicit nil counts as no options, leaving the pointer null just as with three arguments.
    if (argc == 4 && !args[3].is_nil()) {
        options = need_dict(kName, args[3], 3, line);
        ag_validate_options(kName, options, {"scale", "precision"}, line);
    }
    // The default shrinks as the key size grows, so that long dot products do not saturate the
    // softmax: d = 4 gives 0.5 and d = 64 gives 0.125.
    const double scale = nn_option_number(kName, options, "scale", 1.0 / std::sqrt(static_cast<double>(d)), 1e-12,
                                          1e12, line);
    const std::string precision = nn_option_string(kName, options, "precision", "auto", line);
    if (precision != "auto" && precision != "fast" && precision != "strict") {
        ag_fail(kName, "(): precision must be auto, fast, or strict", line);
    }

    std::vector<uint64_t> shape = v->shape;
    AgAttentionShape dims{1, t, d, dv};
    for (std::size_t a = 0; a + 2 < rank; ++a) dims.batches *= q->shape[a];
    const uint64_t limit = ag_max_attention_scores();
    // Tested ahead of the device branch and before any result buffer is allocated, so the limit
    // binds both paths.
    if (exceeds_score_limit(dims.batches, t, limit)) {
        ag_fail(kName, "(): causal attention exceeds the configured " + std::to_string(limit) + " score safety limit",
                line);
    }
    const uint64_t n = ag_numel(kName, shape, line);
    const bool requires_grad = q->requires_grad || k->requires_grad || v->requires_grad;
    if (resident) return device_attention(q, k, v, std::move(shape), dims, n, scale, precision, requires_grad, line);
    // Past this point precision is not consulted again, so auto and strict give the same host
    // computation.
    if (precision == "fast") ag_fail(kName, "(): precision fast requires resident CUDA float32 tensors", line);

    // Counts the result and the accumulator row together, so a request that is too large fails
    // before the result buffer is allocated.
    ag_preflight_bytes(8 * n + 8 * dv, kName, line);
    std::vector<double> out(n, 0.0);
    // The readers differ only in how elements are fetched; both branches run the same
    // double-precision loop.
    const AgAttentionFault fault =
        ag_reads_float64(q->host) && ag_reads_float64(k->host) && ag_reads_float64(v->host)
            ? forward(AgFloat64Reader{q->host.bytes.data()}, AgFloat64Reader{k->host.bytes.data()},
                      AgFloat64Reader{v->host.bytes.data()}, dims, scale, out, line)
            : forward(AgBufferReader{&q->host}, AgBufferReader{&k->host}, AgBufferReader{&v->host}, dims, scale, out,
                      line);
    // A fault can leave earlier rows already written to out, but that buffer is local and no
    // tensor is built from it.
    if (fault == AgAttentionFault::score_not_finite) ag_fail(kName, "(): attention score is not finite", line);
    if (fault == AgAttentionFault::result_not_finite) ag_fail(kName, "(): result is not finite", line);

    // The type is combined pairwise, q with k and then with v, so all three operands influence it
    // even though the computation itself used doubles.
    const TensorDType dtype = ag_result_dtype(ag_result_dtype(q->host.dtype, k->host.dtype), v->host.dtype);
    Value result = ag_make_tensor(kName, std::move(out), std::move(shape), requires_grad, TensorOp::causal_attention,
                                  {q, k, v}, line, dtype);
    // The backward rule reads its scale from this field, so it must be the same value the forward
    // pass used, or the gradients would belong to a different function.
    if (requires_grad) result.as_tensor()->saved_scalar = scale;
    return result;
}

}  // namespace ZevoStd
