// Layer-norm kernels under the interpreter against their references bit
// for bit, and the references against plain double-precision layer norm.

#include <cmath>

#include "kernel_test_support.h"
#include "ptx_interp/kernel_reference.h"

namespace {

namespace R = ZevoKernelReference;
using namespace ZevoPtxTest;

// The kernels, the references and the double-precision check share this value. It is added to the
// variance under the root, so a row with zero variance still gets a finite rstd, about 316.2.
constexpr float kEpsilon = 1e-5f;

// Holds what one launch left in device memory: out has rows * features values, while saved has one
// mean and one rstd per row.
struct Forward {
    std::vector<float> out;
    R::LayerNormStats saved;
};

// Starts a device for each call, uploads the inputs and launches one item per row. An empty weight
// or bias vector is how a caller says the term is absent; the flags passed to the kernel come from
// that emptiness.
Forward run_forward(const char* kernel, const std::vector<float>& x, const std::vector<float>& weight,
                    const std::vector<float>& bias, uint32_t rows, uint32_t features, uint32_t save) {
    TestDevice d = device();
    const uint64_t in = d.put(x), out = d.space<float>(x.size());
    // An absent weight or bias is never read: its address is a wild one.
    const uint64_t w = weight.empty() ? 0x1000 : d.put(weight), b = bias.empty() ? 0x1000 : d.put(bias);
    // Both statistics buffers are allocated and read back even when save is 0, so that a caller
    // can check the kernel left them alone.
    const uint64_t mean = d.space<float>(rows), rstd = d.space<float>(rows);
    expect_ok(d.launch_items(kernel, rows,
                             {in, w, b, out, mean, rstd, rows, features, kEpsilon,
                              static_cast<uint32_t>(!weight.empty()), static_cast<uint32_t>(!bias.empty()), save}));
    return {d.get<float>(out, x.size()), {d.get<float>(mean, rows), d.get<float>(rstd, rows)}};
}

// There is no bias argument because a bias only shifts the output and so has no influence on the
// gradient of x.
std::vector<float> run_backward(const std::vector<float>& x, const std::vector<float>& weight,
                                const std::vector<float>& grad, uint32_t rows, uint32_t features) {
    TestDevice d = device();
    const uint64_t in = d.put(x), g = d.put(grad), out = d.space<float>(x.size());
    const uint64_t w = weight.empty() ? 0x1000 : d.put(weight);
    // The saved statistics are not read either.
    expect_ok(d.launch_items("zevo_layer_norm_backward_f32", rows,
                             {in, w, g, uint64_t{0x2000}, uint64_t{0x3000}, out, rows, features, kEpsilon,
                              static_cast<uint32_t>(!weight.empty())}));
    return d.get<float>(out, x.size());
}

// Plain double layer norm of one row: mean, variance, normalised values.
std::vector<double> normalised_in_double(const float* x, uint32_t features, double& rstd) {
    // The sums run in double, and the mean must be complete before the second pass can take
    // deviations from it.
    double mean = 0, variance = 0;
    for (uint32_t j = 0; j < features; ++j) mean += x[j];
    mean /= features;
    for (uint32_t j = 0; j < features; ++j) variance += (x[j] - mean) * (x[j] - mean);
    // The variance divides by features, not features - 1, and epsilon sits inside the root. For
    // {1, 3} the mean is 2, the squared deviations sum to 2, the variance is 1 and rstd is just
    // under 1.
    rstd = 1 / std::sqrt(variance / features + kEpsilon);
    std::vector<double> out;
    for (uint32_t j = 0; j < features; ++j) out.push_back((x[j] - mean) * rstd);
    return out;
}

TEST(PtxLayerNormKernels, ForwardMatchesReferenceAndDouble) {
    const uint32_t rows = 9, features = 13;
    auto x = random_floats(rows * features, 40, -3.0f, 3.0f);
    // Only row 1 is shifted, at indices 13 to 25. Near 1000 a float32 step is about 6e-5, and the
    // rounding happens here, before any of the compared computations sees x, so they all start
    // from the same values.
    for (uint32_t j = 0; j < features; ++j) x[features + j] += 1000.0f;  // a large common offset
    const auto weight = random_floats(features, 41), bias = random_floats(features, 42);
    for (const bool with_weight : {false, true}) {
        for (const bool with_bias : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "weight " << with_weight << " bias " << with_bias);
            const std::vector<float> w = with_weight ? weight : std::vector<float>{};
            const std::vector<float> b = with_bias ? bias : std::vector<float>{};
            const Forward got = run_forward("zevo_layer_norm_f32", x, w, b, rows, features, 1);
            // The reference fills saved as an output argument, so the comparisons of mean and rstd
            // have to come after the call below.
            R::LayerNormStats saved;
            EXPECT_TRUE(same_bits(got.out, R::layer_norm_f32(x, w, b, rows, features, kEpsilon, saved)));
            EXPECT_TRUE(same_bits(got.saved.mean, saved.mean));
            EXPECT_TRUE(same_bits(got.saved.rstd, saved.rstd));
            for (uint32_t r = 0; r < rows; ++r) {
                double rstd = 0;
                const auto n = normalised_in_double(x.data() + r * features, features, rstd);
                for (uint32_t j = 0; j < features; ++j) {
                    // The scale and shift are applied in double after normalising. Since got.out
                    // has been compared bitwise with the reference, this tolerance check covers
                    // the reference as well.
                    const double want = n[j] * (with_weight ? weight[j] : 1.0) + (with_bias ? bias[j] : 0.0);
                    EXPECT_NEAR(got.out[r * features + j], want, 1e-5) << r << " " << j;
                }
            }
        }
    }
    // Without the flag the saved statistics are left alone.
    const Forward unsaved = run_forward("zevo_layer_norm_f32", x, {}, {}, rows, features, 0);
    // 0xA5A5A5A5 is the pattern expected in device space that no kernel has written.
    EXPECT_EQ(bits(unsaved.saved.mean[0]), 0xA5A5A5A5u);
}

