// The CPU gradient rules. Every rule reads the node's gradient g, the values
// it needs, and adds one contribution at a time to its parents through an
// AgGradTarget, in the order that fixes the rounding of the sums.

#include "stdlib/autograd/gradient_rules.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stdlib/autograd/attention.h"
#include "stdlib/autograd/layer_norm.h"
#include "stdlib/autograd/tensor_arithmetic.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_matmul.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

// Errors raised while a rule runs are reported under the name of the builtin that started the
// backward pass.
constexpr const char* kName = "autograd_backward";

// A missing index and a null entry look the same to the caller: both give nullptr.
GCTensor* parent(const GCTensor* t, std::size_t k) { return k < t->parents.size() ? t->parents[k] : nullptr; }

// neg, relu, tanh, sigmoid, cast, to, reshape and gelu: one contribution per
// element to the only parent.
template <TensorOp Op>
void elementwise_rule(const GCTensor* t, GCTensor* x, int line) {
    const std::vector<double>& g = t->grad;
    AgGradTarget target(x, line);
    // Parent and node hold the same number of elements, so one flat index serves both.
    const uint64_t n = g.size();
    for (uint64_t i = 0; i < n; ++i) {
        if constexpr (Op == TensorOp::neg) {
            target.add(i, -g[i]);
        } else if constexpr (Op == TensorOp::relu) {
            target.add(i, (x->host[i] > 0 ? 1.0 : 0.0) * g[i]);  // NaN is not positive
        } else if constexpr (Op == TensorOp::tanh) {
            // The derivative is taken from the stored output y and not from the input: y = 0.5
            // passes on 0.75 of g.
            const double y = t->host[i];
            target.add(i, (1 - y * y) * g[i]);
        } else if constexpr (Op == TensorOp::sigmoid) {
            // This also works from the stored output: y = 0.5 passes on a quarter of g.
            const double y = t->host[i];
            target.add(i, ((1 - y) * y) * g[i]);
        } else if constexpr (Op == TensorOp::gelu) {
            const double v = x->host[i];
            // The derivative of x * cdf(x) is cdf(x) + x * density(x). The variable pdf below
            // already includes the factor x, so at v = 0 it is 0, cdf is 0.5 and half of g is
            // passed on.
            const double cdf = 0.5 * (1 + std::erf(v * 0.7071067811865476));
            // Past |x| = 40 the density term underflows; leaving it out passes g exactly.
            const double pdf = std::fabs(v) < 40 ? (std::exp((-0.5 * v) * v) * v) * 0.3989422804014327 : 0.0;
            target.add(i, (cdf + pdf) * g[i]);
        } else {
            // cast, to and reshape keep the flat element order, so the gradient goes through index
            // by index.
            target.add(i, g[i]);
        }
    }
}

// The second contribution of a / b, -(g * y / b), formed from mantissas and
// exponents so that g * y may exceed the double range while the result does
// not.
double div_divisor_contribution(double g, double y, double b) {
    // The sign is settled apart from the magnitude: when g and y agree in sign and b is positive,
    // the leading minus makes the result negative.
    const bool negative = (std::signbit(g) != std::signbit(y)) == std::signbit(b);
    // A zero factor returns early with its proper sign, since its mantissa carries no useful
    // exponent.
    if (g == 0 || y == 0) return negative ? -0.0 : 0.0;
    int eg, ey, eb, eq;
    const double mg = std::frexp(std::fabs(g), &eg);
    const double my = std::frexp(std::fabs(y), &ey);
    const double mb = std::frexp(std::fabs(b), &eb);
    // The three mantissas lie in [0.5, 1), so their combination stays between 0.25 and 2 and
    // cannot overflow. For g = 8, y = 2, b = 4 the exponents are 4, 2 and 3 and all mantissas are
    // 0.5, so mq is 0.5, eq is 0 and the magnitude is 0.5 * 2^3 = 4, giving -4.
    const double mq = std::frexp(mg * my / mb, &eq);
    const double magnitude = std::ldexp(mq, ey + eg - eb + eq);
    return negative ? -magnitude : magnitude;
}

