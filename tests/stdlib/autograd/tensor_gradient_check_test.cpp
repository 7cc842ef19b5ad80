// Every differentiable operation against central differences, through the
// builtins' name table: L = sum(op(inputs) * R) with R random and uneven,
// and the explicit-gradient route backward(op(inputs), R) must agree with it
// exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::num;
using builtin_test::str;
using Shape = std::vector<uint64_t>;
using Op = std::function<Value(const std::vector<Value>&)>;

// Compares the gradients that backward computes for tensor builtins with numerical slopes of a
// scalar loss. A static table gives each case its input shapes, a value range and a closure over
// the builtins; the single test draws inputs per row, runs backward on two separately built graphs
// and then perturbs the inputs element by element. Inputs live as plain vectors of doubles, so
// each evaluation builds new tensors and no graph is used twice. The same weights R must feed both
// backward runs and the numerical loss, otherwise their results would not be comparable.
class GradientCheck : public builtin_test::HeapTest {};

// The vectors are copied because ag_make_tensor takes them by move, while the caller needs its
// values again for later rebuilds. The tensor is float64 since a step of 1e-6 would be mostly
// rounding noise in float32.
Value make(const std::vector<double>& values, const Shape& shape, bool requires_grad) {
    std::vector<double> v = values;
    Shape s = shape;
    return ZevoStd::ag_make_tensor("test", std::move(v), std::move(s), requires_grad, TensorOp::leaf, {}, 1,
                                   TensorDType::float64);
}

// The product starts at 1, so the empty shape of a scalar counts one element, while {2, 3} counts
// six.
uint64_t count_of(const Shape& shape) {
    uint64_t n = 1;
    for (uint64_t d : shape) n *= d;
    return n;
}

struct Row {
    const char* label;
    std::vector<Shape> shapes;  // one per input
    // One range serves all inputs of a row, so the most demanding input sets it. The div rows use
    // 0.5 to 2 to keep the divisor off zero, and relu starts at 0.1, far more than the step of
    // about 1e-6, so x - h stays on the same side of the kink.
    double lo, hi;              // input values, drawn away from any kink
    // Called repeatedly per row with different tensors, so it must build its result from its
    // arguments alone and in the order of shapes.
    Op op;
};

// Serves both as a shape, {3, 2} for reshape, and as a list of ids, {0, 3, 1} for
// cross_entropy_ids.
Value dims(std::initializer_list<double> d) {
    GCArray* a = GC::allocate<GCArray>();
    for (double x : d) a->elements.push_back(num(x));
    return Value::object(a);
}

Value scale_option(double scale) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries["scale"] = num(scale);
    return Value::object(d);
}

// Forwards just the first two inputs; rows that need a constant, an option or a third input go
// through call directly.
Value binary(const char* name, const std::vector<Value>& in) { return call(name, {in[0], in[1]}); }
Value unary(const char* name, const std::vector<Value>& in) { return call(name, {in[0]}); }

