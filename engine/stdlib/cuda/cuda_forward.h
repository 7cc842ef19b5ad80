#pragma once
// Launches of the forward kernels that the operations run on resident
// tensors and that have no general wrapper. Each takes the driver mutex for
// its whole run, checks its counts and buffers first and reports failure as
// false with the driver's last error text, like every driver call.

#include <cstdint>

namespace ZevoStd {

// out = left - right over count float32 elements.
bool ag_cuda_subtract_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count);
// out[r, c] = in[r, c] + bias[c] over rows x cols float32 elements.
bool ag_cuda_bias_add_f32(uint64_t input, uint64_t bias, uint64_t output, uint64_t rows, uint64_t cols);
// relu (gelu false) or exact gelu of count float32 elements.
bool ag_cuda_activation_f32(bool gelu, uint64_t input, uint64_t output, uint64_t count);
// out[0] = the serial float32 sum of count elements, on one device thread.
bool ag_cuda_sum_f32(uint64_t input, uint64_t output, uint64_t count);

// Row statistics (max and 1 / sum of exp) of rows x classes logits, then the
// mean loss over the rows into loss[0] on one thread.
bool ag_cuda_cross_entropy_ids_f32(uint64_t logits, uint64_t ids, uint64_t loss, uint64_t saved_max,
                                   uint64_t saved_inv_sum, uint64_t rows, uint64_t classes);
// out[t] = weight[ids[t / D] * D + t mod D] over count ids.
bool ag_cuda_embedding_f32(uint64_t weight, uint64_t ids, uint64_t output, uint64_t vocabulary, uint64_t count,
                           uint64_t dimensions);
// Rows of features normalized, scaled and shifted; weight, bias and the two
// statistics are 0 when absent (statistics: when not saved).
bool ag_cuda_layer_norm_f32(uint64_t input, uint64_t weight, uint64_t bias, uint64_t output, uint64_t saved_mean,
                            uint64_t saved_rstd, uint64_t rows, uint64_t features, float epsilon);

}  // namespace ZevoStd
