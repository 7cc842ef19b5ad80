// Known answers of the CPU backward pass that finite differences cannot
// give, and its commit rule: a pass that fails leaves every leaf gradient,
// graph and byte count as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::num;
using builtin_test::thrown_message;

class Backward : public builtin_test::HeapTest {};

Value param(std::vector<double> values, std::vector<uint64_t> shape, TensorDType dtype = TensorDType::float64) {
    return ZevoStd::ag_make_tensor("test", std::move(values), std::move(shape), true, TensorOp::leaf, {}, 1, dtype);
}

const std::vector<double>& grad(const Value& t) { return t.as_tensor()->grad; }

std::string backward_error(std::initializer_list<Value> args) {
    return thrown_message([&] { call("autograd_backward", args); });
}

TEST_F(Backward, DivisorGradientAvoidsIntermediateOverflow) {
    Value a = param({1e300}, {});
    Value b = param({1e150}, {});
    call("autograd_backward", {call("autograd_div", {a, b}), num(1e200)});
    EXPECT_DOUBLE_EQ(grad(a)[0], 1e50);
    EXPECT_DOUBLE_EQ(grad(b)[0], -1e200);  // g * y would be 1e350

    // A zero output gradient gives zeros; the divisor's carries the sign of -(g*y/b).
    Value c = param({-3}, {});
    Value d = param({2}, {});
    call("autograd_backward", {call("autograd_div", {c, d}), num(0)});
    EXPECT_EQ(grad(c)[0], 0.0);
    EXPECT_EQ(grad(d)[0], 0.0);
    EXPECT_FALSE(std::signbit(grad(d)[0]));  // -(0 * -1.5 / 2) is +0
}

TEST_F(Backward, KnownAnswersOfSingleRules) {
    // mse of [1, 2] against [0, 0].
    Value p = param({1, 2}, {2});
    Value t = param({0, 0}, {2});
    call("autograd_backward", {call("autograd_mse", {p, t})});
    EXPECT_EQ(grad(p), (std::vector<double>{1, 2}));
    EXPECT_EQ(grad(t), (std::vector<double>{-1, -2}));

    // relu at exactly 0 passes nothing; gelu far out passes g exactly.
    Value r = param({0, 1, -1}, {3});
    call("autograd_backward", {call("autograd_relu", {r}), param({5, 5, 5}, {3})});
    EXPECT_EQ(grad(r), (std::vector<double>{0, 5, 0}));
    Value g = param({50, -50}, {2});
    call("autograd_backward", {call("autograd_gelu", {g}), param({0.3, 0.7}, {2})});
    EXPECT_EQ(grad(g), (std::vector<double>{0.3, 0}));

    // sum and mean spread one gradient over every element.
    Value m = param({1, 2, 3, 4}, {4});
    call("autograd_backward", {call("autograd_mean", {m})});
    EXPECT_EQ(grad(m), (std::vector<double>{0.25, 0.25, 0.25, 0.25}));
}

// tanh and softmax differentiate through the stored result, rounded to the
// node's dtype, not through a recomputed double.
TEST_F(Backward, TanhAndSoftmaxUseTheStoredRoundedResult) {
    Value x = param({0.3, -1.1}, {2}, TensorDType::float32);
    Value y = call("autograd_tanh", {x});
    call("autograd_backward", {y, param({1, 2}, {2})});
    for (uint64_t i = 0; i < 2; ++i) {
        const double stored = y.as_tensor()->host[i];
        EXPECT_NE(stored, std::tanh(x.as_tensor()->host[i]));
        EXPECT_EQ(grad(x)[i], (1 - stored * stored) * (i + 1.0));
    }

    Value z = param({0.1, 0.7, -0.4}, {3}, TensorDType::float32);
    Value s = call("autograd_softmax", {z});
    const double gs[] = {0.5, -1, 2};
    call("autograd_backward", {s, param({0.5, -1, 2}, {3})});
    double dot = 0;
    for (uint64_t j = 0; j < 3; ++j) dot += gs[j] * s.as_tensor()->host[j];
    for (uint64_t j = 0; j < 3; ++j) {
        EXPECT_EQ(grad(z)[j], (gs[j] - dot) * s.as_tensor()->host[j]);
    }
}

TEST_F(Backward, LeafGradientsAccumulateAndIntermediatesDoNotSurvive) {
    auto& live = tensor_external_bytes_storage();
    Value x = param({3}, {});
    Value h = call("autograd_mul", {x, x});
    Value y = call("autograd_add", {h, num(1)});
    const uint64_t before = live.load();
    call("autograd_backward", {y, Value::nil(), Value::boolean(true)});
    EXPECT_EQ(grad(x), std::vector<double>{6});
    EXPECT_EQ(live.load(), before + 8);  // only the leaf gradient stays
    EXPECT_TRUE(grad(h).empty());
    EXPECT_TRUE(grad(y).empty());
    call("autograd_backward", {y});  // the retained graph runs again and adds
    EXPECT_EQ(grad(x), std::vector<double>{12});
    EXPECT_TRUE(y.as_tensor()->graph_freed);
    EXPECT_TRUE(h.as_tensor()->graph_freed);
    EXPECT_TRUE(h.as_tensor()->parents.empty());
    EXPECT_EQ(backward_error({y}),
              "autograd_backward(): graph was already freed; pass retain_graph=true on the first backward call");
    EXPECT_EQ(thrown_message([&] { call("autograd_add", {h, num(1)}); }),
              "autograd_add(): an input graph was freed; call detach() before reusing it");
    // Values stay readable; a detached copy starts a new graph.
    Value fresh = call("autograd_detach", {y});
    EXPECT_EQ(call("autograd_item", {fresh}).as_num(), 10);
    EXPECT_EQ(thrown_message([&] { call("autograd_add", {fresh, num(1)}); }), "");
    EXPECT_EQ(ZevoStd::ag_temporary_bytes_storage(), 0u);
    EXPECT_EQ(ZevoStd::ag_leaf_gradient_stage(), nullptr);

    // A leaf output adds the seed into its own gradient.
    call("autograd_backward", {x});
    EXPECT_EQ(grad(x), std::vector<double>{13});
}