// Handles one output element m, whose operands sit at i0 in a and i1 in b. The first parent's
// contribution always goes in before the second's, which matters when both parents are the same
// tensor.
template <TensorOp Op>
void arithmetic_pair(const GCTensor* t, const GCTensor* a, const GCTensor* b, uint64_t m, uint64_t i0, uint64_t i1,
                     AgGradTarget& ta, AgGradTarget& tb) {
    const double g = t->grad[m];
    if constexpr (Op == TensorOp::add) {
        ta.add(i0, g);
        tb.add(i1, g);
    } else if constexpr (Op == TensorOp::sub) {
        ta.add(i0, g);
        tb.add(i1, -g);
    } else if constexpr (Op == TensorOp::mul) {
        const double av = a->host[i0], bv = b->host[i1];
        ta.add(i0, bv * g);
        tb.add(i1, g * av);
    } else {
        const double bv = b->host[i1];
        ta.add(i0, g / bv);
        // The quotient a / b is already stored in the node, so the divisor's share, -(g * a /
        // b^2), needs only that quotient and b.
        tb.add(i1, div_divisor_contribution(g, t->host[m], bv));
    }
}

template <TensorOp Op>
void arithmetic_rule(const GCTensor* t, GCTensor* a, GCTensor* b, int line) {
    AgGradTarget ta(a, line), tb(b, line);
    const uint64_t n = t->host.count;
    // Without broadcasting all three indices are equal, and the index mapping per element can be
    // skipped.
    if (a->shape == t->shape && b->shape == t->shape) {
        for (uint64_t m = 0; m < n; ++m) arithmetic_pair<Op>(t, a, b, m, m, m, ta, tb);
        return;
    }
    for (uint64_t m = 0; m < n; ++m) {
        // A stretched operand element is visited once for each output that used it, and its
        // contributions add up. With a of shape [2, 3] and b of shape [1, 3], outputs 1 and 4 both
        // add to element 1 of b.
        const uint64_t i0 = ag_broadcast_index(m, t->shape, a->shape);
        const uint64_t i1 = ag_broadcast_index(m, t->shape, b->shape);
        arithmetic_pair<Op>(t, a, b, m, i0, i1, ta, tb);
    }
}

// sum and mean: the one gradient reaches every element.
void reduction_rule(const GCTensor* t, GCTensor* x, bool mean, int line) {
    const uint64_t n = x->host.count;
    // The mean hands each input an equal share: a gradient of 2 over 4 elements adds 0.5 to each.
    const double g = mean ? t->grad[0] / static_cast<double>(n) : t->grad[0];
    AgGradTarget target(x, line);
    for (uint64_t i = 0; i < n; ++i) target.add(i, g);
}

void transpose_rule(const GCTensor* t, GCTensor* x, int line) {
    const std::size_t rank = t->shape.size();
    // Both axes are checked against the rank here because they index stride and shape below
    // without further tests.
    if (t->op_indices.size() != 2 || t->op_indices[0] >= rank || t->op_indices[1] >= rank ||
        x->shape.size() != rank) {
        ag_fail(kName, "(): corrupted transpose metadata", line);
    }
    // The parent's strides with the two axes exchanged: walking the node's
    // coordinates then lands on the swapped parent coordinates.
    std::vector<uint64_t> stride(rank);
    uint64_t s = 1;
    for (std::size_t a = rank; a-- > 0;) {
        stride[a] = s;
        s *= x->shape[a];
    }
    // For a parent of shape [2, 3] the strides 3, 1 become 1, 3 and the node has shape [3, 2].
    // Node element 4 is at (2, 0), so it maps to 2 * 1 + 0 * 3 = 2, which is the parent's (0, 2).
    std::swap(stride[t->op_indices[0]], stride[t->op_indices[1]]);
    AgGradTarget target(x, line);
    const uint64_t n = t->grad.size();
    for (uint64_t m = 0; m < n; ++m) {
        uint64_t rest = m, index = 0;
        // The coordinates are peeled off m from the last axis, the fastest moving one, towards the
        // first.
        for (std::size_t a = rank; a-- > 0;) {
            index += (rest % t->shape[a]) * stride[a];
            rest /= t->shape[a];
        }
        target.add(index, t->grad[m]);
    }
}

