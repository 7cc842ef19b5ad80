// The fast CPU product and the fast matmul gradient against the literal
// loops, bit for bit, on random shapes and awkward values.

#include "stdlib/autograd/tensor_matmul.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/tensor_arithmetic.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_object.h"

namespace {

using builtin_test::call;
using Shape = std::vector<uint64_t>;

class MatmulKernel : public builtin_test::HeapTest {};

// Mostly ordinary values, with negative zeros, subnormals and exact zeros.
double awkward(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_real_distribution<double> value(-3, 3);
    switch (kind(rng)) {
    case 0: return -0.0;
    case 1: return 0.0;
    case 2: return 4.9e-324 * (1 + static_cast<int>(rng() % 1000));
    case 3: return -2.2e-310;
    default: return value(rng);
    }
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(MatmulKernel, FastProductEqualsTheLiteralLoop) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<uint64_t> dim(1, 70);
    for (int round = 0; round < 150; ++round) {
        const uint64_t m = dim(rng), k = dim(rng), n = dim(rng);
        std::vector<double> a(m * k), b(k * n);
        for (double& x : a) x = awkward(rng);
        for (double& x : b) x = awkward(rng);
        std::vector<double> literal(m * n, 0.0), fast(m * n, 0.0);
        ZevoStd::ag_matmul_accumulate_literal(a.data(), b.data(), literal.data(), m, k, n);
        ZevoStd::ag_matmul_accumulate(a.data(), b.data(), fast.data(), m, k, n);
        ASSERT_TRUE(same_bits(literal, fast)) << m << "x" << k << "x" << n;
    }
    // Depth beyond one pass of the blocked kernel.
    std::vector<double> a(5 * 600), b(600 * 9), literal(45, 0.0), fast(45, 0.0);
    for (double& x : a) x = awkward(rng);
    for (double& x : b) x = awkward(rng);
    ZevoStd::ag_matmul_accumulate_literal(a.data(), b.data(), literal.data(), 5, 600, 9);
    ZevoStd::ag_matmul_accumulate(a.data(), b.data(), fast.data(), 5, 600, 9);
    EXPECT_TRUE(same_bits(literal, fast));
}

Value tensor_of(std::mt19937_64& rng, const Shape& shape, TensorDType dtype) {
    uint64_t count = 1;
    for (uint64_t d : shape) count *= d;
    std::vector<double> v(count);
    for (double& x : v) {
        x = awkward(rng);
        if (dtype == TensorDType::float32) x = static_cast<float>(x);
        if (dtype != TensorDType::float64 && dtype != TensorDType::float32) x = std::round(x * 64) / 64;
    }
    Shape s = shape;
    return ZevoStd::ag_make_tensor("test", std::move(v), std::move(s), true, TensorOp::leaf, {}, 1, dtype);
}

// The gradient rule written out: per output element, A's contribution then
// B's, each added to its running sum in turn.
void literal_rule(const GCTensor* a, const GCTensor* b, const Shape& out, const std::vector<double>& g,
                  std::vector<double>& ga, std::vector<double>& gb) {
    const uint64_t m = a->shape[a->shape.size() - 2], k = a->shape.back(), n = b->shape.back();
    const Shape batch(out.begin(), out.end() - 2), ab(a->shape.begin(), a->shape.end() - 2),
        bb(b->shape.begin(), b->shape.end() - 2);
    uint64_t batches = 1;
    for (uint64_t d : batch) batches *= d;
    for (uint64_t c = 0; c < batches; ++c) {
        const uint64_t ia = ZevoStd::ag_broadcast_index(c, batch, ab) * m * k;
        const uint64_t ib = ZevoStd::ag_broadcast_index(c, batch, bb) * k * n;
        for (uint64_t r = 0; r < m; ++r)
            for (uint64_t col = 0; col < n; ++col) {
                const double h = g[(c * m + r) * n + col];
                for (uint64_t p = 0; p < k; ++p) {
                    ga[ia + r * k + p] = ga[ia + r * k + p] + b->host[ib + p * n + col] * h;
                    gb[ib + p * n + col] = gb[ib + p * n + col] + a->host[ia + r * k + p] * h;
                }
            }
    }
}

// Products large enough for the packed panels: row counts that leave 4-row
// and single-row remainders, depths past one pass, widths that leave a
// partial panel, a partial tile and single columns.
TEST_F(MatmulKernel, PackedProductEqualsTheLiteralLoop) {
    std::mt19937_64 rng(13);
    const uint64_t shapes[][3] = {{16, 128, 128}, {37, 300, 150}, {29, 260, 70}, {64, 513, 200}, {21, 64, 257}};
    for (const auto& shape : shapes) {
        const uint64_t m = shape[0], k = shape[1], n = shape[2];
        std::vector<double> a(m * k), b(k * n);
        for (double& x : a) x = awkward(rng);
        for (double& x : b) x = awkward(rng);
        std::vector<double> literal(m * n), fast(m * n);
        for (double& x : literal) x = awkward(rng);
        fast = literal;  // the product is added to what out holds
        ZevoStd::ag_matmul_accumulate_literal(a.data(), b.data(), literal.data(), m, k, n);
        ZevoStd::ag_matmul_accumulate(a.data(), b.data(), fast.data(), m, k, n);
        EXPECT_TRUE(same_bits(literal, fast)) << m << "x" << k << "x" << n;
    }
}

TEST_F(MatmulKernel, FastGradientEqualsTheLiteralRule) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<uint64_t> dim(1, 40);
    const TensorDType dtypes[] = {TensorDType::float64, TensorDType::float32, TensorDType::float16};
    for (int round = 0; round < 40; ++round) {
        const uint64_t m = dim(rng), k = dim(rng), n = dim(rng);
        Shape as = {m, k}, bs = {k, n};
        if (round % 3 == 1) {
            as.insert(as.begin(), 2);
            bs.insert(bs.begin(), {3, 1});
        } else if (round % 3 == 2) {
            as.insert(as.begin(), 2);
        }
        const TensorDType dtype = dtypes[round % 3];
        const Value a = tensor_of(rng, as, dtype);
        const Value b = tensor_of(rng, bs, round % 2 ? dtype : TensorDType::float64);
        const Value y = call("autograd_matmul", {a, b});
        const Value g = tensor_of(rng, y.as_tensor()->shape, TensorDType::float64);
        call("autograd_backward", {y, g});
        std::vector<double> ga(a.as_tensor()->host.count, 0.0), gb(b.as_tensor()->host.count, 0.0);
        literal_rule(a.as_tensor(), b.as_tensor(), y.as_tensor()->shape, g.as_tensor()->host.to_vector(), ga, gb);
        for (double& x : ga) x = 0.0 + x;  // the commit adds the staged sums to zero
        for (double& x : gb) x = 0.0 + x;
        ASSERT_TRUE(same_bits(a.as_tensor()->grad, ga)) << round;
        ASSERT_TRUE(same_bits(b.as_tensor()->grad, gb)) << round;
    }
}