TEST_F(Backward, ReleasingAGraphUnchargesItsMetadata) {
    auto& live = tensor_external_bytes_storage();
    Value m = param({1, 2, 3, 4, 5, 6}, {2, 3});
    Value t = call("autograd_transpose", {m});
    const uint64_t with_indices = live.load();
    call("autograd_backward", {t, param({1, 1, 1, 1, 1, 1}, {3, 2})});
    EXPECT_TRUE(t.as_tensor()->op_indices.empty());
    // The seed tensor (48 bytes) and m's new gradient (48) are added, the two
    // transpose axes (16) are gone.
    EXPECT_EQ(live.load(), with_indices + 48 + 48 - 16);
}

Value mul(const Value& a, const Value& b) { return call("autograd_mul", {a, b}); }
Value add(const Value& a, const Value& b) { return call("autograd_add", {a, b}); }

// One pass that fails anywhere before its commit changes nothing, and the
// three overflow texts are told apart.
TEST_F(Backward, FailedPassesLeaveEverythingAsItWas) {
    auto& live = tensor_external_bytes_storage();
    struct Case {
        const char* label;
        double x;        // the leaf's value
        double earlier;  // its gradient before the pass
        std::function<Value(const Value& x)> build;  // multiplied by a fresh leaf z afterwards
        const char* message;
    };
    const Case cases[] = {
        {"a contribution overflows: x * 1e300 * 1e300", 1e-300, 1.0,
         [](const Value& x) { return mul(mul(x, num(1e300)), num(1e300)); },
         "autograd_backward(): gradient is not finite"},
        {"the staged sum of x's two uses overflows", 1e-300, 1.0,
         [](const Value& x) { return add(mul(x, num(1e308)), mul(x, num(1e308))); },
         "autograd_backward(): gradient is not finite"},
        {"an intermediate buffer's sum overflows", 1e-300, 1.0,
         [](const Value& x) {
             const Value h = mul(x, num(1));
             return add(mul(h, num(1e308)), mul(h, num(1e308)));
         },
         "autograd_backward(): accumulated gradient is not finite"},
        {"the commit into the earlier gradient overflows", 1, 1.5e308,
         [](const Value& x) { return mul(x, num(1.5e308)); },
         "autograd_backward(): accumulated leaf gradient is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Value x = param({c.x}, {});
        x.as_tensor()->grad = {c.earlier};
        Value z = param({1}, {});  // no gradient yet
        Value y = mul(c.build(x), z);
        const uint64_t bytes = live.load();
        for (int attempt = 0; attempt < 2; ++attempt) {  // the same call can be repeated
            EXPECT_EQ(backward_error({y}), c.message);
            EXPECT_EQ(grad(x), std::vector<double>{c.earlier});
            EXPECT_TRUE(grad(z).empty());
            EXPECT_TRUE(grad(y).empty());
            EXPECT_FALSE(y.as_tensor()->graph_freed);
            EXPECT_EQ(y.as_tensor()->parents.size(), 2u);
            EXPECT_EQ(live.load(), bytes);
            EXPECT_EQ(ZevoStd::ag_temporary_bytes_storage(), 0u);
            EXPECT_EQ(ZevoStd::ag_leaf_gradient_stage(), nullptr);
        }
    }
}

TEST_F(Backward, AnOptimizerStepAfterForwardIsRefused) {
    Value w = param({2}, {});
    Value y = call("autograd_mul", {w, w});
    call("autograd_backward", {y, Value::nil(), Value::boolean(true)});
    call("autograd_sgd", {w, num(0.1)});
    EXPECT_EQ(backward_error({y}), "autograd_backward(): a saved tensor was modified in-place after forward");
    EXPECT_EQ(grad(w), std::vector<double>{4});
}

TEST_F(Backward, ArgumentsAndSeeds) {
    Value v = param({1, 2}, {2});
    Value y = call("autograd_mul", {v, num(3)});
    EXPECT_EQ(backward_error({y}), "autograd_backward(): non-scalar outputs require an explicit gradient");
    EXPECT_EQ(backward_error({y, num(1)}), "autograd_backward(): supplied gradient shape does not match output");
    EXPECT_EQ(backward_error({y, param({1, 1}, {1, 2})}),
              "autograd_backward(): supplied gradient shape does not match output");
    for (const Value& flag : {Value::nil(), num(1)}) {
        EXPECT_EQ(backward_error({y, param({1, 1}, {2}), flag}), "autograd_backward(): retain_graph must be a bool");
    }
    EXPECT_EQ(backward_error({call("autograd_tensor", {num(1)})}),
              "autograd_backward(): tensor does not require gradients");
    EXPECT_EQ(grad(v), std::vector<double>{});
    // A numeric array is a gradient too.
    GCArray* seed = GC::allocate<GCArray>();
    seed->elements = {num(1), num(-2)};
    call("autograd_backward", {y, Value::object(seed)});
    EXPECT_EQ(grad(v), (std::vector<double>{3, -6}));
}

}  // namespace
