#pragma once
// Launches of the backward kernels that have no general wrapper. Each takes
// the driver mutex for its whole run, checks its counts and buffers first
// and reports failure as false with the driver's last error text.

#include <cstdint>

namespace ZevoStd {

// gradient_input = gradient_output times the derivative of relu (gelu
// false) or exact gelu at input, over count float32 elements.
bool ag_cuda_activation_backward_f32(bool gelu, uint64_t input, uint64_t gradient_output, uint64_t gradient_input,
                                     uint64_t count);
// The rows of gradient_output added into a fresh vocabulary x dimensions
// table at their ids, one thread per dimension.
bool ag_cuda_embedding_backward_f32(uint64_t ids, uint64_t gradient_output, uint64_t gradient_weight,
                                    uint64_t vocabulary, uint64_t tokens, uint64_t dimensions);
// Sets the driver's last error text, so ag_cuda_fail reports it.
void ag_cuda_set_error(const char* text);

}  // namespace ZevoStd
