// Causal attention on the CPU: the streaming softmax against a version that
// builds the whole score matrix, the plain-array functions against the
// builtin and the gradient rule bit for bit, and the rule's graph check.

#include "stdlib/autograd/attention.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/gradient_rules.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using Shape = std::vector<uint64_t>;
using ZevoStd::AgAttentionFault;
using ZevoStd::AgAttentionShape;

class Attention : public builtin_test::HeapTest {};

// Builds a leaf in float64, so the values keep their full double precision and results can be
// compared bit for bit with the plain-array functions.
Value make(std::vector<double> values, Shape shape, bool requires_grad) {
    return ZevoStd::ag_make_tensor("test", std::move(values), std::move(shape), requires_grad, TensorOp::leaf, {}, 1,
                                   TensorDType::float64);
}

// The fixed seed makes every run use the same numbers, and callers pass different seeds to get
// unrelated arrays for q, k and v.
std::vector<double> random_values(std::size_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-2, 2);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

// Stricter than ==: 0.0 and -0.0 differ here, while NaNs with equal bits match. The sizes are
// compared first so that memcmp never reads past the shorter vector.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// softmax(scale * q k^T, masked) v with the whole score row at hand.
std::vector<double> materialised(const std::vector<double>& q, const std::vector<double>& k,
                                 const std::vector<double>& v, const AgAttentionShape& s, double scale) {
    // p is reused for every row, and row i fills and reads just its first i + 1 entries, so
    // leftovers from earlier rows do no harm.
    std::vector<double> out(s.batches * s.t * s.dv, 0.0), p(s.t);
    for (uint64_t b = 0; b < s.batches; ++b)
        for (uint64_t i = 0; i < s.t; ++i) {
            double mx = -INFINITY, z = 0;
            // Stopping at j = i is the causal mask: a position sees itself and earlier ones, and
            // later scores are never formed.
            for (uint64_t j = 0; j <= i; ++j) {
                double dot = 0;
                // Arrays are flat in the order batch, position, column. With t = 5 and d = 4,
                // batch 1, position 2, column 3 is element (1 * 5 + 2) * 4 + 3 = 31.
                for (uint64_t c = 0; c < s.d; ++c) dot += q[(b * s.t + i) * s.d + c] * k[(b * s.t + j) * s.d + c];
                p[j] = dot * scale;
                mx = std::max(mx, p[j]);
            }
            // Replaces each score by its unnormalised weight while summing them. Subtracting the
            // maximum makes the largest weight exp(0) = 1, so the exponentials cannot overflow and
            // z is at least 1 for finite scores.
            for (uint64_t j = 0; j <= i; ++j) z += p[j] = std::exp(p[j] - mx);
            for (uint64_t j = 0; j <= i; ++j)
                for (uint64_t c = 0; c < s.dv; ++c) out[(b * s.t + i) * s.dv + c] += p[j] / z * v[(b * s.t + j) * s.dv + c];
        }
    return out;
}

TEST_F(Attention, StreamingSoftmaxMatchesTheMaterialisedScores) {
    // The fields are batches, t, d and dv. The shapes cover a single position, several batches,
    // and value widths both below and above the key width.
    for (const AgAttentionShape s : {AgAttentionShape{1, 1, 3, 2}, AgAttentionShape{2, 5, 4, 3},
                                     AgAttentionShape{3, 9, 2, 6}, AgAttentionShape{1, 17, 8, 1}}) {
        SCOPED_TRACE(s.t);
        const std::vector<double> q = random_values(s.batches * s.t * s.d, 1), k = random_values(s.batches * s.t * s.d, 2);
        const std::vector<double> v = random_values(s.batches * s.t * s.dv, 3);
        std::vector<double> out(s.batches * s.t * s.dv);
        ASSERT_EQ(ZevoStd::ag_causal_attention_forward(q.data(), k.data(), v.data(), s, 0.7, out.data()),
                  AgAttentionFault::none);
        const std::vector<double> expected = materialised(q, k, v, s, 0.7);
        // A tolerance is needed because the two versions round in a different order; the exact
        // comparisons are kept for code that should do the same arithmetic.
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-13) << i;
        // With one position the only weight is 1 / 1, so the output must equal v exactly, without
        // a tolerance.
        if (s.t == 1) {
            EXPECT_EQ(out, v);
        }
    }
}