// The table outlives each test's heap, so it must hold no heap values. Arrays, dictionaries and
// numbers for the builtins are therefore created inside the closures at each call.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"add [2,3] [3]", {{2, 3}, {3}}, -2, 2, [](auto& in) { return binary("autograd_add", in); }},
        {"add [2,1] [1,4]", {{2, 1}, {1, 4}}, -2, 2, [](auto& in) { return binary("autograd_add", in); }},
        {"sub [3] [2,3]", {{3}, {2, 3}}, -2, 2, [](auto& in) { return binary("autograd_sub", in); }},
        {"mul [] [2,3]", {{}, {2, 3}}, -2, 2, [](auto& in) { return binary("autograd_mul", in); }},
        {"mul [2,1] [1,4]", {{2, 1}, {1, 4}}, -2, 2, [](auto& in) { return binary("autograd_mul", in); }},
        {"div [2,3] [2,1]", {{2, 3}, {2, 1}}, 0.5, 2, [](auto& in) { return binary("autograd_div", in); }},
        {"div [] []", {{}, {}}, 0.5, 2, [](auto& in) { return binary("autograd_div", in); }},
        {"number - x", {{2, 2}}, -2, 2, [](auto& in) { return call("autograd_sub", {num(1.5), in[0]}); }},
        {"x / number", {{3}}, -2, 2, [](auto& in) { return call("autograd_div", {in[0], num(-0.75)}); }},
        {"number / x", {{3}}, 0.5, 2, [](auto& in) { return call("autograd_div", {num(3), in[0]}); }},
        {"x * x", {{2, 2}}, -2, 2, [](auto& in) { return call("autograd_mul", {in[0], in[0]}); }},
        {"x + x * x",
         {{3}},
         -2,
         2,
         [](auto& in) { return call("autograd_add", {in[0], call("autograd_mul", {in[0], in[0]})}); }},
        {"neg", {{2, 3}}, -2, 2, [](auto& in) { return unary("autograd_neg", in); }},
        {"relu", {{2, 3}}, 0.1, 2, [](auto& in) { return unary("autograd_relu", in); }},
        {"relu negative", {{3}}, -2, -0.1, [](auto& in) { return unary("autograd_relu", in); }},
        {"tanh", {{2, 3}}, -2, 2, [](auto& in) { return unary("autograd_tanh", in); }},
        {"sigmoid", {{2, 3}}, -3, 3, [](auto& in) { return unary("autograd_sigmoid", in); }},
        {"gelu", {{2, 3}}, -3, 3, [](auto& in) { return unary("autograd_gelu", in); }},
        {"softmax", {{2, 4}}, -2, 2, [](auto& in) { return unary("autograd_softmax", in); }},
        {"sum", {{2, 3}}, -2, 2, [](auto& in) { return unary("autograd_sum", in); }},
        {"mean", {{4}}, -2, 2, [](auto& in) { return unary("autograd_mean", in); }},
        {"reshape", {{2, 3}}, -2, 2,
         [](auto& in) {
             // Reshape alone has a gradient that does not depend on x. The tanh on top makes each
             // element's gradient depend on its own value, so one routed to the wrong place shows
             // up even more clearly.
             return call("autograd_tanh", {call("autograd_reshape", {in[0], dims({3, 2})})});
         }},
        {"transpose", {{2, 3}}, -2, 2,
         [](auto& in) { return call("autograd_sigmoid", {call("autograd_transpose", {in[0]})}); }},
        {"transpose axes 0 2", {{2, 3, 4}}, -2, 2,
         [](auto& in) { return call("autograd_tanh", {call("autograd_transpose", {in[0], num(0), num(2)})}); }},
        {"cast float64", {{3}}, -2, 2,
         [](auto& in) { return call("autograd_tanh", {call("autograd_cast", {in[0], str("float64")})}); }},
        {"mse [2,3] [3]", {{2, 3}, {3}}, -2, 2, [](auto& in) { return binary("autograd_mse", in); }},
        {"bce", {{2, 2}, {2, 2}}, 0.1, 0.9, [](auto& in) { return binary("autograd_bce", in); }},
        {"bce_logits", {{3}, {3}}, 0.1, 0.9,
         [](auto& in) { return call("autograd_bce_logits", {call("autograd_mul", {in[0], num(-4)}), in[1]}); }},
        {"matmul [3,4] [4,5]", {{3, 4}, {4, 5}}, -2, 2, [](auto& in) { return binary("autograd_matmul", in); }},
        {"matmul batched", {{2, 3, 4}, {2, 4, 2}}, -2, 2, [](auto& in) { return binary("autograd_matmul", in); }},
        {"matmul broadcast batch", {{2, 1, 2, 3}, {3, 3, 2}}, -2, 2,
         [](auto& in) { return binary("autograd_matmul", in); }},
        {"matmul x x", {{3, 3}}, -2, 2, [](auto& in) { return call("autograd_matmul", {in[0], in[0]}); }},
        {"linear with bias", {{4, 3}, {3, 2}, {2}}, -2, 2,
         [](auto& in) { return call("autograd_linear", {in[0], in[1], in[2]}); }},
        {"cross_entropy", {{3, 4}, {3, 4}}, -2, 2,
         [](auto& in) { return call("autograd_cross_entropy", {in[0], call("autograd_softmax", {in[1]})}); }},
        {"cross_entropy_ids", {{3, 4}}, -2, 2,
         [](auto& in) { return call("autograd_cross_entropy_ids", {in[0], dims({0, 3, 1})}); }},
        {"embedding repeated ids", {{4, 3}}, -2, 2,
         [](auto& in) { return call("autograd_embedding", {dims({1, 3, 1}), in[0]}); }},
        {"layer_norm", {{2, 4}}, -2, 2, [](auto& in) { return unary("autograd_layer_norm", in); }},
        {"layer_norm weight bias", {{3, 3}, {3}, {3}}, -2, 2,
         [](auto& in) { return call("autograd_layer_norm", {in[0], in[1], in[2], num(1e-3)}); }},
        {"layer_norm bias only", {{2, 3}, {3}}, -2, 2,
         [](auto& in) { return call("autograd_layer_norm", {in[0], Value::nil(), in[1]}); }},
        {"layer_norm offset rows", {{2, 4}, {4}}, 100, 102,
         [](auto& in) { return call("autograd_layer_norm", {in[0], in[1]}); }},
        {"causal_attention d != dv", {{2, 5, 3}, {2, 5, 3}, {2, 5, 4}}, -1, 1,
         [](auto& in) { return call("autograd_causal_attention", {in[0], in[1], in[2]}); }},
        {"causal_attention scale", {{5, 2}, {5, 2}, {5, 3}}, -1, 1,
         [](auto& in) { return call("autograd_causal_attention", {in[0], in[1], in[2], scale_option(1.7)}); }},
        {"causal_attention T = 1", {{3, 1, 2}, {3, 1, 2}, {3, 1, 2}}, -1, 1,
         [](auto& in) { return call("autograd_causal_attention", {in[0], in[1], in[2]}); }},
        {"causal_attention self", {{5, 3}}, -1, 1,
         [](auto& in) { return call("autograd_causal_attention", {in[0], in[0], in[0], scale_option(0.8)}); }},
    };
    return table;
}

