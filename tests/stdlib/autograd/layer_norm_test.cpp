// Layer normalisation: the extended-precision row statistics on the rows
// that break a plain two-pass version, the plain-array functions against the
// builtin and the gradient rule bit for bit, and the rule's metadata checks.

#include "stdlib/autograd/layer_norm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/gradient_rules.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::num;
using Shape = std::vector<uint64_t>;

// Drives layer normalisation at three levels: the statistics of one row, the forward and backward
// functions on plain arrays, and the builtins that scripts call. The plain-array results serve as
// the expected values for the builtin and for the gradients that a backward pass leaves in the
// leaves. Epsilon and inputs must therefore be the same on both sides, or the bit comparisons
// fail. The last test overwrites a recorded node and runs its gradient rule directly.
class LayerNorm : public builtin_test::HeapTest {};

Value make(std::vector<double> values, Shape shape, bool requires_grad, TensorDType dtype = TensorDType::float64) {
    return ZevoStd::ag_make_tensor("test", std::move(values), std::move(shape), requires_grad, TensorOp::leaf, {}, 1,
                                   dtype);
}

// Treats x as a single row and passes null for weight and bias, so the result is the bare
// normalised row with no scale or offset applied.
std::vector<double> normalised(const std::vector<double>& x, double epsilon = 1e-5) {
    std::vector<double> out(x.size());
    EXPECT_TRUE(ZevoStd::ag_layer_norm_forward(x.data(), 1, x.size(), nullptr, nullptr, epsilon, out.data()));
    return out;
}