// Softmax over the last axis, from the stored (rounded) outputs y.
void softmax_rule(const GCTensor* t, GCTensor* x, int line) {
    if (t->shape.empty()) return;
    const uint64_t cols = t->shape.back();
    const uint64_t n = t->host.count;
    if (n < cols) return;
    AgGradTarget target(x, line);
    const std::vector<double>& g = t->grad;
    for (uint64_t base = 0; base + cols <= n; base += cols) {
        // s is the row's gradient weighted by its outputs. For y = (0.25, 0.75) and g = (1, 0) it
        // is 0.25, and the contributions are 0.1875 and -0.1875; they cancel because the outputs
        // of a row sum to 1.
        double s = 0;
        for (uint64_t j = 0; j < cols; ++j) s += g[base + j] * t->host[base + j];
        for (uint64_t j = 0; j < cols; ++j) target.add(base + j, (g[base + j] - s) * t->host[base + j]);
    }
}

template <TensorOp Op>
void pair_loss_rule(const GCTensor* t, GCTensor* p, GCTensor* q, int line) {
    // The node holds a single loss value, so the shape the operands were broadcast to has to be
    // worked out again from the parents.
    const std::vector<uint64_t> shape = ag_broadcast_shape(kName, p->shape, q->shape, line);
    uint64_t count = 1;
    for (uint64_t d : shape) count *= d;
    // The loss is a mean over the broadcast elements, not over either operand's own count, so the
    // gradient is divided by the broadcast count.
    const double s = t->grad[0] / static_cast<double>(count);
    AgGradTarget tp(p, line), tq(q, line);
    for (uint64_t m = 0; m < count; ++m) {
        const uint64_t i0 = ag_broadcast_index(m, shape, p->shape);
        const uint64_t i1 = ag_broadcast_index(m, shape, q->shape);
        const double a = p->host[i0];
        const double target = q->host[i1];
        if constexpr (Op == TensorOp::mse) {
            // The doubled s is the 2 from differentiating the square. For a = 3, target = 1, four
            // elements and a gradient of 1, s is 0.25, w is 0.5 and the contributions are 1 and
            // -1.
            const double w = s + s;
            tp.add(i0, (a - target) * w);
            tq.add(i1, (target - a) * w);
        } else if constexpr (Op == TensorOp::bce) {
            const double pc = a * 0.999999999998 + 1e-12;  // [0, 1] clamped into [1e-12, 1 - 1e-12]
            // The extra factor on s is the slope of the clamping line above, as the chain rule
            // asks. The clamp keeps the divisor away from 0 when a is exactly 0 or 1.
            tp.add(i0, ((s * 0.999999999998) * (pc - target)) / (pc * (1 - pc)));
            tq.add(i1, (std::log(1 - pc) - std::log(pc)) * s);
        } else {
            // Both forms are the same sigmoid, chosen so that exp never gets a positive argument.
            // At a = 800 the first form gives 1, while exp(800) would overflow.
            const double sigma = a >= 0 ? 1 / (1 + std::exp(-a)) : std::exp(a) / (1 + std::exp(a));
            tp.add(i0, (sigma - target) * s);
            tq.add(i1, (-a) * s);
        }
    }
}


// The matmul operands' batch layout.
struct MatmulDims {
    // A's matrices are m by k, B's are k by n and the result's are m by n; batches is the number
    // of result matrices.
    uint64_t m, k, n, batches;
    std::vector<uint64_t> batch, a_batch, b_batch;
};

MatmulDims matmul_dims(const GCTensor* t, const GCTensor* a, const GCTensor* b) {
    MatmulDims d;
    // The caller must have checked that all three shapes have at least two axes, or the
    // subtractions here would wrap.
    d.m = a->shape[a->shape.size() - 2];
    d.k = a->shape.back();
    d.n = b->shape.back();
    d.batch.assign(t->shape.begin(), t->shape.end() - 2);
    d.a_batch.assign(a->shape.begin(), a->shape.end() - 2);
    d.b_batch.assign(b->shape.begin(), b->shape.end() - 2);
    // Starting from 1 makes a plain matrix product, which has no batch axes, count as one batch.
    d.batches = 1;
    for (uint64_t x : d.batch) d.batches *= x;
    return d;
}

