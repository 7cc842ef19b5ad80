// References of the causal attention kernels, from their stated arithmetic.

#include "ptx_interp/attention_reference.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ZevoKernelReference {

namespace {

// Computes on the host, in plain loops, the forward and backward passes of causal attention, where
// query i sees only keys 0 ... i of its own head. The float32 paths follow the lane split,
// reduction tree and rounding order of the warp kernels, while the float64 paths sum in double and
// narrow to float32 when storing. The forward pass also yields a maximum and an inverse sum per
// row, from which the fused backward rebuilds its probabilities. A separate chain starts from
// packed probabilities and leads to the value gradient directly, and through the score gradient to
// the query and key gradients.
constexpr float kLog2E = std::bit_cast<float>(0x3FB8AA3Bu);
// Must stay a power of two: warp_tree halves its offset down to 1, and with a count such as 24
// (12, 6, 3, 1) some lanes would never reach lane 0.
constexpr uint32_t kWarp = 32;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Uses e^x = 2^(x * log2 e). The product is rounded to float32 before exp2, so the last bits can
// differ from std::exp; x = 0 still gives exactly 1.
float exp_approx(float x) { return std::exp2(x * kLog2E); }
// exp of a float64 difference: rounded to float32 first, widened after.
double exp_of(double difference) { return exp_approx(static_cast<float>(difference)); }

// The device max: a NaN operand yields the other one.
template <typename F>
F device_max(F x, F y) {
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    // Of two equal zeros the positive one wins on either side: for x = -0, y = +0 the sign test
    // fails and y is returned.
    return (x > y || (x == y && !std::signbit(x))) ? x : y;
}

template <typename F>
bool finite_score(F score) {
    return std::fabs(score) <= std::numeric_limits<F>::max();  // false for NaN too
}

// The warp tree over per-lane partials: five down-shuffle steps; lane 0's total.
template <typename F>
F warp_tree(std::array<F, kWarp> lanes) {
    // Offsets run 16, 8, 4, 2, 1, and the unsigned division then gives 0, which ends the loop.
    // Working in place is sound because each step writes lanes below offset and reads partners at
    // or above it.
    for (uint32_t offset = kWarp / 2; offset >= 1; offset /= 2) {
        for (uint32_t l = 0; l < offset; ++l) lanes[l] = lanes[l] + lanes[l + offset];
    }
    return lanes[0];
}

// Selects whether a term is rounded twice (product, then sum) or once (fma). The two can differ in
// the last bits, so each kernel variant needs its own choice.
enum class Accumulate { multiply_add, fused };

// Dot product of n features as the warp kernels partition it: lane L takes
// features L, L + 32, ... in order, then the tree.
float warp_dot(const float* a, const float* b, uint32_t n, Accumulate how) {
    // Lanes start at zero, so with n below 32 the idle lanes add nothing to the tree, and n = 0
    // gives 0.
    std::array<float, kWarp> lanes{};
    for (uint32_t d = 0; d < n; ++d) {
        float& acc = lanes[d % kWarp];
        acc = how == Accumulate::fused ? std::fma(a[d], b[d], acc) : acc + a[d] * b[d];
    }
    return warp_tree(lanes);
}

// Same lane split and tree as warp_dot, but in double. The order of additions differs from dot64,
// so the two need not agree to the last bit.
double warp_dot64(const float* a, const float* b, uint32_t n) {
    std::array<double, kWarp> lanes{};
    for (uint32_t d = 0; d < n; ++d) lanes[d % kWarp] += static_cast<double>(a[d]) * static_cast<double>(b[d]);
    return warp_tree(lanes);
}

// One thread's float64 dot product, multiply then add, ascending.
double dot64(const float* a, const float* b, uint32_t n) {
    double acc = 0.0;
    for (uint32_t d = 0; d < n; ++d) acc += static_cast<double>(a[d]) * static_cast<double>(b[d]);
    return acc;
}

// Index arithmetic for a flat row number that counts through all heads, sequence rows per head. It
// holds the shape by reference, so the shape must outlive it.
struct Rows {
    const AttentionShape& s;
    uint32_t position(uint32_t row) const { return row % s.sequence; }
    uint32_t first_of_head(uint32_t row) const { return row - position(row); }
    // Index of (query row, key position j) in the packed lower triangles, stored head after head.
    // It needs j <= position(row), or it runs into the next row's entries. With sequence 4, row 6
    // is position 2 of head 1, so j = 1 lands at pairs() + 3 + 1.
    uint32_t pair(uint32_t row, uint32_t j) const {
        return row / s.sequence * s.pairs() + attention_packed_start(position(row)) + j;
    }
};

// For each element (key row j, feature f) of a [P, T, width] gradient:
// the float64 sum over query rows i = j ... T - 1 of packed(i, j) * x_i[f].
std::vector<float> sum_over_queries(const std::vector<float>& packed, const std::vector<float>& x, uint32_t width,
                                    const AttentionShape& s) {
    const Rows rows{s};
    std::vector<float> out(size_t(s.rows()) * width);
    // One flat index covers key row and feature together. A width of 0 leaves out empty, so the
    // divisions by width are never reached.
    for (uint32_t g = 0; g < out.size(); ++g) {
        const uint32_t f = g % width, key_row = g / width, j = rows.position(key_row);
        const uint32_t head = rows.first_of_head(key_row);
        double acc = 0.0;
        // Starts at j because earlier queries cannot see this key and have no packed entry for it.
        // The sum stays in double and is rounded once, on storing.
        for (uint32_t i = j; i < s.sequence; ++i) {
            acc += double(packed[rows.pair(head + i, j)]) * double(x[size_t(head + i) * width + f]);
        }
        out[g] = static_cast<float>(acc);
    }
    return out;
}

// Overloads that let online_softmax choose by its precision F. Even the double one takes its
// exponential in float32, so only the arithmetic around it is wider.
float device_exp(float x) { return exp_approx(x); }
double device_exp(double difference) { return exp_of(difference); }

// The online-softmax recurrence over each row in precision F, the output
// row as the renormalised accumulator. score(row, key_row) gives the scaled
// score, update(out, v, wa, wp) one output element.
template <typename F, typename Score, typename Update>
void online_softmax(const std::vector<float>& v, const AttentionShape& s, AttentionResult& r, Score score,
                    Update update) {
    const Rows rows{s};
    const uint32_t Dv = s.value_dimensions;
    for (uint32_t row = 0; row < s.rows(); ++row) {
        const uint32_t i = rows.position(row), head = rows.first_of_head(row);
        float* out = &r.output[size_t(row) * Dv];
        F m = -std::numeric_limits<F>::infinity(), l = 0;
        bool valid = true;
        for (uint32_t j = 0; j <= i; ++j) {
            const F x = score(row, head + j);
            // Tested before the maximum is taken, since device_max would pass over a NaN and hide
            // it. The row's partial output is overwritten with NaN below.
            if (!finite_score(x)) {
                valid = false;
                break;
            }
            const F next = device_max(m, x);
            // Rescales the old sum to the new maximum. At j = 0 there is no old sum, so alpha is
            // set to 0 and the first value gets weight 1. Both exponents are at most 0 and one of
            // alpha and p is 1, so nothing overflows and sum never falls below 1.
            const F alpha = j == 0 ? F(0) : device_exp(F(m - next));
            const F p = device_exp(F(x - next));
            const F a = l * alpha, sum = a + p, wa = a / sum, wp = p / sum;
            const float* value = &v[size_t(head + j) * Dv];
            for (uint32_t c = 0; c < Dv; ++c) out[c] = update(out[c], value[c], wa, wp);
            l = sum;
            m = next;
        }
        if (!valid) {
            for (uint32_t c = 0; c < Dv; ++c) out[c] = kNaN;
            // NaN is saved here too, so a backward pass that rebuilds probabilities from these
            // values carries the bad row on instead of giving plausible numbers.
            r.saved_max[row] = r.saved_inv_sum[row] = kNaN;
            continue;
        }
        r.saved_max[row] = static_cast<float>(m);
        r.saved_inv_sum[row] = static_cast<float>(F(1) / l);
    }
}

}  // namespace