// Stricter than ==: memcmp tells +0 from -0. The sizes are compared first, so it never reads past
// the shorter vector.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A fixed seed repeats the values from run to run, but the standard leaves the distribution's
// algorithm to the library. Tests should compare two computations on these values, not expect
// literal numbers.
std::vector<double> random_values(std::size_t n, double lo, double hi, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

TEST_F(LayerNorm, RowsThatDefeatAPlainTwoPassVersion) {
    const std::vector<double> small = normalised({1, 2, 3});
    // The mean of {1, 2, 3} is 2 and the variance divides by n, not n - 1: (1 + 0 + 1) / 3 = 2/3.
    // With epsilon added, the outer elements land at about 1.22474 either side of zero.
    const double edge = 1 / std::sqrt(2.0 / 3 + 1e-5);
    EXPECT_NEAR(small[0], -edge, 1e-15);
    EXPECT_EQ(small[1], 0.0);
    EXPECT_NEAR(small[2], edge, 1e-15);
    EXPECT_NEAR(small[2], 1.2247, 5e-5);

    // Every deviation is zero, so the epsilon term alone is the denominator.
    for (double c : {0.0, 5.0, -1e300, 1e-300}) {
        const std::vector<double> flat = normalised({c, c, c, c});
        for (double y : flat) {
            EXPECT_EQ(y, 0.0) << c;
            // -0.0 compares equal to 0.0, so the sign needs its own check.
            EXPECT_FALSE(std::signbit(y)) << c;
        }
    }

    // Divided by the largest magnitude before any square is taken.
    const std::vector<double> huge = normalised({1e300, -1e300});
    // 1e300 squared would be 1e600, far beyond a double. Scaled, the row is {1, -1} with mean 0
    // and variance 1, and epsilon is negligible at this size.
    EXPECT_NEAR(huge[0], 1, 1e-12);
    EXPECT_NEAR(huge[1], -1, 1e-12);

    // Centred on the first element before summation.
    const std::vector<double> offset = normalised({1e8 + 1, 1e8 + 2, 1e8 + 3});
    // The three inputs are exact doubles, so their deviations are -1, 0 and 1, just as for {1, 2,
    // 3}. Summing at full size would lose digits that this tolerance, a few units in the last
    // place, does not allow.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(offset[i], small[i], 1e-15 * std::fabs(small[0]));
}

TEST_F(LayerNorm, StatisticsOfPackedTensorsMatchTheirWidenedValues) {
    const std::vector<double> x = {0.5, -3.25, 8, 1.75, 2};
    for (TensorDType dtype : {TensorDType::float64, TensorDType::float32, TensorDType::float16, TensorDType::bfloat16}) {
        SCOPED_TRACE(tensor_dtype_info(dtype).name);
        const Value t = make(x, {5}, false, dtype);
        const std::vector<double> widened = t.as_tensor()->host.to_vector();
        // Offset 1 and length 4 select {-3.25, 8, 1.75, 2}. The shift is the first of these and
        // the scale the largest magnitude, so a reader that ignored the offset would report 0.5 as
        // the shift. All the inputs are exact in each dtype, which lets one set of constants serve
        // the whole loop.
        const ZevoStd::LayerNormStats a = ZevoStd::ag_layer_norm_stats(t.as_tensor(), 1, 4, 1e-5);
        const ZevoStd::LayerNormStats b =
            ZevoStd::ag_layer_norm_row_stats(ZevoStd::AgArrayReader{widened.data()}, 1, 4, 1e-5);
        EXPECT_EQ(a.shift, b.shift);
        EXPECT_EQ(a.mean, b.mean);
        EXPECT_EQ(a.denominator, b.denominator);
        EXPECT_EQ(a.inverse_std, b.inverse_std);
        EXPECT_TRUE(a.scaled);
        EXPECT_EQ(a.scale, 8);
        EXPECT_EQ(a.shift, -3.25L);
    }
    // Values below sqrt(epsilon) are not scaled.
    const Value tiny = make({1e-4, -1e-4}, {2}, false);
    // sqrt(1e-5) is about 0.00316, well above 1e-4.
    EXPECT_FALSE(ZevoStd::ag_layer_norm_stats(tiny.as_tensor(), 0, 2, 1e-5).scaled);

    const Value stale = make({1, 2}, {2}, false);
    stale.as_tensor()->host.host_valid = false;
    EXPECT_THROW(ZevoStd::ag_layer_norm_stats(stale.as_tensor(), 0, 2, 1e-5), std::logic_error);
    stale.as_tensor()->host.host_valid = true;
}

// What a kernel reference computes from plain arrays is what scripts get.
TEST_F(LayerNorm, PlainArrayFunctionsAgreeWithTheBuiltinAndTheRule) {
    const uint64_t rows = 3, d = 5;
    std::vector<double> x = random_values(rows * d, -2, 2, 1);
    for (uint64_t j = 0; j < d; ++j) x[d + j] += 1e6;  // one offset row
    const std::vector<double> w = random_values(d, 0.5, 1.5, 2), b = random_values(d, -1, 1, 3);
    const std::vector<double> g = random_values(rows * d, -1, 1, 4);

    std::vector<double> expected(rows * d);
    ASSERT_TRUE(ZevoStd::ag_layer_norm_forward(x.data(), rows, d, w.data(), b.data(), 1e-3, expected.data()));
    std::vector<double> gx(rows * d), gw(d), gb(d);
    // The weight and bias gradients have d elements, not rows * d, because one weight and one bias
    // serve all the rows and their contributions are summed.
    ZevoStd::ag_layer_norm_backward(x.data(), rows, d, w.data(), g.data(), 1e-3, gx.data(), gw.data(), gb.data());

    const Value tx = make(x, {rows, d}, true), tw = make(w, {d}, true), tb = make(b, {d}, true);
    const Value y = call("autograd_layer_norm", {tx, tw, tb, num(1e-3)});
    EXPECT_TRUE(same_bits(y.as_tensor()->host.to_vector(), expected));
    // The leaves start without a gradient, so each holds exactly one pass's contribution and can
    // be compared bit for bit.
    call("autograd_backward", {y, make(g, {rows, d}, false)});
    EXPECT_TRUE(same_bits(tx.as_tensor()->grad, gx));
    EXPECT_TRUE(same_bits(tw.as_tensor()->grad, gw));
    EXPECT_TRUE(same_bits(tb.as_tensor()->grad, gb));

    // A row of equal values: x-hat is 0, so the weight gradient is 0 and the
    // input gradient is the centred weighted gradient over the deviation.
    const std::vector<double> flat = {2, 2, 2}, h = {1, 0, 0}, scale = {1, 2, 3};
    std::vector<double> fx(3), fw(3);
    // The weighted gradient is {1, 0, 0} with mean 1/3, so centring gives {2/3, -1/3, -1/3}. The
    // variance is 0, which leaves 1 / sqrt(1e-5), about 316.2, as the factor. A null bias gradient
    // is accepted.
    ZevoStd::ag_layer_norm_backward(flat.data(), 1, 3, scale.data(), h.data(), 1e-5, fx.data(), fw.data(), nullptr);
    const double inv = 1 / std::sqrt(1e-5);
    EXPECT_EQ(fw, std::vector<double>(3, 0.0));
    EXPECT_NEAR(fx[0], (2.0 / 3) * inv, 1e-12 * inv);
    EXPECT_NEAR(fx[1], (-1.0 / 3) * inv, 1e-12 * inv);
}

TEST_F(LayerNorm, TheRuleRefusesInconsistentRecords) {
    const Value x = make({1, 2, 3}, {3}, true), w = make({1, 1, 1}, {3}, true);
    struct Case {
        std::vector<uint64_t> flags;
        bool with_weight;
        const char* message;
    };
    // One or three flags give the metadata message; two flags that disagree with the operands give
    // the graph message. With x and w, {1, 1} claims a bias that is not there and {0, 0} denies
    // the weight; with x alone, {1, 0} claims a weight.
    const Case cases[] = {
        {{1}, true, "autograd_backward(): corrupted layer_norm metadata"},
        {{1, 0, 0}, true, "autograd_backward(): corrupted layer_norm metadata"},
        {{1, 1}, true, "autograd_backward(): corrupted layer_norm graph"},
        {{0, 0}, true, "autograd_backward(): corrupted layer_norm graph"},
        {{1, 0}, false, "autograd_backward(): corrupted layer_norm graph"},
    };
    for (const Case& c : cases) {
        const Value y = call("autograd_layer_norm", c.with_weight ? std::initializer_list<Value>{x, w}
                                                                 : std::initializer_list<Value>{x});
        GCTensor* t = y.as_tensor();
        t->op_indices = c.flags;
        // The rule is called on the node itself, so the output gradient that a full pass would
        // supply has to be filled in here.
        t->grad.assign(3, 1.0);
        EXPECT_EQ(builtin_test::thrown_message([&] { ZevoStd::ag_backward_node(t, 1); }), c.message);
    }
}

}  // namespace
