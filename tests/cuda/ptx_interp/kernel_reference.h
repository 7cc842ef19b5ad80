#pragma once
// CPU references of the module's kernels, one per kernel, written from the
// kernels' contract (operation order and rounding), not from their PTX. In
// float32 with IEEE round-to-nearest, fma as one rounding and exp2f for the
// approximate base-2 exponential, so an interpreted kernel must match them
// bit for bit.

#include <cstdint>
#include <vector>

namespace ZevoKernelReference {

// 16-bit storages: 1 float16, any other value bfloat16.
uint16_t float_to_half(float x);  // round to nearest even, overflow to infinity
float half_to_float(uint16_t h);
// bfloat16 by its bits, round to nearest even; a NaN gives a quiet NaN of its sign.
uint32_t round_to_bfloat16_bits(uint32_t bits);

std::vector<float> matmul_f32(const std::vector<float>& a, const std::vector<float>& b, uint32_t m, uint32_t n,
                              uint32_t k);
std::vector<float> matmul_ex_f32(const std::vector<float>& a, const std::vector<float>& b, uint32_t m, uint32_t n,
                                 uint32_t k, bool trans_a, bool trans_b, uint32_t compute);
// Operands as raw little-endian words of their storage (4 or 2 bytes each).
std::vector<float> matmul_typed_f32(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                                    uint32_t m, uint32_t n, uint32_t k, bool trans_a, bool trans_b,
                                    uint32_t storage_a, uint32_t storage_b);

std::vector<float> unpack_u16_f32(const std::vector<uint16_t>& in, uint32_t storage);
// Returns the words; flagged says whether the status bit would be set.
std::vector<uint16_t> pack_f32_u16(const std::vector<float>& in, uint32_t storage, float max_finite, bool& flagged);

std::vector<float> binary_f32(const std::vector<float>& a, const std::vector<float>& b, uint32_t op);
std::vector<float> scale_f32(const std::vector<float>& in, float scale);
std::vector<float> affine_f32(const std::vector<float>& in, float scale, float bias);
bool any_not_finite(const std::vector<float>& in);

struct AdamHyper {
    float learning_rate, one_minus_beta1, one_minus_beta2, correction1, correction2, epsilon, weight_decay;
};
struct AdamResult {
    std::vector<float> parameter, m, v;
    uint32_t status = 0;
};
AdamResult adam_f32(const std::vector<float>& p, const std::vector<float>& g, const std::vector<float>& m,
                    const std::vector<float>& v, const AdamHyper& h);

std::vector<float> bias_add_f32(const std::vector<float>& in, const std::vector<float>& bias, uint32_t cols);
std::vector<float> bias_gradient_f32(const std::vector<float>& grad_out, uint32_t rows, uint32_t cols);

float relu(float x);
float relu_backward(float x, float grad_out);
float gelu(float x);
float gelu_backward(float x, float grad_out);

// Swaps axes first and second of a contiguous row-major tensor.
std::vector<float> transpose_f32(const std::vector<float>& in, const std::vector<uint32_t>& shape, uint32_t first,
                                 uint32_t second);
float sum_f32(const std::vector<float>& in);

// Final-axis layer norm over [rows, features]; an empty weight or bias
// means none. The public kernels use exact float64 row statistics.
struct LayerNormStats {
    std::vector<float> mean, rstd;
};
std::vector<float> layer_norm_f32(const std::vector<float>& in, const std::vector<float>& weight,
                                  const std::vector<float>& bias, uint32_t rows, uint32_t features, float epsilon,
                                  LayerNormStats& saved);
std::vector<float> layer_norm_backward_f32(const std::vector<float>& in, const std::vector<float>& weight,
                                           const std::vector<float>& grad_out, uint32_t rows, uint32_t features,
                                           float epsilon);
void layer_norm_parameter_backward_f32(const std::vector<float>& in, const std::vector<float>& grad_out, uint32_t rows,
                                       uint32_t features, float epsilon, std::vector<float>& grad_weight,
                                       std::vector<float>& grad_bias);
// The never-bound float32 version scaled by the row's largest magnitude.
std::vector<float> layer_norm_scaled_f32(const std::vector<float>& in, const std::vector<float>& weight,
                                         const std::vector<float>& bias, uint32_t rows, uint32_t features,
                                         float epsilon, LayerNormStats& saved);

// Embedding: ids at or beyond the vocabulary give zeros forward and are
// skipped backward; the float-id versions truncate toward zero unchecked.
std::vector<float> embedding_f32(const std::vector<float>& weight, const std::vector<uint32_t>& ids,
                                 uint32_t vocabulary, uint32_t dimensions);
std::vector<float> embedding_backward_f32(const std::vector<uint32_t>& ids, const std::vector<float>& grad_out,
                                          uint32_t vocabulary, uint32_t dimensions);
std::vector<float> embedding_f32_float(const std::vector<float>& weight, const std::vector<float>& ids,
                                       uint32_t dimensions);
// Adds into grad_weight in upstream element order.
void embedding_backward_f32_float(const std::vector<float>& ids, const std::vector<float>& grad_out,
                                  std::vector<float>& grad_weight, uint32_t dimensions);

// Sparse-id cross entropy over [rows, classes] logits.
struct CrossEntropyStats {
    std::vector<float> max, inv_sum;
};
CrossEntropyStats cross_entropy_ids_stats_f32(const std::vector<float>& logits, uint32_t rows, uint32_t classes);
float cross_entropy_ids_loss_f32(const std::vector<float>& logits, const std::vector<uint32_t>& ids,
                                 const CrossEntropyStats& stats, uint32_t rows, uint32_t classes);
std::vector<float> cross_entropy_ids_backward_f32(const std::vector<float>& logits, const std::vector<uint32_t>& ids,
                                                  float grad_loss, const CrossEntropyStats& stats, uint32_t rows,
                                                  uint32_t classes);
// The serial float32-denominator version; fills stats with its own.
float cross_entropy_ids_serial_f32(const std::vector<float>& logits, const std::vector<uint32_t>& ids, uint32_t rows,
                                   uint32_t classes, CrossEntropyStats& stats);

}  // namespace ZevoKernelReference
