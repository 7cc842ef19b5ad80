#pragma once
// Causal scaled dot-product attention on the CPU, in double precision. The
// forward pass streams over the keys with an online softmax (a running
// maximum and sum), so the score matrix is never built; the backward pass
// recomputes one query row of probabilities at a time.
//
// Layout, row-major with b the flattened leading index: q and k element
// (b, j, c) at (b*T + j)*d + c, v and the result element (b, j, c) at
// (b*T + j)*dv + c. Row (b, i) attends to keys 0..i.
//
// The math is written once over element readers (tensor_host_reader.h) and
// gradient sinks, so the builtin, the gradient rule and callers holding
// plain double arrays (the device kernels' references) run the very same
// operations in the same order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "stdlib/autograd/tensor_host_reader.h"

class GCTensor;

namespace ZevoStd {

struct AgAttentionShape {
    uint64_t batches;  // product of the leading dimensions, 1 without any
    uint64_t t;        // sequence length
    uint64_t d;        // query and key size
    uint64_t dv;       // value size
};

enum class AgAttentionFault : uint8_t { none, score_not_finite, result_not_finite };

// The dot products of one query row with a run of consecutive key rows,
// each sum over c in increasing order from 0, times scale. A block of keys
// shares each read of q and runs as independent sums, which keeps the adder
// busy; every sum keeps its own order.
template <uint64_t N, class RQ, class RK>
void ag_attention_score_block(const RQ& q, const RK& k, uint64_t qo, uint64_t ko, uint64_t d, double scale,
                              double* scores) {
    double s[N] = {};
    for (uint64_t c = 0; c < d; ++c) {
        const double x = q(qo + c);
        for (uint64_t u = 0; u < N; ++u) s[u] = s[u] + x * k(ko + u * d + c);
    }
    for (uint64_t u = 0; u < N; ++u) scores[u] = s[u] * scale;
}

inline constexpr uint64_t kAgAttentionKeyBlock = 8;

// scores[u] for the count <= kAgAttentionKeyBlock keys from key_row on.
template <class RQ, class RK>
void ag_attention_scores(const RQ& q, const RK& k, uint64_t query_row, uint64_t key_row, uint64_t count, uint64_t d,
                         double scale, double* scores) {
    const uint64_t qo = query_row * d;
    if (count == kAgAttentionKeyBlock) {
        ag_attention_score_block<kAgAttentionKeyBlock>(q, k, qo, key_row * d, d, scale, scores);
        return;
    }
    for (uint64_t u = 0; u < count; ++u) ag_attention_score_block<1>(q, k, qo, (key_row + u) * d, d, scale, scores + u);
}

// The forward pass into out (batches*t*dv values); acc holds dv doubles.
template <class RQ, class RK, class RV>
AgAttentionFault ag_causal_attention_forward_rows(const RQ& q, const RK& k, const RV& v, const AgAttentionShape& s,
                                                  double scale, double* out, double* acc) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const uint64_t dv = s.dv;
    for (uint64_t b = 0; b < s.batches; ++b) {
        const uint64_t base = b * s.t;
        for (uint64_t i = 0; i < s.t; ++i) {
            std::fill(acc, acc + dv, 0.0);
            double m = -std::numeric_limits<double>::infinity();
            double sum = 0;
            for (uint64_t j0 = 0; j0 <= i; j0 += kAgAttentionKeyBlock) {
                const uint64_t count = std::min(kAgAttentionKeyBlock, i + 1 - j0);
                double scores[kAgAttentionKeyBlock];
                ag_attention_scores(q, k, base + i, base + j0, count, s.d, scale, scores);
                for (uint64_t u = 0; u < count; ++u) {
                    const double score = scores[u];
                    if (!(std::fabs(score) <= kMax)) return AgAttentionFault::score_not_finite;
                    const double next = score > m ? score : m;
                    // exp(0) is exactly 1, so an unchanged maximum skips the call.
                    const double t = std::isfinite(m) ? (next == m ? 1.0 : std::exp(m - next)) : 0.0;
                    const double p = std::exp(score - next);
                    const uint64_t vo = (base + j0 + u) * dv;
                    if (t == 1.0) {
                        // acc * 1 is acc exactly: the product is left out.
                        for (uint64_t c = 0; c < dv; ++c) acc[c] = v(vo + c) * p + acc[c];
                    } else {
                        for (uint64_t c = 0; c < dv; ++c) {
                            const double added = v(vo + c) * p;
                            const double kept = acc[c] * t;
                            acc[c] = added + kept;
                        }
                    }
                    sum = sum * t + p;
                    m = next;
                }
            }
            double* row = out + (base + i) * dv;
            for (uint64_t c = 0; c < dv; ++c) {
                const double y = acc[c] / sum;
                if (!(std::fabs(y) <= kMax)) return AgAttentionFault::result_not_finite;
                row[c] = y;
            }
        }
    }
    return AgAttentionFault::none;
}