// Computes i * (i + 1) / 2, the number of entries in the rows before i. The even factor is halved
// first, so the division is exact and the full product is never formed: i = 3 gives 3 * 2 = 6, i =
// 4 gives 2 * 5 = 10, and i = 65536 still fits in 32 bits.
uint32_t attention_packed_start(uint32_t i) { return i % 2 ? i * ((i + 1) / 2) : (i / 2) * (i + 1); }

AttentionResult causal_attention_forward(AttentionForward kind, const std::vector<float>& q,
                                         const std::vector<float>& k, const std::vector<float>& v,
                                         const AttentionShape& shape) {
    AttentionResult r;
    r.output.assign(size_t(shape.rows()) * shape.value_dimensions, 0.0f);
    r.saved_max.assign(shape.rows(), 0.0f);
    r.saved_inv_sum.assign(shape.rows(), 0.0f);
    const uint32_t D = shape.dimensions;
    if (kind == AttentionForward::reference_f64) {
        online_softmax<double>(
            v, shape, r,
            [&](uint32_t row, uint32_t key_row) {
                return dot64(&q[size_t(row) * D], &k[size_t(key_row) * D], D) * double(shape.scale);
            },
            [](float out, float value, double wa, double wp) {
                // The weights are double, but out is a float32 element, so the running row is
                // rounded after every key and not just at the end.
                return static_cast<float>(double(out) * wa + double(value) * wp);
            });
    } else if (kind == AttentionForward::warp) {
        online_softmax<float>(
            v, shape, r,
            [&](uint32_t row, uint32_t key_row) {
                return warp_dot(&q[size_t(row) * D], &k[size_t(key_row) * D], D, Accumulate::multiply_add) *
                       shape.scale;
            },
            [](float out, float value, float wa, float wp) { return out * wa + value * wp; });
    } else {
        online_softmax<float>(
            v, shape, r,
            [&](uint32_t row, uint32_t key_row) {
                return warp_dot(&q[size_t(row) * D], &k[size_t(key_row) * D], D, Accumulate::fused) * shape.scale;
            },
            [](float out, float value, float wa, float wp) { return std::fma(value, wp, out * wa); });
    }
    return r;
}