// sum(y * R) for the given inputs.
double weighted_sum(const Row& row, const std::vector<std::vector<double>>& values, const Value& r) {
    std::vector<Value> in;
    // No gradient is requested here, as only the value of the loss is wanted.
    for (std::size_t k = 0; k < values.size(); ++k) in.push_back(make(values[k], row.shapes[k], false));
    // Must stay the same expression as y_loss in the test, because the numerical slope of this
    // value is compared with the gradient of that one.
    const Value loss = call("autograd_sum", {call("autograd_mul", {row.op(in), r})});
    return call("autograd_item", {loss}).as_num();
}

// Returns a copy. A buffer that was never filled comes back empty, which the size assertion in the
// test catches.
std::vector<double> gradient_of(const Value& t) {
    const GCTensor* p = t.as_tensor();
    return p->grad;
}

TEST_F(GradientCheck, EveryOperationMatchesCentralDifferences) {
    // The fixed seed makes failures repeatable. The generator runs on from row to row, so adding
    // or moving a row changes the values drawn for the rows after it.
    std::mt19937_64 rng(20261216);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.label);
        std::uniform_real_distribution<double> draw(row.lo, row.hi);
        std::vector<std::vector<double>> values;
        for (const Shape& s : row.shapes) {
            std::vector<double> v(count_of(s));
            for (double& x : v) x = draw(rng);
            values.push_back(v);
        }
        // R: uneven weights of both signs, in the shape of the output.
        std::vector<Value> probe;
        // The table does not state output shapes, so one forward run finds the shape that R needs.
        for (std::size_t k = 0; k < values.size(); ++k) probe.push_back(make(values[k], row.shapes[k], false));
        const Shape out_shape = row.op(probe).as_tensor()->shape;
        std::uniform_real_distribution<double> weight(0.25, 1.75);
        std::vector<double> rv(count_of(out_shape));
        // Indices 1, 4, 7 and so on turn negative, so six weights have the signs + - + + - +.
        // Equal weights would hide errors: softmax outputs sum to a constant, so their gradient
        // would be zero throughout.
        for (std::size_t i = 0; i < rv.size(); ++i) rv[i] = weight(rng) * (i % 3 == 1 ? -1 : 1);
        const Value r = make(rv, out_shape, false);

        std::vector<Value> inputs;
        for (std::size_t k = 0; k < values.size(); ++k) inputs.push_back(make(values[k], row.shapes[k], true));
        // Multiplying by R and summing gives a scalar, so backward can start without an explicit
        // gradient, and the gradient that reaches the operation's output is R itself.
        const Value y_loss = call("autograd_sum", {call("autograd_mul", {row.op(inputs), r})});
        call("autograd_backward", {y_loss});

        // The explicit-gradient route gives the very same numbers.
        std::vector<Value> again;
        // New leaves keep the second run's gradients out of the buffers that the first run filled.
        for (std::size_t k = 0; k < values.size(); ++k) again.push_back(make(values[k], row.shapes[k], true));
        call("autograd_backward", {row.op(again), r});

        for (std::size_t k = 0; k < values.size(); ++k) {
            const std::vector<double> analytic = gradient_of(inputs[k]);
            // An assertion rather than an expectation, because the loop below indexes values by
            // the size of analytic.
            ASSERT_EQ(analytic.size(), values[k].size()) << "input " << k;
            // Compared without tolerance: both routes hand the operation the same R, so the
            // arithmetic below it is the same.
            EXPECT_EQ(gradient_of(again[k]), analytic) << "input " << k;
            for (std::size_t i = 0; i < analytic.size(); ++i) {
                const double x = values[k][i];
                // The step grows with the input so that rounding does not swallow it: 1e-6 for x =
                // 0.2, but about 1e-4 for x = 101 in the layer_norm offset row.
                const double h = 1e-6 * std::max(1.0, std::fabs(x));
                // Full copies, so exactly one element moves. Where a row uses its input twice, as
                // in x * x, both uses see the shift, matching the summed gradient.
                std::vector<std::vector<double>> up = values, down = values;
                up[k][i] = x + h;
                down[k][i] = x - h;
                // Differences taken on both sides cancel the second-order error term; for x * x
                // the quotient is 2x apart from rounding.
                const double numeric =
                    (weighted_sum(row, up, r) - weighted_sum(row, down, r)) / (2 * h);
                // The bound is absolute near zero and relative for large slopes: 1e-6 at slope 0,
                // 1e-5 at slope 9.
                EXPECT_NEAR(analytic[i], numeric, 1e-6 * (1 + std::fabs(numeric))) << "input " << k << " at " << i;
            }
        }
    }
}

}  // namespace