// The backward pass for the output gradient g. probabilities and products
// hold t doubles each. Contributions go, per query row and in this order, to
// the value sink for every key, then to the query and key sinks key by key
// (add_q(index, x) and so on, with element indices as in the layout).
template <class RQ, class RK, class RV, class AddQ, class AddK, class AddV>
void ag_causal_attention_backward_rows(const RQ& q, const RK& k, const RV& v, const double* g,
                                       const AgAttentionShape& s, double scale, double* probabilities,
                                       double* products, AddQ&& add_q, AddK&& add_k, AddV&& add_v) {
    const uint64_t d = s.d, dv = s.dv;
    double* p = probabilities;
    double* dp = products;
    for (uint64_t b = 0; b < s.batches; ++b) {
        const uint64_t base = b * s.t;
        for (uint64_t i = 0; i < s.t; ++i) {
            for (uint64_t j0 = 0; j0 <= i; j0 += kAgAttentionKeyBlock) {
                ag_attention_scores(q, k, base + i, base + j0, std::min(kAgAttentionKeyBlock, i + 1 - j0), d, scale,
                                    p + j0);
            }
            double mx = -std::numeric_limits<double>::infinity();
            for (uint64_t j = 0; j <= i; ++j)
                if (p[j] > mx) mx = p[j];
            double z = 0;
            for (uint64_t j = 0; j <= i; ++j) {
                p[j] = std::exp(p[j] - mx);
                z += p[j];
            }
            for (uint64_t j = 0; j <= i; ++j) p[j] = p[j] / z;

            const double* h = g + (base + i) * dv;
            double sigma = 0;
            for (uint64_t j = 0; j <= i; ++j) {
                const uint64_t vo = (base + j) * dv;
                double acc = 0;
                for (uint64_t e = 0; e < dv; ++e) {
                    add_v(vo + e, h[e] * p[j]);
                    acc = acc + h[e] * v(vo + e);
                }
                dp[j] = acc;
                sigma = sigma + acc * p[j];
            }
            const uint64_t qo = (base + i) * d;
            for (uint64_t j = 0; j <= i; ++j) {
                const double ds = ((dp[j] - sigma) * p[j]) * scale;
                const uint64_t ko = (base + j) * d;
                for (uint64_t c = 0; c < d; ++c) {
                    add_q(qo + c, k(ko + c) * ds);
                    add_k(ko + c, q(qo + c) * ds);
                }
            }
        }
    }
}

// The same math on plain double arrays, for references that compare other
// implementations with this one. The backward pass adds each contribution
// to grad_q, grad_k and grad_v (any may be null) in the rule's order.
AgAttentionFault ag_causal_attention_forward(const double* q, const double* k, const double* v,
                                             const AgAttentionShape& shape, double scale, double* out);
void ag_causal_attention_backward(const double* q, const double* k, const double* v, const double* grad_out,
                                  const AgAttentionShape& shape, double scale, double* grad_q, double* grad_k,
                                  double* grad_v);

// The CPU gradient rule of a causal_attention node (parents q, k, v; the
// scale in saved_scalar). Errors are "autograd_backward(): ...".
void ag_causal_attention_backward_node(GCTensor* node, int line);

}  // namespace ZevoStd