// Recomputes the softmax from q and k in double, taking the maximum first and then the sum, so it
// needs no saved values from the forward pass. Gradients that are not requested stay empty
// vectors.
AttentionGradients causal_attention_backward_reference(const std::vector<float>& q, const std::vector<float>& k,
                                                       const std::vector<float>& v, const std::vector<float>& o,
                                                       const std::vector<float>& grad_out,
                                                       const AttentionShape& s, AttentionNeed need) {
    const uint32_t T = s.sequence, D = s.dimensions, Dv = s.value_dimensions;
    AttentionGradients g;
    if (need.query) g.query.assign(size_t(s.rows()) * D, 0.0f);
    if (need.key) g.key.assign(size_t(s.rows()) * D, 0.0f);
    if (need.value) g.value.assign(size_t(s.rows()) * Dv, 0.0f);
    const double scale = s.scale;
    for (uint32_t bh = 0; bh < s.batches; ++bh) {
        const uint32_t head = bh * T;
        for (uint32_t i = 0; i < T; ++i) {
            const size_t qi = size_t(head + i) * D, oi = size_t(head + i) * Dv;
            const auto score = [&](uint32_t j) { return dot64(&q[qi], &k[size_t(head + j) * D], D) * scale; };
            double m = -std::numeric_limits<double>::infinity();
            for (uint32_t j = 0; j <= i; ++j) m = device_max(m, score(j));
            double l = 0.0;
            for (uint32_t j = 0; j <= i; ++j) l += exp_of(score(j) - m);
            const double inv = 1.0 / l;
            // As o is the probability-weighted sum of the values, grad_out · o equals the weighted
            // mean of the dp below. This gives the softmax derivative (dp - delta) * p without
            // another loop over the keys.
            const double delta = dot64(&grad_out[oi], &o[oi], Dv);
            for (uint32_t j = 0; j <= i; ++j) {
                const float p = static_cast<float>(exp_of(score(j) - m) * inv);
                const size_t kj = size_t(head + j) * D, vj = size_t(head + j) * Dv;
                if (need.query || need.key) {
                    const double dp = dot64(&grad_out[oi], &v[vj], Dv);
                    const double ds = ((dp - delta) * double(p)) * scale;
                    for (uint32_t d = 0; d < D; ++d) {
                        // Each term is added in double but stored back as float32, so rounding
                        // happens per term and the order of i and j affects the result.
                        if (need.query) g.query[qi + d] = static_cast<float>(double(g.query[qi + d]) + ds * double(k[kj + d]));
                        if (need.key) g.key[kj + d] = static_cast<float>(double(g.key[kj + d]) + ds * double(q[qi + d]));
                    }
                }
                if (need.value) {
                    // Unlike the query and key sums, this one runs wholly in float32, with p
                    // already narrowed.
                    for (uint32_t c = 0; c < Dv; ++c) g.value[vj + c] = g.value[vj + c] + p * grad_out[oi + c];
                }
            }
        }
    }
    return g;
}