// The rule as written: per output element, A's contribution then B's, one
// at a time.
void matmul_literal(const GCTensor* t, const GCTensor* a, const GCTensor* b, const MatmulDims& d, AgGradTarget& ta,
                    AgGradTarget& tb) {
    const std::vector<double>& g = t->grad;
    for (uint64_t c = 0; c < d.batches; ++c) {
        // The batch number is mapped into each operand's own batch shape and then scaled by the
        // matrix size. An operand matrix shared by several batches therefore gets the same offset
        // each time and sums their contributions.
        const uint64_t ia = ag_broadcast_index(c, d.batch, d.a_batch) * d.m * d.k;
        const uint64_t ib = ag_broadcast_index(c, d.batch, d.b_batch) * d.k * d.n;
        for (uint64_t r = 0; r < d.m; ++r) {
            for (uint64_t col = 0; col < d.n; ++col) {
                // h is the gradient of one output element. With m = 2 and n = 3, batch 1, row 0,
                // column 2 is at (1 * 2 + 0) * 3 + 2 = 8.
                const double h = g[(c * d.m + r) * d.n + col];
                for (uint64_t k = 0; k < d.k; ++k) {
                    ta.add(ia + r * d.k + k, b->host[ib + k * d.n + col] * h);
                    tb.add(ib + k * d.n + col, a->host[ia + r * d.k + k] * h);
                }
            }
        }
    }
}

bool all_bounded(const double* x, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (!ag_bounded(x[i])) return false;
    return true;
}

// A's gradient as h times B transposed and B's as A transposed times h,
// batch by batch: each element still receives its contributions one by one
// in the rule's order (A's over col, B's over r), which is all that decides
// its rounding, because A's and B's buffers are distinct. A non-finite
// result restores both buffers and replays the literal rule, which reports
// the first failing contribution exactly.
void matmul_rule(const GCTensor* t, GCTensor* a, GCTensor* b, int line) {
    if (a->shape.size() < 2 || b->shape.size() < 2 || t->shape.size() < 2) return;
    const MatmulDims d = matmul_dims(t, a, b);
    if (d.batches == 0 || d.m == 0) return;
    AgGradTarget ta(a, line), tb(b, line);
    // When a tensor is multiplied by itself both targets feed one buffer, so the interleaved order
    // of the contributions affects the rounding and only the literal loop keeps it.
    if (a == b) {
        matmul_literal(t, a, b, d, ta, tb);
        return;
    }
    double* ga = ta.buffer();
    double* gb = tb.buffer();
    // A null buffer marks a parent that gets no contributions; with two of them there is nothing
    // to compute.
    if (!ga && !gb) return;
    const uint64_t na = a->host.count, nb = b->host.count;
    // This counts the two operand copies, the two saved gradients and the transposed matrix. The
    // last is counted as the sum of both possible sizes although the vector takes only the larger,
    // so the figure is an upper bound.
    const uint64_t scratch = 2 * (na + nb) + d.m * d.k + d.k * d.n;
    ag_preflight_bytes(8 * scratch, kName, line);
    AgTemporaryBytes hold(8 * scratch);

    const std::vector<double> av = a->host.to_vector();
    const std::vector<double> bv = b->host.to_vector();
    // The buffers may already hold contributions from other nodes, so restoring them needs a copy
    // of their contents and not just a fill with zeros.
    const std::vector<double> saved_a = ga ? std::vector<double>(ga, ga + na) : std::vector<double>();
    const std::vector<double> saved_b = gb ? std::vector<double>(gb, gb + nb) : std::vector<double>();
    std::vector<double> transposed(d.m * d.k > d.k * d.n ? d.m * d.k : d.k * d.n);
    const double* g = t->grad.data();
    for (uint64_t c = 0; c < d.batches; ++c) {
        const uint64_t ia = ag_broadcast_index(c, d.batch, d.a_batch) * d.m * d.k;
        const uint64_t ib = ag_broadcast_index(c, d.batch, d.b_batch) * d.k * d.n;
        // The node's gradient holds one m by n matrix per batch, back to back.
        const double* h = g + c * d.m * d.n;
        if (ga) {
            ag_transpose_into(bv.data() + ib, transposed.data(), d.k, d.n);  // [n, k]
            // The product of [m, n] and [n, k] is added to A's [m, k] slice. The scratch matrix is
            // then overwritten for B's half, so the two halves must not be interleaved.
            ag_matmul_accumulate(h, transposed.data(), ga + ia, d.m, d.n, d.k);
        }
        if (gb) {
            ag_transpose_into(av.data() + ia, transposed.data(), d.m, d.k);  // [k, m]
            ag_matmul_accumulate(transposed.data(), h, gb + ib, d.k, d.m, d.n);
        }
    }
    if ((!ga || all_bounded(ga, na)) && (!gb || all_bounded(gb, nb))) return;
    // Both buffers are put back before the replay, or the literal rule would add every
    // contribution a second time.
    if (ga) std::copy(saved_a.begin(), saved_a.end(), ga);
    if (gb) std::copy(saved_b.begin(), saved_b.end(), gb);
    matmul_literal(t, a, b, d, ta, tb);
}

