// Classification losses on the CPU: autograd_cross_entropy against target
// probability rows and autograd_cross_entropy_ids against one class id per
// row, both the mean over rows of a max-shifted log-sum-exp.

#include <cmath>
#include <string>
#include <vector>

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
#include "stdlib/autograd/tensor_token_ids.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Computes the mean negative log-probability of the targets and returns it as a scalar graph node.
// Each row is reduced by row_stats to a maximum and a shifted sum, from which the log of the
// softmax denominator follows. The version with target rows works on host tensors only; the one
// with ids sends resident logits to device_cross_entropy_ids after the shape and id checks. When
// the logits need a gradient, the ids version stores what the backward pass needs on the node.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_cross_entropy", b_autograd_cross_entropy, 2, 2>("autograd_cross_entropy(logits, one_hot_targets)",
        "Returns the softmax cross-entropy loss against one-hot targets."),
    named<"autograd_cross_entropy_ids", b_autograd_cross_entropy_ids, 2, 2>("autograd_cross_entropy_ids(logits, class_ids)",
        "Returns the softmax cross-entropy loss against class ids."),
};

// The log-sum-exp of the row is max + log(sum). For finite logits sum is at least 1, because the
// largest element contributes exp(0), so the logarithm is never taken of zero.
struct RowStats {
    double max;
    double sum;  // of exp(x - max)
};

// The row's largest logit and its shifted exponential sum, in element order.
RowStats row_stats(const TensorBuffer& x, uint64_t base, uint64_t cols) {
    // Reads the first element unconditionally, so cols must be at least 1; both callers have
    // already required 2.
    double m = x[base];
    for (uint64_t j = 1; j < cols; ++j)
        if (x[base + j] > m) m = x[base + j];
    double s = 0.0;
    // Without the shift, logits 1000 and 1001 would overflow exp. Shifted, they give exp(-1) +
    // exp(0), about 1.368, and a log-sum-exp of about 1001.313.
    for (uint64_t j = 0; j < cols; ++j) s += std::exp(x[base + j] - m);
    return {m, s};
}