TEST_F(Attention, OverflowingScoresAndResultsAreReported) {
    const AgAttentionShape one{1, 1, 1, 1};
    const double big = 1e200, unit = 1, huge = 1.7e308;
    double out = 0;
    // The score is 1e200 * 1e200 = 1e400, beyond the largest double of about 1.8e308, so it
    // becomes infinite before any softmax is taken.
    EXPECT_EQ(ZevoStd::ag_causal_attention_forward(&big, &big, &unit, one, 1, &out), AgAttentionFault::score_not_finite);
    // Two equal keys: each weight is a half, but the sum of products overflows.
    const AgAttentionShape two{1, 2, 1, 1};
    // Row 0 sees one value and stays finite at 1.7e308. Row 1 adds both with weight 1 before
    // normalising, and 3.4e308 overflows, although the true average would be 1.7e308.
    const double qk[2] = {1, 1}, v[2] = {huge, huge};
    double out2[2];
    EXPECT_EQ(ZevoStd::ag_causal_attention_forward(qk, qk, v, two, 1, out2), AgAttentionFault::result_not_finite);
}

// What a kernel reference computes from plain arrays is what scripts get,
// including q, k and v being one tensor.
TEST_F(Attention, PlainArrayFunctionsAgreeWithTheBuiltinAndTheRule) {
    // These sizes give 2 * 6 * 3 = 36 elements for q and k and 2 * 6 * 4 = 48 for v, the output
    // and its gradient.
    const AgAttentionShape s{2, 6, 3, 4};
    const Shape qs{2, 6, 3}, vs{2, 6, 4};
    const std::vector<double> q = random_values(36, 4), k = random_values(36, 5), v = random_values(48, 6);
    const std::vector<double> g = random_values(48, 7);
    std::vector<double> out(48), gq(36), gk(36), gv(48);
    ASSERT_EQ(ZevoStd::ag_causal_attention_forward(q.data(), k.data(), v.data(), s, 0.4, out.data()),
              AgAttentionFault::none);
    // The gradient buffers start at zero because the backward function adds its contributions to
    // what is there.
    ZevoStd::ag_causal_attention_backward(q.data(), k.data(), v.data(), g.data(), s, 0.4, gq.data(), gk.data(),
                                          gv.data());

    GCDict* options = GC::allocate<GCDict>();
    options->entries["scale"] = Value::number(0.4);
    const Value tq = make(q, qs, true), tk = make(k, qs, true), tv = make(v, vs, true);
    const Value y = call("autograd_causal_attention", {tq, tk, tv, Value::object(options)});
    EXPECT_TRUE(same_bits(y.as_tensor()->host.to_vector(), out));
    // The scale used by the forward pass is kept on the result, where the exact comparison shows
    // it was stored unrounded.
    EXPECT_EQ(y.as_tensor()->saved_scalar, 0.4);
    // Passing g as the starting gradient gives the rule the same upstream values as the direct
    // backward call above, so the three gradients can be compared by bits.
    call("autograd_backward", {y, make(g, vs, false)});
    EXPECT_TRUE(same_bits(tq.as_tensor()->grad, gq));
    EXPECT_TRUE(same_bits(tk.as_tensor()->grad, gk));
    EXPECT_TRUE(same_bits(tv.as_tensor()->grad, gv));

    // Self-attention: every contribution lands in one buffer, in order.
    const AgAttentionShape self{1, 5, 2, 2};
    const std::vector<double> x = random_values(10, 8), h = random_values(10, 9);
    std::vector<double> gx(10);
    // The same pointers serve as all three inputs and all three gradients. Floating-point addition
    // depends on order, so equal bits require the rule to add the q, k and v parts in the same
    // sequence.
    ZevoStd::ag_causal_attention_backward(x.data(), x.data(), x.data(), h.data(), self, 0.9, gx.data(), gx.data(),
                                          gx.data());
    options->entries["scale"] = Value::number(0.9);
    // The script tensor has shape {5, 2} with no batch dimension, which corresponds to one batch
    // in the plain-array shape.
    const Value tx = make(x, {5, 2}, true);
    call("autograd_backward", {call("autograd_causal_attention", {tx, tx, tx, Value::object(options)}), make(h, {5, 2}, false)});
    EXPECT_TRUE(same_bits(tx.as_tensor()->grad, gx));
}

TEST_F(Attention, TheRuleRefusesAGraphWithoutThreeParents) {
    const Value a = make({1, 2}, {2, 1}, true);
    const Value y = call("autograd_causal_attention", {a, a, a});
    GCTensor* t = y.as_tensor();
    // The node's rule is called directly below, without autograd_backward to seed it, so the
    // output gradient is filled by hand with one value for each of the 2 elements.
    t->grad.assign(2, 1.0);
    t->parents.pop_back();
    // The version list is shortened together with the parents, so the two stay equally long and
    // the number of parents is what is wrong with the graph.
    t->parent_versions.pop_back();
    EXPECT_EQ(builtin_test::thrown_message([&] { ZevoStd::ag_backward_node(t, 1); }),
              "autograd_backward(): corrupted causal_attention graph");
}

}  // namespace
