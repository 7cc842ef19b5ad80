// The CPU gradient rules. Every rule reads the node's gradient g, the values
// it needs, and adds one contribution at a time to its parents through an
// AgGradTarget, in the order that fixes the rounding of the sums.

#include "stdlib/tensor/gradient_rules.h"

#include <cmath>
#include <vector>

#include "stdlib/tensor/tensor_arithmetic.h"
#include "stdlib/tensor/tensor_graph.h"
#include "stdlib/tensor/tensor_object.h"
#include "stdlib/tensor/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_backward";

GCTensor* parent(const GCTensor* t, std::size_t k) { return k < t->parents.size() ? t->parents[k] : nullptr; }

// neg, relu, tanh, sigmoid, cast, to, reshape and gelu: one contribution per
// element to the only parent.
template <TensorOp Op>
void elementwise_rule(const GCTensor* t, GCTensor* x, int line) {
    const std::vector<double>& g = t->grad;
    AgGradTarget target(x, line);
    const uint64_t n = g.size();
    for (uint64_t i = 0; i < n; ++i) {
        if constexpr (Op == TensorOp::neg) {
            target.add(i, -g[i]);
        } else if constexpr (Op == TensorOp::relu) {
            target.add(i, (x->host[i] > 0 ? 1.0 : 0.0) * g[i]);  // NaN is not positive
        } else if constexpr (Op == TensorOp::tanh) {
            const double y = t->host[i];
            target.add(i, (1 - y * y) * g[i]);
        } else if constexpr (Op == TensorOp::sigmoid) {
            const double y = t->host[i];
            target.add(i, ((1 - y) * y) * g[i]);
        } else if constexpr (Op == TensorOp::gelu) {
            const double v = x->host[i];
            const double cdf = 0.5 * (1 + std::erf(v * 0.7071067811865476));
            // Past |x| = 40 the density term underflows; leaving it out passes g exactly.
            const double pdf = std::fabs(v) < 40 ? (std::exp((-0.5 * v) * v) * v) * 0.3989422804014327 : 0.0;
            target.add(i, (cdf + pdf) * g[i]);
        } else {
            target.add(i, g[i]);
        }
    }
}

// The second contribution of a / b, -(g * y / b), formed from mantissas and
// exponents so that g * y may exceed the double range while the result does
// not.
double div_divisor_contribution(double g, double y, double b) {
    const bool negative = (std::signbit(g) != std::signbit(y)) == std::signbit(b);
    if (g == 0 || y == 0) return negative ? -0.0 : 0.0;
    int eg, ey, eb, eq;
    const double mg = std::frexp(std::fabs(g), &eg);
    const double my = std::frexp(std::fabs(y), &ey);
    const double mb = std::frexp(std::fabs(b), &eb);
    const double mq = std::frexp(mg * my / mb, &eq);
    const double magnitude = std::ldexp(mq, ey + eg - eb + eq);
    return negative ? -magnitude : magnitude;
}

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
        tb.add(i1, div_divisor_contribution(g, t->host[m], bv));
    }
}

template <TensorOp Op>
void arithmetic_rule(const GCTensor* t, GCTensor* a, GCTensor* b, int line) {
    AgGradTarget ta(a, line), tb(b, line);
    const uint64_t n = t->host.count;
    if (a->shape == t->shape && b->shape == t->shape) {
        for (uint64_t m = 0; m < n; ++m) arithmetic_pair<Op>(t, a, b, m, m, m, ta, tb);
        return;
    }
    for (uint64_t m = 0; m < n; ++m) {
        const uint64_t i0 = ag_broadcast_index(m, t->shape, a->shape);
        const uint64_t i1 = ag_broadcast_index(m, t->shape, b->shape);
        arithmetic_pair<Op>(t, a, b, m, i0, i1, ta, tb);
    }
}

// sum and mean: the one gradient reaches every element.
void reduction_rule(const GCTensor* t, GCTensor* x, bool mean, int line) {
    const uint64_t n = x->host.count;
    const double g = mean ? t->grad[0] / static_cast<double>(n) : t->grad[0];
    AgGradTarget target(x, line);
    for (uint64_t i = 0; i < n; ++i) target.add(i, g);
}

void transpose_rule(const GCTensor* t, GCTensor* x, int line) {
    const std::size_t rank = t->shape.size();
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
    std::swap(stride[t->op_indices[0]], stride[t->op_indices[1]]);
    AgGradTarget target(x, line);
    const uint64_t n = t->grad.size();
    for (uint64_t m = 0; m < n; ++m) {
        uint64_t rest = m, index = 0;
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
        double s = 0;
        for (uint64_t j = 0; j < cols; ++j) s += g[base + j] * t->host[base + j];
        for (uint64_t j = 0; j < cols; ++j) target.add(base + j, (g[base + j] - s) * t->host[base + j]);
    }
}

template <TensorOp Op>
void pair_loss_rule(const GCTensor* t, GCTensor* p, GCTensor* q, int line) {
    const std::vector<uint64_t> shape = ag_broadcast_shape(kName, p->shape, q->shape, line);
    uint64_t count = 1;
    for (uint64_t d : shape) count *= d;
    const double s = t->grad[0] / static_cast<double>(count);
    AgGradTarget tp(p, line), tq(q, line);
    for (uint64_t m = 0; m < count; ++m) {
        const uint64_t i0 = ag_broadcast_index(m, shape, p->shape);
        const uint64_t i1 = ag_broadcast_index(m, shape, q->shape);
        const double a = p->host[i0];
        const double target = q->host[i1];
        if constexpr (Op == TensorOp::mse) {
            const double w = s + s;
            tp.add(i0, (a - target) * w);
            tq.add(i1, (target - a) * w);
        } else if constexpr (Op == TensorOp::bce) {
            const double pc = a * 0.999999999998 + 1e-12;  // [0, 1] clamped into [1e-12, 1 - 1e-12]
            tp.add(i0, ((s * 0.999999999998) * (pc - target)) / (pc * (1 - pc)));
            tq.add(i1, (std::log(1 - pc) - std::log(pc)) * s);
        } else {
            const double sigma = a >= 0 ? 1 / (1 + std::exp(-a)) : std::exp(a) / (1 + std::exp(a));
            tp.add(i0, (sigma - target) * s);
            tq.add(i1, (-a) * s);
        }
    }
}

}  // namespace

void ag_backward_node(GCTensor* t, int32_t line) {
    if (t->op == TensorOp::leaf || t->grad.empty()) return;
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
    case TensorOp::cast:
    case TensorOp::to:
    case TensorOp::reshape: if (one) elementwise_rule<TensorOp::reshape>(t, p0, line); break;
    case TensorOp::gelu: if (one) elementwise_rule<TensorOp::gelu>(t, p0, line); break;
    default: break;  // the rules of matmul, cross-entropy, layer_norm, embedding, attention come with them
    }
}

}  // namespace ZevoStd