// The shifted maximum and exponential sum of one row of logits.
void logit_row(const TensorBuffer& x, uint64_t base, uint64_t cols, double& mx, double& z) {
    mx = x[base];
    for (uint64_t j = 1; j < cols; ++j)
        if (x[base + j] > mx) mx = x[base + j];
    z = 0;
    // With the maximum subtracted no exponent is above 0 and the largest term is exactly 1. Two
    // logits of 1000 give z = 2, where exp(1000) would overflow.
    for (uint64_t j = 0; j < cols; ++j) z += std::exp(x[base + j] - mx);
}

void cross_entropy_rule(const GCTensor* t, GCTensor* logits, GCTensor* targets, int line) {
    if (logits->shape.empty()) return;
    const uint64_t cols = logits->shape.back();
    const uint64_t count = logits->host.count;
    if (count < cols) return;
    const uint64_t rows = count / cols;
    const double s = t->grad[0] / static_cast<double>(rows);
    AgGradTarget tl(logits, line), tt(targets, line);
    for (uint64_t row = 0; row < rows; ++row) {
        const uint64_t base = row * cols;
        double mx, z;
        logit_row(logits->host, base, cols, mx, z);
        // Adding mx back undoes the shift, so lse is the logarithm of the unshifted exponential
        // sum.
        const double lse = std::log(z) + mx;
        double tau = 0;
        // The target row is not assumed to sum to 1. Its sum scales the probabilities below: with
        // p = (0.5, 0.5) and targets (0, 2), tau is 2 and the logit contributions are s and -s.
        for (uint64_t j = 0; j < cols; ++j) tau += targets->host[base + j];
        for (uint64_t j = 0; j < cols; ++j) {
            const double x = logits->host[base + j];
            const double p = std::exp(x - mx) / z;
            tl.add(base + j, (p * tau - targets->host[base + j]) * s);
            // The derivative with respect to a target is minus the log probability, and x - lse is
            // that logarithm without forming p, which could have underflowed to 0.
            tt.add(base + j, -(x - lse) * s);
        }
    }
}

void cross_entropy_ids_rule(const GCTensor* t, GCTensor* logits, int line) {
    if (logits->shape.empty()) return;
    const uint64_t cols = logits->shape.back();
    const uint64_t count = logits->host.count;
    const uint64_t rows = count / cols;
    const std::vector<uint64_t>& ids = t->op_indices;
    // Each row of logits needs exactly one class id, as ids is indexed by row below.
    if (ids.size() != rows) ag_fail(kName, "(): corrupted cross_entropy_ids metadata", line);
    if (count < cols) return;
    const double s = t->grad[0] / static_cast<double>(rows);
    AgGradTarget target(logits, line);
    for (uint64_t row = 0; row < rows; ++row) {
        const uint64_t base = row * cols;
        double mx, z;
        logit_row(logits->host, base, cols, mx, z);
        for (uint64_t j = 0; j < cols; ++j) {
            double p = std::exp(logits->host[base + j] - mx) / z;
            // An id stands for a target row with a single 1 in it. For two equal logits and id 0
            // the contributions are -0.5 * s and 0.5 * s.
            if (j == ids[row]) p = p - 1;
            target.add(base + j, p * s);
        }
    }
}

