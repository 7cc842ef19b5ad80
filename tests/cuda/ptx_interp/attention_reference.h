#pragma once
// CPU references of the causal attention kernels, written from their
// contract: the same operation order and rounding, exp as exp2f of the
// argument times log2(e), and the warp kernels' lane partition and fixed
// five-step shuffle tree, so an interpreted kernel matches bit for bit.
//
// Layouts: query and key [P, T, D], value, output and their gradients
// [P, T, Dv], saved statistics [P, T], packed probabilities or score
// gradients [P, T(T + 1)/2] with pair (i, j) at bh * pairs + start(i) + j.

#include <cstdint>
#include <vector>

namespace ZevoKernelReference {

// start(i) = i(i + 1)/2, formed so no product exceeds the result.
uint32_t attention_packed_start(uint32_t i);

struct AttentionShape {
    uint32_t batches = 1, sequence = 1, dimensions = 1, value_dimensions = 1;
    float scale = 1.0f;
    uint32_t rows() const { return batches * sequence; }
    uint32_t pairs() const { return attention_packed_start(sequence); }
};

enum class AttentionForward { reference_f64, warp, warp_fast };

struct AttentionResult {
    std::vector<float> output, saved_max, saved_inv_sum;
};
AttentionResult causal_attention_forward(AttentionForward kind, const std::vector<float>& q,
                                         const std::vector<float>& k, const std::vector<float>& v,
                                         const AttentionShape& shape);

struct AttentionNeed {
    bool query = true, key = true, value = true;
};
// Gradients not requested stay empty.
struct AttentionGradients {
    std::vector<float> query, key, value;
};

// The float64 reference backward (no saved statistics needed).
AttentionGradients causal_attention_backward_reference(const std::vector<float>& q, const std::vector<float>& k,
                                                       const std::vector<float>& v, const std::vector<float>& o,
                                                       const std::vector<float>& grad_out,
                                                       const AttentionShape& shape, AttentionNeed need);
// The fused warp pair, from the forward's saved statistics.
AttentionGradients causal_attention_backward_fused(const std::vector<float>& q, const std::vector<float>& k,
                                                   const std::vector<float>& v, const std::vector<float>& o,
                                                   const std::vector<float>& grad_out,
                                                   const std::vector<float>& saved_max,
                                                   const std::vector<float>& saved_inv_sum,
                                                   const AttentionShape& shape, AttentionNeed need);

// The parallel pipeline, one function per launch.
std::vector<float> causal_attention_probabilities(const std::vector<float>& q, const std::vector<float>& k,
                                                  const AttentionShape& shape);
std::vector<float> causal_attention_value_backward(const std::vector<float>& probabilities,
                                                   const std::vector<float>& grad_out, const AttentionShape& shape);
std::vector<float> causal_attention_score_backward(const std::vector<float>& v, const std::vector<float>& grad_out,
                                                   const std::vector<float>& probabilities,
                                                   const AttentionShape& shape);
std::vector<float> causal_attention_query_backward(const std::vector<float>& k,
                                                   const std::vector<float>& score_gradient,
                                                   const AttentionShape& shape);
std::vector<float> causal_attention_key_backward(const std::vector<float>& q,
                                                 const std::vector<float>& score_gradient,
                                                 const AttentionShape& shape);

}  // namespace ZevoKernelReference