// The ids go up once as uint32; the row statistics stay on the device with
// the result when the logits need a gradient.
Value device_cross_entropy_ids(GCTensor* logits, const std::vector<uint64_t>& ids, uint64_t rows, uint64_t cols,
                               int line) {
    constexpr const char* name = "autograd_cross_entropy_ids";
    ag_cuda_require_tensor(name, logits, line);
    ag_cuda_require_float32(name, logits, line);
    // The element count is tested as well, since two sizes that fit 32 bits can have a product
    // that does not: 65536 * 65536 is 2^32.
    if (cols > UINT32_MAX || rows > UINT32_MAX || logits->host.count > UINT32_MAX) {
        ag_fail(name, "(): CUDA dimensions are too large", line);
    }
    ag_preflight_bytes(4 * rows, name, line);
    AgTemporaryBytes staging_bytes(4 * rows);
    // Narrowing loses nothing as long as every id is below cols, which was just limited to 32
    // bits.
    const std::vector<uint32_t> narrowed(ids.begin(), ids.end());
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    AgCudaAllocationRef id_buffer = ag_cuda_allocate_kind(name, rows, TensorStorage::uint32, line);
    if (!driver.upload_u32(id_buffer->handle, 0, narrowed.data(), rows)) ag_cuda_fail(name, line);
    const Value result =
        ag_make_cuda_tensor(name, {}, logits->requires_grad, TensorOp::cross_entropy_ids, {logits}, line,
                            TensorDType::float32);
    // Device allocations that can fail follow, and nothing else refers to the new tensor yet.
    GCNativeRoot root(result);
    GCTensor* out = result.as_tensor();
    AgCudaAllocationRef saved_max = ag_cuda_allocate_kind(name, rows, TensorStorage::float32, line);
    AgCudaAllocationRef saved_inv_sum = ag_cuda_allocate_kind(name, rows, TensorStorage::float32, line);
    if (!ag_cuda_cross_entropy_ids_f32(ag_cuda_handle(logits), id_buffer->handle, ag_cuda_handle(out),
                                       saved_max->handle, saved_inv_sum->handle, rows, cols)) {
        ag_cuda_fail(name, line);
    }
    // Moving the buffers into the node keeps them alive for the backward pass, which must look in
    // the same slots. Otherwise they are released on return, and since CUDA launches are
    // asynchronous, the device has to finish with them first.
    if (logits->requires_grad) {
        out->device_saved[3] = std::move(id_buffer);
        out->device_saved[4] = std::move(saved_max);
        out->device_saved[5] = std::move(saved_inv_sum);
    } else if (!driver.synchronize()) {
        ag_cuda_fail(name, line);
    }
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_cross_entropy_builtin_entries() noexcept { return kEntries; }

Value b_autograd_cross_entropy(const char* self, const Value* args, int, int line) {
    GCTensor* logits = ag_need_tensor(self, args[0], 0, line);
    const Value target_value = ag_coerce_tensor(self, args[1], line, logits->host.dtype);
    GCNativeRoot root(target_value);
    GCTensor* targets = target_value.as_tensor();
    ag_check_graph_operand(self, logits, line);
    ag_check_graph_operand(self, targets, line);
    if (ag_tensor_is_resident(logits) || ag_tensor_is_resident(targets)) {
        ag_fail(self, "(): this operation has no resident CUDA kernel yet; use to(tensor, \"cpu\") explicitly", line);
    }
    // The emptiness test must stay before back(), which is undefined on an empty shape. Fewer than
    // two classes is refused with the same message.
    if (logits->shape != targets->shape || logits->shape.empty() || logits->shape.back() < 2) {
        ag_fail(self, "(): logits and one-hot targets must have the same shape", line);
    }
    const uint64_t cols = logits->shape.back();
    // All leading dimensions are flattened into rows: shape [2, 3, 5] gives 6 rows of 5 classes.
    const uint64_t rows = logits->host.count / cols;
    double loss = 0.0;
    for (uint64_t r = 0; r < rows; ++r) {
        const uint64_t base = r * cols;
        const RowStats st = row_stats(logits->host, base, cols);
        const double lse = std::log(st.sum) + st.max;
        double row_sum = 0.0;
        for (uint64_t j = 0; j < cols; ++j) {
            const double p = targets->host[base + j];
            if (p < 0 || p > 1) ag_fail(self, "(): targets must be probabilities", line);
            row_sum = row_sum + p;
            // Every class is weighted, so soft targets work as well as one-hot ones. Logits {0, 0}
            // with targets {1, 0} have a log-sum-exp of about 0.693 and add that amount to the
            // loss.
            loss = loss - (logits->host[base + j] - lse) * p;
        }
        // The tolerance admits rounded rows: three times 0.3333333 passes, three times 0.333 does
        // not.
        if (std::fabs(row_sum - 1) > 1e-6) ag_fail(self, "(): each target row must sum to 1", line);
    }
    loss = loss / static_cast<double>(rows);
    if (!ag_bounded(loss)) ag_fail(self, "(): loss is not finite", line);
    // The targets are a parent too, so the result needs a gradient if either operand does.
    return ag_make_tensor(self, {loss}, {}, logits->requires_grad || targets->requires_grad, TensorOp::cross_entropy,
                          {logits, targets}, line, ag_result_dtype(logits->host.dtype, targets->host.dtype));
}

Value b_autograd_cross_entropy_ids(const char* self, const Value* args, int, int line) {
    GCTensor* logits = ag_need_tensor(self, args[0], 0, line);
    ag_check_graph_operand(self, logits, line);
    if (logits->shape.empty() || logits->shape.back() < 2) {
        ag_fail(self, "(): logits must have a class dimension of size 2 or greater", line);
    }
    const uint64_t cols = logits->shape.back();
    std::vector<uint64_t> id_shape;
    std::vector<uint64_t> ids = ag_token_ids(self, args[1], cols, id_shape, line);
    // For logits of shape [2, 3, 5] the ids must have shape [2, 3]; a flat list of 6 is refused
    // although the count agrees.
    if (id_shape != std::vector<uint64_t>(logits->shape.begin(), logits->shape.end() - 1)) {
        ag_fail(self, "(): target shape must equal logits shape without the class dimension", line);
    }
    const uint64_t rows = logits->host.count / cols;
    if (ids.size() != rows) ag_fail(self, "(): target count does not match logits", line);
    // Placed after the id checks, so host and device calls refuse the same shapes and counts.
    if (ag_tensor_is_resident(logits)) return device_cross_entropy_ids(logits, ids, rows, cols, line);

    double loss = 0.0;
    for (uint64_t r = 0; r < rows; ++r) {
        const uint64_t base = r * cols;
        const RowStats st = row_stats(logits->host, base, cols);
        const double lse = st.max + std::log(st.sum);
        // Only the target class contributes, the same result as a one-hot row without the loop
        // over classes.
        loss = loss - (logits->host[base + ids[r]] - lse);
    }
    loss = loss / static_cast<double>(rows);
    if (!ag_bounded(loss)) ag_fail(self, "(): loss is not finite", line);
    Value out = ag_make_tensor(self, {loss}, {}, logits->requires_grad, TensorOp::cross_entropy_ids, {logits}, line,
                               logits->host.dtype);
    // The ids are moved away, so this must come after the loss loop has read them.
    if (logits->requires_grad) ag_set_op_indices(out.as_tensor(), std::move(ids), self, line);
    return out;
}

}  // namespace ZevoStd