TEST(PtxLayerNormKernels, ConstantRowsAndALargeOffset) {
    // A constant row: exact zeros, the bias, the value as mean, 1/sqrt(eps).
    const std::vector<float> constant(6, 7.25f), bias = {1, 2, 3, 4, 5, 6};
    for (const char* kernel : {"zevo_layer_norm_f32", "zevo_layer_norm_f32_scaled_reference"}) {
        SCOPED_TRACE(kernel);
        const Forward plain = run_forward(kernel, constant, {}, {}, 1, 6, 1);
        EXPECT_TRUE(same_bits(plain.out, std::vector<float>(6, 0.0f)));
        EXPECT_EQ(plain.saved.mean[0], 7.25f);
        // The expected value is computed in double and rounded to float once, and the comparison
        // is exact, so a kernel that rounds in between could miss it by one step.
        EXPECT_EQ(plain.saved.rstd[0], static_cast<float>(1 / std::sqrt(static_cast<double>(kEpsilon))));
        // The normalised values are exact zeros, so adding the bias must give back its very bits.
        EXPECT_TRUE(same_bits(run_forward(kernel, constant, {}, bias, 1, 6, 0).out, bias));
    }
    // Both calls to random_floats use seed 43, as the comparison needs the same gradient on both
    // sides.
    EXPECT_TRUE(same_bits(run_backward(constant, {}, random_floats(6, 43), 1, 6),
                          R::layer_norm_backward_f32(constant, {}, random_floats(6, 43), 1, 6, kEpsilon)));

    // [2^24, 2^24 + 2]: the exact mean 16777217 has no float32; the saved
    // mean rounds, the backward uses the exact one.
    const std::vector<float> row = {16777216.0f, 16777218.0f};
    const Forward got = run_forward("zevo_layer_norm_f32", row, {}, {}, 1, 2, 1);
    // Float32 values just above 2^24 are 2 apart, so the odd mean 16777217 falls between two of
    // them. Deviations taken from a mean rounded to 16777216 would be 0 and 2 instead of -1 and 1,
    // which the next two checks would catch.
    EXPECT_NE(static_cast<double>(got.saved.mean[0]), 16777217.0);
    EXPECT_NEAR(got.out[0], -1.0, 1e-5);
    EXPECT_NEAR(got.out[1], 1.0, 1e-5);
    const std::vector<float> grad = {1.0f, 0.0f};
    const auto back = run_backward(row, {}, grad, 1, 2);
    // With two features the output is nearly just the sign of their difference, so small changes
    // of the inputs hardly move it and the gradient is close to zero whatever grad holds.
    EXPECT_TRUE(same_bits(back, R::layer_norm_backward_f32(row, {}, grad, 1, 2, kEpsilon)));
    // x_hat = -+1, rstd ~ 1: grad = (g - mean g - x_hat mean(g x_hat)) rstd = (0.5 - 0.5, -0.5 + 0.5).
    EXPECT_NEAR(back[0], 0.0, 1e-5);
    EXPECT_NEAR(back[1], 0.0, 1e-5);
}