// x times x interleaves both contributions into one buffer: the rule's own
// order, not A's then B's.
TEST_F(MatmulKernel, SquareOfOneTensorKeepsTheInterleavedOrder) {
    std::mt19937_64 rng(5);
    const Value x = tensor_of(rng, {9, 9}, TensorDType::float64);
    const Value y = call("autograd_matmul", {x, x});
    const Value g = tensor_of(rng, {9, 9}, TensorDType::float64);
    call("autograd_backward", {y, g});
    std::vector<double> gx(81, 0.0);
    literal_rule(x.as_tensor(), x.as_tensor(), {9, 9}, g.as_tensor()->host.to_vector(), gx, gx);
    for (double& v : gx) v = 0.0 + v;
    EXPECT_TRUE(same_bits(x.as_tensor()->grad, gx));
}

// A non-finite gradient found by the fast rule is reported as the literal
// rule reports its first failing contribution.
TEST_F(MatmulKernel, GradientOverflowKeepsTheRulesMessages) {
    auto make = [](std::vector<double> v, Shape s) {
        return ZevoStd::ag_make_tensor("test", std::move(v), std::move(s), true, TensorOp::leaf, {}, 1,
                                       TensorDType::float64);
    };
    struct Case {
        bool through_node;  // A is an intermediate result, not a leaf
        const char* message;
    };
    const Case cases[] = {
        {false, "autograd_backward(): gradient is not finite"},
        {true, "autograd_backward(): accumulated gradient is not finite"},
    };
    for (const Case& c : cases) {
        const Value x = make({1e-300}, {1, 1});
        const Value a = c.through_node ? call("autograd_mul", {x, builtin_test::num(1)}) : x;
        const Value b = make({1e308, 1e308}, {1, 2});
        const Value y = call("autograd_matmul", {a, b});
        EXPECT_EQ(builtin_test::thrown_message([&] { call("autograd_backward", {y, make({1, 1}, {1, 2})}); }),
                  c.message);
        EXPECT_TRUE(x.as_tensor()->grad.empty());
        EXPECT_TRUE(b.as_tensor()->grad.empty());
    }
}

}  // namespace
