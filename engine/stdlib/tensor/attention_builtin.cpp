// autograd_causal_attention on host tensors: masked scaled dot-product
// attention over the last two axes, with the online softmax of attention.h.

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/tensor/attention.h"
#include "stdlib/tensor/tensor_arithmetic.h"
#include "stdlib/tensor/tensor_builtins.h"
#include "stdlib/tensor/tensor_creation.h"
#include "stdlib/tensor/tensor_graph.h"
#include "stdlib/tensor/tensor_memory.h"
#include "stdlib/tensor/tensor_options.h"
#include "stdlib/tensor/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_causal_attention";

constexpr BuiltinEntry kEntries[] = {
    {"autograd_causal_attention", b_autograd_causal_attention},
};

// Whether batches * t * (t + 1) / 2 scores exceed the limit, without forming
// a product that could overflow.
bool exceeds_score_limit(uint64_t batches, uint64_t t, uint64_t limit) {
    // One of t and t + 1 is even, and halving that one keeps t * (t + 1) / 2 exact: t = 5 gives 5
    // * 3 = 15, t = 4 gives 2 * 5 = 10.
    const uint64_t a = t % 2 == 0 ? t / 2 : t;
    const uint64_t b = t % 2 == 0 ? t + 1 : (t + 1) / 2;
    // In integer division a > limit / b holds just when a * b > limit, so the product formed below
    // fits. The batches test works the same way: with limit 100 and 10 scores per batch, 11
    // batches exceed 100 / 10.
    if (a > limit / b) return true;
    const uint64_t per_batch = a * b;
    return batches > limit / per_batch;
}

template <class Read>
AgAttentionFault forward(const Read& q, const Read& k, const Read& v, const AgAttentionShape& shape, double scale,
                         std::vector<double>& out, int line) {
    // The accumulator row of dv doubles is checked and counted before it is allocated. hold is
    // declared ahead of acc and so is destroyed after it, which keeps it in place for the buffer's
    // whole life.
    ag_preflight_bytes(8 * shape.dv, kName, line);
    AgTemporaryBytes hold(8 * shape.dv);
    std::vector<double> acc(shape.dv);
    return ag_causal_attention_forward_rows(q, k, v, shape, scale, out.data(), acc.data());
}

}  // namespace

std::span<const BuiltinEntry> autograd_causal_attention_builtin_entries() noexcept { return kEntries; }

Value b_autograd_causal_attention(const Value* args, int argc, int line) {
    need_args(kName, argc, 3, 4, line);
    GCTensor* q = ag_need_tensor(kName, args[0], 0, line);
    GCTensor* k = ag_need_tensor(kName, args[1], 1, line);
    GCTensor* v = ag_need_tensor(kName, args[2], 2, line);
    ag_check_graph_operand(kName, q, line);
    ag_check_graph_operand(kName, k, line);
    ag_check_graph_operand(kName, v, line);
    // Residency is noted here but acted on only after the shapes, options and score limit are
    // checked, so bad arguments are reported first on either device.
    const bool resident = ag_tensor_is_resident(q) || ag_tensor_is_resident(k) || ag_tensor_is_resident(v);

    const std::size_t rank = q->shape.size();
    if (rank < 2 || k->shape.size() != rank || v->shape.size() != rank) {
        ag_fail(kName, "(): q, k, and v must have the same rank of at least 2", line);
    }
    const uint64_t t = q->shape[rank - 2], d = q->shape[rank - 1], dv = v->shape[rank - 1];
    // k must match q in full, while v may differ in its last axis: q and k of {2, 5, 8} go with v
    // of {2, 5, 16}. std::equal gets no end for v and relies on the rank check above.
    if (k->shape != q->shape || !std::equal(q->shape.begin(), q->shape.end() - 1, v->shape.begin())) {
        ag_fail(kName, "(): incompatible q, k, and v shapes", line);
    }

    const GCDict* options = nullptr;
    if (argc == 4 && !args[3].is_nil()) {
        options = need_dict(kName, args[3], 3, line);
        ag_validate_options(kName, options, {"scale", "precision"}, line);
    }
    // The default 1 / sqrt(d) is 0.125 for d = 64. A missing options argument and a nil one both
    // pass null here.
    const double scale = nn_option_number(kName, options, "scale", 1.0 / std::sqrt(static_cast<double>(d)), 1e-12,
                                          1e12, line);
    const std::string precision = nn_option_string(kName, options, "precision", "auto", line);
    if (precision != "auto" && precision != "fast" && precision != "strict") {
        ag_fail(kName, "(): precision must be auto, fast, or strict", line);
    }

    std::vector<uint64_t> shape = v->shape;
    AgAttentionShape dims{1, t, d, dv};
    // The axes before the last two multiply into batches: {2, 3, 5, 8} gives 6, and rank 2 keeps
    // the initial 1.
    for (std::size_t a = 0; a + 2 < rank; ++a) dims.batches *= q->shape[a];
    const uint64_t limit = ag_max_attention_scores();
    if (exceeds_score_limit(dims.batches, t, limit)) {
        ag_fail(kName, "(): causal attention exceeds the configured " + std::to_string(limit) + " score safety limit",
                line);
    }
    const uint64_t n = ag_numel(kName, shape, line);
    const bool requires_grad = q->requires_grad || k->requires_grad || v->requires_grad;
    if (resident) ag_cuda_device_path(kName, line);
    // The host path has no fast mode, while auto and strict both run the same loops below.
    if (precision == "fast") ag_fail(kName, "(): precision fast requires resident CUDA float32 tensors", line);

    ag_preflight_bytes(8 * n + 8 * dv, kName, line);
    std::vector<double> out(n, 0.0);
    // forward takes one reader type for all three tensors, so the direct float64 reader is used
    // only when q, k and v all allow it; a single other dtype sends all three through
    // AgBufferReader.
    const AgAttentionFault fault =
        ag_reads_float64(q->host) && ag_reads_float64(k->host) && ag_reads_float64(v->host)
            ? forward(AgFloat64Reader{q->host.bytes.data()}, AgFloat64Reader{k->host.bytes.data()},
                      AgFloat64Reader{v->host.bytes.data()}, dims, scale, out, line)
            : forward(AgBufferReader{&q->host}, AgBufferReader{&k->host}, AgBufferReader{&v->host}, dims, scale, out,
                      line);
    if (fault == AgAttentionFault::score_not_finite) ag_fail(kName, "(): attention score is not finite", line);
    if (fault == AgAttentionFault::result_not_finite) ag_fail(kName, "(): result is not finite", line);

    const TensorDType dtype = ag_result_dtype(ag_result_dtype(q->host.dtype, k->host.dtype), v->host.dtype);
    Value result = ag_make_tensor(kName, std::move(out), std::move(shape), requires_grad, TensorOp::causal_attention,
                                  {q, k, v}, line, dtype);
    // A scale set by the caller cannot be worked out from the shapes later, so it is kept on the
    // node when a gradient may be asked for.
    if (requires_grad) result.as_tensor()->saved_scalar = scale;
    return result;
}

}  // namespace ZevoStd