TEST(PtxLayerNormKernels, BackwardMatchesReferenceAndDouble) {
    const uint32_t rows = 7, features = 10;
    const auto x = random_floats(rows * features, 44, -2.0f, 2.0f), grad = random_floats(rows * features, 45);
    const auto weight = random_floats(features, 46);
    for (const bool with_weight : {false, true}) {
        SCOPED_TRACE(with_weight);
        const std::vector<float> w = with_weight ? weight : std::vector<float>{};
        const auto got = run_backward(x, w, grad, rows, features);
        EXPECT_TRUE(same_bits(got, R::layer_norm_backward_f32(x, w, grad, rows, features, kEpsilon)));
        for (uint32_t r = 0; r < rows; ++r) {
            double rstd = 0;
            const auto n = normalised_in_double(x.data() + r * features, features, rstd);
            // m1 is the row mean of g and m2 the row mean of g times the normalised value. Each
            // output element needs both, so this loop over the row has to finish before the next
            // one starts.
            double m1 = 0, m2 = 0;
            for (uint32_t j = 0; j < features; ++j) {
                // The weight multiplies the normalised value in the forward pass, so by the chain
                // rule it multiplies the incoming gradient before anything else happens.
                const double g = grad[r * features + j] * (with_weight ? weight[j] : 1.0);
                m1 += g / features;
                m2 += g * n[j] / features;
            }
            for (uint32_t j = 0; j < features; ++j) {
                const double g = grad[r * features + j] * (with_weight ? weight[j] : 1.0);
                // Subtracting m1 undoes the dependence on the mean and subtracting n[j] * m2 the
                // dependence on the variance; rstd then scales the result back to the units of x.
                EXPECT_NEAR(got[r * features + j], (g - m1 - n[j] * m2) * rstd, 1e-5) << r << " " << j;
            }
        }
    }
}

TEST(PtxLayerNormKernels, ParameterBackward) {
    const uint32_t rows = 6, features = 5;
    const auto x = random_floats(rows * features, 47), grad = random_floats(rows * features, 48);
    std::vector<float> want_weight, want_bias;
    R::layer_norm_parameter_backward_f32(x, grad, rows, features, kEpsilon, want_weight, want_bias);
    struct Case {
        uint32_t write_weight, write_bias;
    };
    // Each output is requested with and without the other, so a kernel that ties one to the
    // other's flag is noticed. The case with neither is not launched.
    for (const Case c : {Case{1, 1}, Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.write_weight << c.write_bias);
        TestDevice d = device();
        // With only the bias requested the input is never read: a wild address.
        const uint64_t in = c.write_weight ? d.put(x) : 0x1000;
        const uint64_t g = d.put(grad), gw = d.space<float>(features), gb = d.space<float>(features);
        // There is one item per feature rather than per row, since a parameter's gradient is a sum
        // down a column over the rows.
        expect_ok(d.launch_items("zevo_layer_norm_parameter_backward_f32", features,
                                 {in, g, uint64_t{0x2000}, uint64_t{0x3000}, gw, gb, rows, features, kEpsilon,
                                  c.write_weight, c.write_bias}));
        const auto got_weight = d.get<float>(gw, features), got_bias = d.get<float>(gb, features);
        if (c.write_weight) {
            EXPECT_TRUE(same_bits(got_weight, want_weight));
        } else {
            EXPECT_EQ(bits(got_weight[0]), 0xA5A5A5A5u);
        }
        if (c.write_bias) {
            EXPECT_TRUE(same_bits(got_bias, want_bias));
        } else {
            EXPECT_EQ(bits(got_bias[0]), 0xA5A5A5A5u);
        }
    }
    // This checks the reference itself in double: the weight gradient sums grad times the
    // normalised value, the bias gradient sums grad alone. The bias involves no normalising, hence
    // its tighter tolerance.
    for (uint32_t j = 0; j < features; ++j) {
        double gw = 0, gb = 0;
        for (uint32_t r = 0; r < rows; ++r) {
            double rstd = 0;
            gw += grad[r * features + j] * normalised_in_double(x.data() + r * features, features, rstd)[j];
            gb += grad[r * features + j];
        }
        EXPECT_NEAR(want_weight[j], gw, 1e-5);
        EXPECT_NEAR(want_bias[j], gb, 1e-6);
    }
}

TEST(PtxLayerNormKernels, ScaledReferenceKernel) {
    const uint32_t rows = 5, features = 9;
    auto x = random_floats(rows * features, 49, -50.0f, 50.0f);
    const auto weight = random_floats(features, 50), bias = random_floats(features, 51);
    const Forward got = run_forward("zevo_layer_norm_f32_scaled_reference", x, weight, bias, rows, features, 1);
    R::LayerNormStats saved;
    EXPECT_TRUE(same_bits(got.out, R::layer_norm_scaled_f32(x, weight, bias, rows, features, kEpsilon, saved)));
    EXPECT_TRUE(same_bits(got.saved.mean, saved.mean));
    EXPECT_TRUE(same_bits(got.saved.rstd, saved.rstd));
    // Close to the exact kernel.
    const Forward exact = run_forward("zevo_layer_norm_f32", x, weight, bias, rows, features, 1);
    // The two kernels are held only to a tolerance here, since the scaled one has its own
    // reference for the bitwise check.
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(got.out[i], exact.out[i], 1e-5) << i;
}

}  // namespace