// Walks the pairs twice: by query row for the query gradient, then by key row for key and value
// gradients. Each output row is thus gathered in one local accumulator, and delta and p are
// recomputed in the second walk.
AttentionGradients causal_attention_backward_fused(const std::vector<float>& q, const std::vector<float>& k,
                                                   const std::vector<float>& v, const std::vector<float>& o,
                                                   const std::vector<float>& grad_out,
                                                   const std::vector<float>& saved_max,
                                                   const std::vector<float>& saved_inv_sum,
                                                   const AttentionShape& s, AttentionNeed need) {
    const Rows rows{s};
    const uint32_t T = s.sequence, D = s.dimensions, Dv = s.value_dimensions;
    // Rebuilds a softmax weight from the saved maximum and inverse sum without visiting the row's
    // other keys. The saved values should come from the fused forward, whose scores use the same
    // dot product. A NaN saved for a row spreads to its query gradient and to every key and value
    // it sees.
    const auto probability = [&](uint32_t query_row, float dot) {
        return exp_approx(dot * s.scale - saved_max[query_row]) * saved_inv_sum[query_row];
    };
    const auto dot = [](const float* a, const float* b, uint32_t n) { return warp_dot(a, b, n, Accumulate::fused); };
    AttentionGradients g;
    if (need.query) {
        g.query.assign(size_t(s.rows()) * D, 0.0f);
        for (uint32_t row = 0; row < s.rows(); ++row) {
            const uint32_t i = rows.position(row), head = rows.first_of_head(row);
            const float* dO = &grad_out[size_t(row) * Dv];
            const float delta = dot(dO, &o[size_t(row) * Dv], Dv);
            std::vector<float> acc(D, 0.0f);
            for (uint32_t j = 0; j <= i; ++j) {
                const float* key = &k[size_t(head + j) * D];
                const float p = probability(row, dot(&q[size_t(row) * D], key, D));
                const float ds = ((dot(dO, &v[size_t(head + j) * Dv], Dv) - delta) * p) * s.scale;
                for (uint32_t f = 0; f < D; ++f) acc[f] = std::fma(ds, key[f], acc[f]);
            }
            for (uint32_t f = 0; f < D; ++f) g.query[size_t(row) * D + f] = acc[f];
        }
    }
    if (need.key) g.key.assign(size_t(s.rows()) * D, 0.0f);
    if (need.value) g.value.assign(size_t(s.rows()) * Dv, 0.0f);
    // The query gradient is already complete here, so the second walk is skipped when nothing else
    // is wanted.
    if (!need.key && !need.value) return g;
    for (uint32_t key_row = 0; key_row < s.rows(); ++key_row) {
        const uint32_t j = rows.position(key_row), head = rows.first_of_head(key_row);
        const float* key = &k[size_t(key_row) * D];
        std::vector<float> dk(D, 0.0f), dv(Dv, 0.0f);
        for (uint32_t i = j; i < T; ++i) {
            const uint32_t row = head + i;
            const float* query = &q[size_t(row) * D];
            const float* dO = &grad_out[size_t(row) * Dv];
            const float p = probability(row, dot(query, key, D));
            if (need.key) {
                const float delta = dot(dO, &o[size_t(row) * Dv], Dv);
                const float ds = ((dot(dO, &v[size_t(key_row) * Dv], Dv) - delta) * p) * s.scale;
                for (uint32_t f = 0; f < D; ++f) dk[f] = std::fma(ds, query[f], dk[f]);
            }
            if (need.value) {
                for (uint32_t f = 0; f < Dv; ++f) dv[f] = std::fma(p, dO[f], dv[f]);
            }
        }
        if (need.key) std::copy(dk.begin(), dk.end(), g.key.begin() + std::ptrdiff_t(key_row) * D);
        if (need.value) std::copy(dv.begin(), dv.end(), g.value.begin() + std::ptrdiff_t(key_row) * Dv);
    }
    return g;
}

