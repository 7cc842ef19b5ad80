/*
 * Expands one macro list into an enum, a count and an array of entry strings, so the three agree
 * by position. An enumerator's value is the index of its string in the array, and the count is the
 * length they share. Adding, removing or moving a kernel is therefore one edit in the list, and
 * the expansions follow it. The PTX text that holds the entries is only declared here, so a name
 * in the list needs a matching entry in that text.
 */
#pragma once
// The kernels start-up binds from the embedded module, in binding order.
// One list feeds the handle slots, the entry names and the bind labels.

#include <cstddef>
#include <cstdint>

// The order of the X lines sets the numbering: matmul_f32 is 0, matmul_ex_f32 is 1 and sum_f32 is
// 37. A user passes in a one-argument macro, which is applied once to each name.
#define ZEVO_CUDA_BOUND_KERNELS(X)                   \
    X(matmul_f32)                                    \
    X(matmul_ex_f32)                                 \
    X(matmul_typed_f32)                              \
    X(unpack_u16_f32)                                \
    X(pack_f32_u16)                                  \
    X(binary_f32)                                    \
    X(fill_f32)                                      \
    X(scale_f32)                                     \
    X(affine_f32)                                    \
    X(finite_status_f32)                             \
    X(adam_f32)                                      \
    X(bias_add_f32)                                  \
    X(bias_gradient_f32)                             \
    X(relu_f32)                                      \
    X(relu_backward_f32)                             \
    X(gelu_f32)                                      \
    X(gelu_backward_f32)                             \
    X(layer_norm_f32)                                \
    X(layer_norm_backward_f32)                       \
    X(layer_norm_parameter_backward_f32)             \
    X(embedding_f32)                                 \
    X(embedding_backward_f32)                        \
    X(cross_entropy_ids_stats_f32)                   \
    X(cross_entropy_ids_loss_f32)                    \
    X(cross_entropy_ids_backward_f32)                \
    X(causal_attention_f32)                          \
    X(causal_attention_warp_f32)                     \
    X(causal_attention_warp_fast_f32)                \
    X(causal_attention_fused_query_backward_f32)     \
    X(causal_attention_fused_key_value_backward_f32) \
    X(causal_attention_backward_f32)                 \
    X(causal_attention_probabilities_f32)            \
    X(causal_attention_value_backward_f32)           \
    X(causal_attention_score_backward_f32)           \
    X(causal_attention_query_backward_f32)           \
    X(causal_attention_key_backward_f32)             \
    X(transpose_f32)                                 \
    X(sum_f32)

namespace ZevoStd {

// The uint8_t base leaves room for 256 kernels; the list now uses 0 to 37.
enum class CudaKernel : uint8_t {
#define ZEVO_CUDA_KERNEL_ENUM(name) name,
    ZEVO_CUDA_BOUND_KERNELS(ZEVO_CUDA_KERNEL_ENUM)
#undef ZEVO_CUDA_KERNEL_ENUM
};

// Each list entry expands to +1, so the initialiser reads 0 +1 +1 and so on, giving 38 as a
// compile-time constant.
inline constexpr size_t kCudaKernelCount = 0
#define ZEVO_CUDA_KERNEL_COUNT(name) +1
    ZEVO_CUDA_BOUND_KERNELS(ZEVO_CUDA_KERNEL_COUNT)
#undef ZEVO_CUDA_KERNEL_COUNT
    ;

// The module entry of each bound kernel ("zevo_" and its name), in order.
inline constexpr const char* kCudaKernelEntries[] = {
#define ZEVO_CUDA_KERNEL_ENTRY(name) "zevo_" #name,
    ZEVO_CUDA_BOUND_KERNELS(ZEVO_CUDA_KERNEL_ENTRY)
#undef ZEVO_CUDA_KERNEL_ENTRY
};

// The zero-terminated PTX text, joined from engine/stdlib/cuda/ptx/ at build
// time.
extern const char kZevoPtxModule[];

}  // namespace ZevoStd
