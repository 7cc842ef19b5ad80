#pragma once
// The CUDA backend's running totals: 34 unsigned counters in reporting
// order, then the overflow flag. Every update saturates instead of wrapping
// and raises the flag, so a report never shows a small number that is
// really a wrapped huge one.

#include <cstdint>

// X(field): one line per counter, in the order autograd_cuda_stats reports
// them; the field name is the report key.
#define ZEVO_CUDA_COUNTERS(X)          \
    X(allocated_bytes)                 \
    X(peak_allocated_bytes)            \
    X(allocation_calls)                \
    X(free_calls)                      \
    X(h2d_bytes)                       \
    X(d2h_bytes)                       \
    X(control_d2h_bytes)               \
    X(d2d_bytes)                       \
    X(kernel_launches)                 \
    X(matmul_launches)                 \
    X(cublas_matmul_launches)          \
    X(reference_matmul_launches)       \
    X(float32_matmul_launches)         \
    X(float16_matmul_launches)         \
    X(bfloat16_matmul_launches)        \
    X(cublas_fast_matmul_launches)     \
    X(mixed_matmul_fallback_launches)  \
    X(typed_storage_matmul_launches)   \
    X(storage_conversion_launches)     \
    X(elementwise_launches)            \
    X(relu_launches)                   \
    X(gelu_launches)                   \
    X(layer_norm_launches)             \
    X(embedding_launches)              \
    X(cross_entropy_launches)          \
    X(attention_launches)              \
    X(reference_attention_launches)    \
    X(parallel_attention_launches)     \
    X(warp_attention_launches)         \
    X(fused_attention_launches)        \
    X(fast_attention_forward_launches) \
    X(transpose_launches)              \
    X(reduction_launches)              \
    X(optimizer_launches)

namespace ZevoStd {

struct CudaStats {
#define ZEVO_CUDA_COUNTER_FIELD(name) uint64_t name = 0;
    ZEVO_CUDA_COUNTERS(ZEVO_CUDA_COUNTER_FIELD)
#undef ZEVO_CUDA_COUNTER_FIELD
    bool counter_overflow = false;

    // counter += amount, stopping at the largest value.
    void add(uint64_t& counter, uint64_t amount) noexcept {
        if (UINT64_MAX - counter < amount) {
            counter = UINT64_MAX;
            counter_overflow = true;
        } else {
            counter += amount;
        }
    }
    void increment(uint64_t& counter) noexcept { add(counter, 1); }
    // counter -= amount, stopping at 0.
    void subtract(uint64_t& counter, uint64_t amount) noexcept {
        if (counter < amount) {
            counter = 0;
            counter_overflow = true;
        } else {
            counter -= amount;
        }
    }
    // A new allocation: live bytes grow and the peak follows them.
    void allocated(uint64_t bytes) noexcept {
        add(allocated_bytes, bytes);
        if (allocated_bytes > peak_allocated_bytes) peak_allocated_bytes = allocated_bytes;
        increment(allocation_calls);
    }
    // Everything but the live bytes back to 0; the peak restarts at them.
    void reset() noexcept {
        const uint64_t live = allocated_bytes;
        *this = CudaStats{};
        allocated_bytes = live;
        peak_allocated_bytes = live;
    }
};

}  // namespace ZevoStd