// Runs the recurrence of online_softmax in double for m and l alone, then visits the keys again,
// because an entry can be normalised only once the final maximum and sum are known. Scores 0 and
// ln 2 give l = 1.5 and entries 1/3 and 2/3.
std::vector<float> causal_attention_probabilities(const std::vector<float>& q, const std::vector<float>& k,
                                                  const AttentionShape& s) {
    const Rows rows{s};
    const uint32_t D = s.dimensions;
    std::vector<float> out(size_t(s.batches) * s.pairs(), 0.0f);
    for (uint32_t row = 0; row < s.rows(); ++row) {
        const uint32_t i = rows.position(row), head = rows.first_of_head(row);
        const auto score = [&](uint32_t j) {
            return warp_dot64(&q[size_t(row) * D], &k[size_t(head + j) * D], D) * double(s.scale);
        };
        double m = -std::numeric_limits<double>::infinity(), l = 0.0;
        bool valid = true;
        for (uint32_t j = 0; j <= i; ++j) {
            const double x = score(j);
            // The loop goes on after a bad score; whatever m and l become is unused, since all
            // entries of the row are then written as NaN.
            if (!finite_score(x)) valid = false;
            const double next = device_max(m, x);
            const double alpha = j == 0 ? 0.0 : exp_of(m - next);
            l = l * alpha + exp_of(x - next);
            m = next;
        }
        for (uint32_t j = 0; j <= i; ++j) {
            out[rows.pair(row, j)] = valid ? static_cast<float>(exp_of(score(j) - m) / l) : kNaN;
        }
    }
    return out;
}

std::vector<float> causal_attention_value_backward(const std::vector<float>& probabilities,
                                                   const std::vector<float>& grad_out, const AttentionShape& s) {
    return sum_over_queries(probabilities, grad_out, s.value_dimensions, s);
}

// Yields the gradient for the unscaled dot products: scale is already multiplied in, so the query
// and key steps must not apply it again.
std::vector<float> causal_attention_score_backward(const std::vector<float>& v, const std::vector<float>& grad_out,
                                                   const std::vector<float>& probabilities,
                                                   const AttentionShape& s) {
    const Rows rows{s};
    const uint32_t Dv = s.value_dimensions;
    std::vector<float> out(probabilities.size(), 0.0f);
    for (uint32_t row = 0; row < s.rows(); ++row) {
        const uint32_t i = rows.position(row), head = rows.first_of_head(row);
        const auto dp = [&](uint32_t j) { return dot64(&grad_out[size_t(row) * Dv], &v[size_t(head + j) * Dv], Dv); };
        double delta = 0.0;
        // delta needs the whole row before any entry can be written, hence two loops. With p =
        // 1/4, 3/4 and dp = 4, 0, delta is 1 and the entries are 0.75 and -0.75 before scaling;
        // they cancel because the probabilities sum to 1.
        for (uint32_t j = 0; j <= i; ++j) delta += double(probabilities[rows.pair(row, j)]) * dp(j);
        for (uint32_t j = 0; j <= i; ++j) {
            const double p = probabilities[rows.pair(row, j)];
            out[rows.pair(row, j)] = static_cast<float>(((dp(j) - delta) * p) * double(s.scale));
        }
    }
    return out;
}

std::vector<float> causal_attention_query_backward(const std::vector<float>& k,
                                                   const std::vector<float>& score_gradient,
                                                   const AttentionShape& s) {
    const Rows rows{s};
    const uint32_t D = s.dimensions;
    std::vector<float> out(size_t(s.rows()) * D);
    for (uint32_t g = 0; g < out.size(); ++g) {
        const uint32_t d = g % D, row = g / D, i = rows.position(row), head = rows.first_of_head(row);
        double acc = 0.0;
        // Sums over the keys this query sees, in double with one rounding at the end, so last bits
        // can differ from causal_attention_backward_reference, which rounds after each term.
        for (uint32_t j = 0; j <= i; ++j) acc += double(score_gradient[rows.pair(row, j)]) * double(k[size_t(head + j) * D + d]);
        out[g] = static_cast<float>(acc);
    }
    return out;
}

std::vector<float> causal_attention_key_backward(const std::vector<float>& q,
                                                 const std::vector<float>& score_gradient,
                                                 const AttentionShape& s) {
    // A key's gradient gathers the queries at or after it, weighted by the score gradient, which
    // is the same sum as for values with q in place of grad_out.
    return sum_over_queries(score_gradient, q, s.dimensions, s);
}

}  // namespace ZevoKernelReference
