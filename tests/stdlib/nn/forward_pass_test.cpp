// Forward-pass numerics on hand-built layers: the order and rounding of the
// weighted sums, the activations at their edges, overflow passed through,
// and the record kept for the backward pass.

#include "stdlib/nn/forward_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ZevoStd::NnActivation;
using ZevoStd::NnLayer;
using ZevoStd::NnModel;

NnLayer layer(std::size_t inputs, std::vector<double> weights, std::vector<double> bias, NnActivation a) {
    NnLayer l;
    l.inputs = inputs;
    l.weights = std::move(weights);
    l.bias = std::move(bias);
    l.activation = a;
    return l;
}

std::vector<double> run(const NnLayer& l, std::vector<double> x) { return ZevoStd::nn_forward_one({l}, x, nullptr); }

TEST(NnForward, SumsStartAtTheBiasAndAddInIndexOrderWithoutFusing) {
    // 1e16 + 1 rounds back to 1e16, so adding the terms one by one after
    // the bias loses both; summing the terms first would keep them.
    EXPECT_EQ(run(layer(2, {1, 1}, {1e16}, NnActivation::linear), {1, 1}), (std::vector<double>{1e16}));
    // (1 + 2^-30)^2 rounds to 1 + 2^-29; a fused multiply-add would keep
    // the 2^-60 that the rounded product drops.
    const double w = 1 + std::ldexp(1.0, -30);
    EXPECT_EQ(run(layer(1, {w}, {-(1 + std::ldexp(1.0, -29))}, NnActivation::linear), {w}),
              (std::vector<double>{0.0}));
    // Every row width from 1 to 9 and 1 to 9 rows, against the plain loop.
    for (std::size_t n = 1; n <= 9; ++n) {
        for (std::size_t m = 1; m <= 9; ++m) {
            std::vector<double> weights(n * m), x(n), bias(m);
            for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = std::sin(1.0 + k) * 3;
            for (std::size_t i = 0; i < n; ++i) x[i] = std::cos(2.0 + i);
            for (std::size_t o = 0; o < m; ++o) bias[o] = 0.1 * o;
            const std::vector<double> got = run(layer(n, weights, bias, NnActivation::linear), x);
            for (std::size_t o = 0; o < m; ++o) {
                double z = bias[o];
                for (std::size_t i = 0; i < n; ++i) z = z + weights[o * n + i] * x[i];
                ASSERT_EQ(got[o], z) << n << "x" << m << " unit " << o;
            }
        }
    }
}

TEST(NnForward, ActivationsAtTheirEdges) {
    struct Case {
        NnActivation a;
        std::vector<double> z;
        std::vector<double> want;
    };
    const Case cases[] = {
        {NnActivation::sigmoid, {-800, 800, 0, -1e308, 1e308}, {0, 1, 0.5, 0, 1}},
        {NnActivation::softmax, {1000, 1000}, {0.5, 0.5}},
        {NnActivation::softmax, {-1000, 0}, {0, 1}},
        {NnActivation::relu, {-0.0, -3, 2.5}, {0, 0, 2.5}},
        {NnActivation::tanh, {0, 50, -50}, {0, 1, -1}},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.z.size();
        // Identity weights make z equal to the (finite) input.
        std::vector<double> identity(n * n, 0.0);
        for (std::size_t o = 0; o < n; ++o) identity[o * n + o] = 1;
        const std::vector<double> got =
            ZevoStd::nn_forward_one({layer(n, identity, std::vector<double>(n, 0.0), c.a)}, c.z, nullptr);
        ASSERT_EQ(got.size(), n);
        for (std::size_t o = 0; o < n; ++o) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.a) << " unit " << o);
            EXPECT_EQ(got[o], c.want[o]);
        }
    }
}

// Sums that overflow are passed on, not refused.
TEST(NnForward, OverflowingSumsGiveInfinityAndNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    // 1e308 x 10 overflows; inf + (-inf) is NaN, which relu turns into 0.
    EXPECT_EQ(run(layer(1, {1e308}, {0}, NnActivation::linear), {10})[0], inf);
    EXPECT_EQ(run(layer(1, {-1e308}, {0}, NnActivation::sigmoid), {10})[0], 0.0);
    EXPECT_EQ(run(layer(1, {1e308}, {0}, NnActivation::sigmoid), {10})[0], 1.0);
    EXPECT_EQ(run(layer(1, {1e308}, {0}, NnActivation::tanh), {10})[0], 1.0);
    EXPECT_TRUE(std::isnan(run(layer(2, {1e308, -1e308}, {0}, NnActivation::linear), {10, 10})[0]));
    EXPECT_EQ(run(layer(2, {1e308, -1e308}, {0}, NnActivation::relu), {10, 10})[0], 0.0);
    const std::vector<double> soft = run(layer(1, {1e308, 1}, {0, 0}, NnActivation::softmax), {10});
    EXPECT_TRUE(std::isnan(soft[0]) && std::isnan(soft[1]));
}

TEST(NnForward, CacheRecordsEveryVectorAndMatchesTheUncachedRun) {
    const NnModel model = {
        layer(2, {1, -1, 2, 0.5, -3, 1}, {0.5, 0, -1}, NnActivation::relu),
        layer(3, {1, 1, 1, -1, 0, 2}, {0, 0.25}, NnActivation::softmax),
    };
    const std::vector<double> x = {1, 2};
    ZevoStd::NnForwardCache cache;
    const std::vector<double> y = ZevoStd::nn_forward_one(model, x, &cache);
    EXPECT_EQ(y, ZevoStd::nn_forward_one(model, x, nullptr));
    ASSERT_EQ(cache.activations.size(), 3u);
    ASSERT_EQ(cache.pre_activations.size(), 2u);
    EXPECT_EQ(cache.activations[0], x);
    EXPECT_EQ(cache.pre_activations[0], (std::vector<double>{-0.5, 3, -2}));
    EXPECT_EQ(cache.activations[1], (std::vector<double>{0, 3, 0}));
    EXPECT_EQ(cache.pre_activations[1], (std::vector<double>{3, 0.25}));
    EXPECT_EQ(cache.activations[2], y);
    EXPECT_DOUBLE_EQ(y[0] + y[1], 1.0);
    EXPECT_GT(y[0], y[1]);

    // One scratch serves many samples of differing values.
    ZevoStd::NnForwardScratch scratch(model);
    for (double v : {0.0, 1.0, -2.0, 1.0}) {
        const std::vector<double> in = {v, 2 * v};
        const double* out = scratch.run(model, in.data());
        EXPECT_EQ(std::vector<double>(out, out + 2), ZevoStd::nn_forward_one(model, in, nullptr)) << v;
    }
}

}  // namespace