void embedding_rule(const GCTensor* t, int line) {
    // The dispatcher calls this rule without testing the parents, so the test is made here.
    if (t->parents.size() != 1 || !t->parents[0]) ag_fail(kName, "(): corrupted embedding graph", line);
    GCTensor* w = t->parents[0];
    const std::vector<uint64_t>& ids = t->op_indices;
    // A table that is not a matrix, or an id outside it, would write past it.
    if (w->shape.size() != 2 || ids.size() * w->shape[1] != t->grad.size()) {
        ag_fail(kName, "(): corrupted embedding metadata", line);
    }
    const uint64_t vocabulary = w->shape[0], dims = w->shape[1];
    // All ids are checked before the first contribution, so a bad one cannot leave the table's
    // gradient half updated.
    for (uint64_t id : ids)
        if (id >= vocabulary) ag_fail(kName, "(): corrupted embedding metadata", line);
    AgGradTarget target(w, line);
    const std::vector<double>& g = t->grad;
    // An id that occurs more than once collects the sum of its rows. For ids (2, 0, 2) and 3 dims,
    // rows 0 and 2 of g both add into the table from element 6 on.
    for (uint64_t r = 0; r < ids.size(); ++r)
        for (uint64_t e = 0; e < dims; ++e) target.add(ids[r] * dims + e, g[r * dims + e]);
}

}  // namespace

// Passes the gradient of one node on to its parents. The node's own gradient must be complete by
// then, so every node that uses t has to be processed first; whatever is added to t later does not
// reach the parents.
void ag_backward_node(GCTensor* t, int32_t line) {
    // A leaf keeps its gradient as the result, and an empty gradient means that nothing flowed
    // into this node.
    if (t->op == TensorOp::leaf || t->grad.empty()) return;
    // The rules read operand values as they are now, so the versions are validated before any
    // contribution is added.
    ag_validate_saved_versions(kName, t, line);
    GCTensor* p0 = parent(t, 0);
    GCTensor* p1 = parent(t, 1);
    // A rule whose parents are missing has nothing to add to.
    const bool one = p0 != nullptr;
    const bool two = one && p1 != nullptr;
    switch (t->op) {
    case TensorOp::add: if (two) arithmetic_rule<TensorOp::add>(t, p0, p1, line); break;
    case TensorOp::sub: if (two) arithmetic_rule<TensorOp::sub>(t, p0, p1, line); break;
    case TensorOp::mul: if (two) arithmetic_rule<TensorOp::mul>(t, p0, p1, line); break;
    case TensorOp::div: if (two) arithmetic_rule<TensorOp::div>(t, p0, p1, line); break;
    case TensorOp::neg: if (one) elementwise_rule<TensorOp::neg>(t, p0, line); break;
    case TensorOp::matmul: if (two) matmul_rule(t, p0, p1, line); break;
    case TensorOp::transpose: if (one) transpose_rule(t, p0, line); break;
    case TensorOp::relu: if (one) elementwise_rule<TensorOp::relu>(t, p0, line); break;
    case TensorOp::tanh: if (one) elementwise_rule<TensorOp::tanh>(t, p0, line); break;
    case TensorOp::sigmoid: if (one) elementwise_rule<TensorOp::sigmoid>(t, p0, line); break;
    case TensorOp::softmax: if (one) softmax_rule(t, p0, line); break;
    case TensorOp::sum: if (one) reduction_rule(t, p0, false, line); break;
    case TensorOp::mean: if (one) reduction_rule(t, p0, true, line); break;
    case TensorOp::mse: if (two) pair_loss_rule<TensorOp::mse>(t, p0, p1, line); break;
    case TensorOp::bce: if (two) pair_loss_rule<TensorOp::bce>(t, p0, p1, line); break;
    case TensorOp::bce_logits: if (two) pair_loss_rule<TensorOp::bce_logits>(t, p0, p1, line); break;
    case TensorOp::cross_entropy: if (two) cross_entropy_rule(t, p0, p1, line); break;
    case TensorOp::cast:
    case TensorOp::to:
    // The three operations share one instantiation, which ends in the plain pass-through branch of
    // elementwise_rule.
    case TensorOp::reshape: if (one) elementwise_rule<TensorOp::reshape>(t, p0, line); break;
    case TensorOp::gelu: if (one) elementwise_rule<TensorOp::gelu>(t, p0, line); break;
    // This rule, embedding and causal attention receive only the node and take their parents from
    // it, so neither flag guards them.
    case TensorOp::layer_norm: ag_layer_norm_backward_node(t, line); break;
    case TensorOp::embedding: embedding_rule(t, line); break;
    case TensorOp::causal_attention: ag_causal_attention_backward_node(t, line); break;
    case TensorOp::cross_entropy_ids: if (one) cross_entropy_ids_rule(t, p0, line); break;
    // An operation without a case adds nothing to its parents and raises no error, so a new one
    // needs its own case here.
    default: break;
    }
}

}  // namespace ZevoStd
