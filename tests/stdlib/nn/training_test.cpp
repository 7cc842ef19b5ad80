// Backpropagation and the training arithmetic: gradients against finite
// differences for every admitted loss pairing, the output deltas at known
// points, and whole nn_train runs against a hand computation and against an
// independent reference written here from the update rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "stdlib/nn/backprop.h"
#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/losses.h"
#include "vm/objects.h"

namespace {

using ZevoStd::NnActivation;
using ZevoStd::NnForwardCache;
using ZevoStd::NnGradients;
using ZevoStd::NnLayer;
using ZevoStd::NnLoss;
using ZevoStd::NnModel;

// Builds a repeatable layer with weights within 0.7 of zero and biases within 0.2. Weights are
// stored flat, one row of inputs per output, so the weight from input i to output o is at o *
// inputs + i. The number of outputs is carried by the length of bias. A different phase gives each
// layer of a model different values.
NnLayer layer(std::size_t inputs, std::size_t outputs, NnActivation a, double phase) {
    NnLayer l;
    l.inputs = inputs;
    l.activation = a;
    for (std::size_t k = 0; k < inputs * outputs; ++k) l.weights.push_back(0.7 * std::sin(phase + 1.3 * k));
    for (std::size_t o = 0; o < outputs; ++o) l.bias.push_back(0.2 * std::cos(phase + o));
    return l;
}

// Runs a full forward pass on each call and keeps no cache, so a parameter changed in m since the
// last call shows up in the result.
double loss_at(const NnModel& m, const std::vector<double>& x, const std::vector<double>& y, NnLoss loss) {
    const std::vector<double> a = ZevoStd::nn_forward_one(m, x, nullptr);
    return ZevoStd::nn_example_loss(loss, a.data(), y.data(), y.size());
}

TEST(NnBackprop, GradientsMatchFiniteDifferencesForEveryPairing) {
    struct Case {
        NnActivation output;
        NnLoss loss;
        std::vector<double> target;
    };
    // Targets suit their output: the softmax rows sum to 1 and the sigmoid rows stay within 0 to
    // 1. Softmax with mse has no simple a - y delta, because each output depends on both
    // pre-activations, so that row exercises the cross terms.
    const Case cases[] = {
        {NnActivation::linear, NnLoss::mse, {0.3, -1.2}},
        {NnActivation::relu, NnLoss::mse, {0.3, 1.2}},
        {NnActivation::tanh, NnLoss::mse, {0.3, -0.6}},
        {NnActivation::sigmoid, NnLoss::mse, {0.3, 0.9}},
        {NnActivation::softmax, NnLoss::mse, {0.25, 0.75}},
        {NnActivation::sigmoid, NnLoss::binary_cross_entropy, {0.3, 1.0}},
        {NnActivation::softmax, NnLoss::categorical_cross_entropy, {0.0, 1.0}},
    };
    const NnActivation hidden[] = {NnActivation::tanh, NnActivation::relu, NnActivation::sigmoid};
    const std::vector<double> x = {0.9, -0.4, 0.6};
    for (const Case& c : cases) {
        for (NnActivation h : hidden) {
            SCOPED_TRACE(testing::Message() << "output " << static_cast<int>(c.output) << " loss "
                                            << static_cast<int>(c.loss) << " hidden " << static_cast<int>(h));
            // The widths 3, 4, 3, 2 differ from layer to layer, so mixing up rows and columns
            // would not go unnoticed. The middle layer stays tanh while the first one takes each
            // hidden activation in turn.
            NnModel m = {layer(3, 4, h, 0.1), layer(4, 3, NnActivation::tanh, 0.7), layer(3, 2, c.output, 1.9)};
            NnForwardCache cache;
            ZevoStd::nn_forward_one(m, x, &cache);
            NnGradients g = ZevoStd::nn_zero_gradients(m);
            // The gradients are computed once, before any parameter is nudged, and stay fixed
            // while the checks below change m.
            ZevoStd::nn_accumulate_gradients(m, cache, c.target, c.loss, g);
            // A central difference with this step has a truncation error near 1e-12 and a rounding
            // error near 1e-10 for a loss around 1, well inside the tolerance of 1e-6. Relu has a
            // kink at 0, so changes to the weights or to x must not bring a relu pre-activation
            // within reach of the step.
            const double h_step = 1e-6;
            for (std::size_t l = 0; l < m.size(); ++l) {
                // params must refer into m itself, since loss_at reads the same model; a copy
                // would make both losses equal and the estimate 0.
                auto check = [&](std::vector<double>& params, const std::vector<double>& grads, const char* what) {
                    for (std::size_t i = 0; i < params.size(); ++i) {
                        const double keep = params[i];
                        params[i] = keep + h_step;
                        const double up = loss_at(m, x, c.target, c.loss);
                        params[i] = keep - h_step;
                        const double down = loss_at(m, x, c.target, c.loss);
                        // The saved value is put back because adding and subtracting the step may
                        // not round to the original number.
                        params[i] = keep;
                        EXPECT_NEAR(grads[i], (up - down) / (2 * h_step), 1e-6) << what << " " << l << "/" << i;
                    }
                };
                check(m[l].weights, g.weights[l], "weight");
                check(m[l].bias, g.bias[l], "bias");
            }
        }
    }
}

// A cache written by hand pins each output delta at a known point; the
// last layer's bias gradient is that delta.
TEST(NnBackprop, OutputDeltasAtKnownPoints) {
    struct Case {
        NnActivation output;
        NnLoss loss;
        std::vector<double> prediction;
        std::vector<double> target;
        std::vector<double> delta;
    };
    // With the two cross entropies the delta is a - y: 0.8 - 1 = -0.2, and 0.2 - 1 = -0.8 for the
    // true class. For mse it is 2 (a - y) / k, so with two outputs the first gives 2 * 1 / 2 = 1.
    const Case cases[] = {
        {NnActivation::sigmoid, NnLoss::binary_cross_entropy, {0.8}, {1}, {-0.2}},
        {NnActivation::softmax, NnLoss::categorical_cross_entropy, {0.7, 0.2, 0.1}, {0, 1, 0}, {0.7, -0.8, 0.1}},
        {NnActivation::linear, NnLoss::mse, {1, 3}, {0, 3}, {1, 0}},
    };
    for (const Case& c : cases) {
        const std::size_t k = c.prediction.size();
        const NnModel m = {layer(2, k, c.output, 0.5)};
        NnForwardCache cache;
        // activations holds the input first and then each layer's output, so it has one entry more
        // than pre_activations.
        cache.activations = {{2.0, -3.0}, c.prediction};
        // The expected deltas follow from prediction and target alone; for the sigmoid and softmax
        // rows these are not the pre-activations that would produce the predictions.
        cache.pre_activations = {c.prediction};
        NnGradients g = ZevoStd::nn_zero_gradients(m);
        ZevoStd::nn_accumulate_gradients(m, cache, c.target, c.loss, g);
        for (std::size_t o = 0; o < k; ++o) {
            EXPECT_DOUBLE_EQ(g.bias[0][o], c.delta[o]) << o;
            // A weight's gradient is the delta times its input. For the sigmoid row that is -0.2 *
            // 2 = -0.4 and -0.2 * -3 = 0.6. The comparison allows a few units in the last place
            // because 0.8 - 1 is not exactly -0.2.
            EXPECT_DOUBLE_EQ(g.weights[0][o * 2], c.delta[o] * 2.0) << o;
            EXPECT_DOUBLE_EQ(g.weights[0][o * 2 + 1], c.delta[o] * -3.0) << o;
        }
    }
}

TEST(NnBackprop, ReluAtZeroPassesNothingAndExamplesAdd) {
    // Hidden unit 0 sums to exactly 0; unit 1 to 1.
    NnLayer hidden;
    hidden.inputs = 1;
    hidden.weights = {1, 1};
    hidden.bias = {-1, 0};
    hidden.activation = NnActivation::relu;
    NnLayer out;
    out.inputs = 2;
    // The output is 1000 * 0 + 1 * 1 = 1, and with target 5 its delta is 2 * (1 - 5) = -8. A slope
    // of 1 at zero would therefore send -8000 into unit 0, while unit 1 rightly receives -8.
    out.weights = {1000, 1};
    out.bias = {0};
    out.activation = NnActivation::linear;
    const NnModel m = {hidden, out};
    NnForwardCache cache;
    ZevoStd::nn_forward_one(m, {1.0}, &cache);
    // An assertion, because the checks below say nothing about the kink unless the sum is exactly
    // 0.
    ASSERT_EQ(cache.pre_activations[0][0], 0.0);
    NnGradients g = ZevoStd::nn_zero_gradients(m);
    ZevoStd::nn_accumulate_gradients(m, cache, {5.0}, NnLoss::mse, g);
    EXPECT_EQ(g.bias[0][0], 0.0);
    EXPECT_EQ(g.weights[0][0], 0.0);
    EXPECT_NE(g.bias[0][1], 0.0);

    // Two examples into one container give the sum of their gradients.
    NnForwardCache second;
    ZevoStd::nn_forward_one(m, {2.0}, &second);
    NnGradients alone = ZevoStd::nn_zero_gradients(m);
    ZevoStd::nn_accumulate_gradients(m, second, {-1.0}, NnLoss::mse, alone);
    // Starts from the first example's gradients, since accumulation adds to what the container
    // holds and does not clear it. The values are whole numbers small enough for a double, so the
    // sums below can be compared exactly.
    NnGradients both = g;
    ZevoStd::nn_accumulate_gradients(m, second, {-1.0}, NnLoss::mse, both);
    for (std::size_t l = 0; l < 2; ++l) {
        for (std::size_t i = 0; i < both.weights[l].size(); ++i)
            EXPECT_EQ(both.weights[l][i], g.weights[l][i] + alone.weights[l][i]);
        for (std::size_t i = 0; i < both.bias[l].size(); ++i) EXPECT_EQ(both.bias[l][i], g.bias[l][i] + alone.bias[l][i]);
    }
}

class NnTrainRun : public builtin_test::HeapTest {};

Value json(const std::string& text) { return ZevoStd::JsonParser::parse_document(text, 1); }

// Joins the rows in order, giving the flat layout of one row per output.
std::vector<double> flat_weights(const Value& model, std::size_t l) {
    std::vector<double> out;
    const Value& layer = model.as_dict()->entries.at("layers").as_array()->elements[l];
    for (const Value& row : layer.as_dict()->entries.at("weights").as_array()->elements)
        for (const Value& w : row.as_array()->elements) out.push_back(w.as_num());
    return out;
}

std::vector<double> bias_of(const Value& model, std::size_t l) {
    std::vector<double> out;
    const Value& layer = model.as_dict()->entries.at("layers").as_array()->elements[l];
    for (const Value& b : layer.as_dict()->entries.at("bias").as_array()->elements) out.push_back(b.as_num());
    return out;
}

// One linear unit y = w x + b, two examples in one batch, plain SGD: the
// mse gradient of each example is 2 (a - y) x, averaged over the batch.
TEST_F(NnTrainRun, OneLinearLayerWithPlainSgdByHand) {
    // The predictions are 0.75 and 1.25, so gw = (-4.5 - 15) / 2 = -9.75 and gb = (-4.5 - 7.5) / 2
    // = -6. One step of 0.1 gives w = 1.475 and b = 0.85. Shuffling cannot change the result,
    // because a sum of two doubles does not depend on their order.
    const Value model = json(R"({"layers": [{"weights": [[0.5]], "bias": [0.25], "activation": "linear"}]})");
    const Value result = builtin_test::call(
        "nn_train", {model, json("[[1], [2]]"), json("[3, 5]"),
                     json(R"({"optimizer": "sgd", "momentum": 0, "epochs": 1, "learning_rate": 0.1, "clip_norm": 0})")});
    const double a0 = 0.25 + 0.5 * 1, a1 = 0.25 + 0.5 * 2;
    // The divisions by 1 stand for the mean over the single output. The tests compare exactly, so
    // these expressions keep the order of operations as well as the formula.
    const double gw = ((((a0 - 3) * 2) / 1) * 1 + (((a1 - 5) * 2) / 1) * 2) / 2;
    const double gb = (((a0 - 3) * 2) / 1 + ((a1 - 5) * 2) / 1) / 2;
    const double w = 0.5 - 0.1 * gw, b = 0.25 - 0.1 * gb;
    const Value& trained = result.as_dict()->entries.at("model");
    EXPECT_EQ(flat_weights(trained, 0), (std::vector<double>{w}));
    EXPECT_EQ(bias_of(trained, 0), (std::vector<double>{b}));
    // The reported loss is measured with the updated weights: the errors are -0.675 and -1.2,
    // which gives about 0.948.
    const double e0 = (b + w * 1) - 3, e1 = (b + w * 2) - 5;
    EXPECT_EQ(result.as_dict()->entries.at("loss").as_num(), (e0 * e0 / 1 + e1 * e1 / 1) / 2);
}

// The reference keeps weights as rows and follows the update rules on its
// own: shuffled order into a zeroed batch sum, average plus decay, one
// global clip, then Adam or SGD, layer by layer, weights before biases.
struct RefLayer {
    // Indexed as w[o][i], output first.
    std::vector<std::vector<double>> w;
    std::vector<double> b;
    bool relu;
};

// The cases below fill this struct by position, so reordering the fields would silently move
// numbers from one option to another.
struct RefOptions {
    bool adam;
    std::size_t epochs, batch;
    double lr, momentum, beta1, beta2, eps, decay, clip;
    std::uint64_t seed;
};

// Returns the input followed by each layer's output, so acts[l] is what layer l reads and
// acts.back() is the prediction.
std::vector<std::vector<double>> ref_forward(const std::vector<RefLayer>& net, const std::vector<double>& x) {
    std::vector<std::vector<double>> acts = {x};
    for (const RefLayer& l : net) {
        std::vector<double> a;
        for (std::size_t o = 0; o < l.w.size(); ++o) {
            // The sum starts at the bias and adds products in input order. Another order could
            // round differently and break the exact comparison of trained weights.
            double z = l.b[o];
            for (std::size_t i = 0; i < l.w[o].size(); ++i) z = z + l.w[o][i] * acts.back()[i];
            a.push_back(l.relu ? (z > 0 ? z : 0.0) : z);
        }
        acts.push_back(a);
    }
    return acts;
}

// Trains net in place. xs and ys must have the same length, and the last layer must be linear,
// since the output delta includes no activation slope.
void ref_train(std::vector<RefLayer>& net, const std::vector<std::vector<double>>& xs,
               const std::vector<std::vector<double>>& ys, const RefOptions& o) {
    const std::size_t n = xs.size();
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // One generator serves the whole run, so later epochs continue its stream.
    std::mt19937_64 g(o.seed);
    auto zero_like = [&] {
        std::vector<RefLayer> z = net;
        for (RefLayer& l : z) {
            for (auto& row : l.w) std::fill(row.begin(), row.end(), 0.0);
            std::fill(l.b.begin(), l.b.end(), 0.0);
        }
        return z;
    };
    // These running values last across batches and epochs. Adam uses both; SGD keeps its velocity
    // in m and leaves v at zero.
    std::vector<RefLayer> m = zero_like(), v = zero_like();
    std::uint64_t step = 0;
    for (std::size_t epoch = 0; epoch < o.epochs; ++epoch) {
        // Shuffles the order left by the previous epoch, which is not reset to 0, 1, 2 and so on.
        std::shuffle(order.begin(), order.end(), g);
        for (std::size_t start = 0; start < n; start += o.batch) {
            // The last batch may be short: 11 examples in batches of 4 give 4, 4 and 3.
            const std::size_t end = std::min(n, start + o.batch);
            std::vector<RefLayer> grad = zero_like();
            for (std::size_t k = start; k < end; ++k) {
                const auto acts = ref_forward(net, xs[order[k]]);
                const std::vector<double>& y = ys[order[k]];
                std::vector<double> delta;
                for (std::size_t i = 0; i < y.size(); ++i)
                    delta.push_back(((acts.back()[i] - y[i]) * 2.0) / static_cast<double>(y.size()));
                // Counts down from the last layer to 0; the decrement sits in the test because an
                // unsigned l can never drop below zero.
                for (std::size_t l = net.size(); l-- > 0;) {
                    for (std::size_t j = 0; j < delta.size(); ++j) {
                        grad[l].b[j] = grad[l].b[j] + delta[j];
                        for (std::size_t i = 0; i < acts[l].size(); ++i)
                            grad[l].w[j][i] = grad[l].w[j][i] + delta[j] * acts[l][i];
                    }
                    if (l == 0) break;
                    // Carries the delta back through the transposed weights. The weights are still
                    // those of the forward pass, because updates wait until the batch is summed.
                    std::vector<double> u(acts[l].size(), 0.0);
                    for (std::size_t j = 0; j < delta.size(); ++j)
                        for (std::size_t i = 0; i < u.size(); ++i) u[i] = u[i] + delta[j] * net[l].w[j][i];
                    for (std::size_t i = 0; i < u.size(); ++i) u[i] = (acts[l][i] > 0 ? 1.0 : 0.0) * u[i];
                    delta = u;  // every hidden layer is relu, whose output > 0 exactly when z > 0
                }
            }
            // Averages over the examples actually present, so a short batch of 3 is divided by 3.
            const double c = static_cast<double>(end - start);
            double s = 0.0;
            for (std::size_t l = 0; l < net.size(); ++l) {
                for (std::size_t j = 0; j < net[l].w.size(); ++j)
                    for (std::size_t i = 0; i < net[l].w[j].size(); ++i) {
                        double& gv = grad[l].w[j][i];
                        // Decay applies to weights and not to biases, and is added before the norm
                        // is taken, so clipping sees the decayed gradient.
                        gv = o.decay * net[l].w[j][i] + gv / c;
                        s = s + gv * gv;
                    }
                for (double& gv : grad[l].b) {
                    gv = gv / c;
                    s = s + gv * gv;
                }
            }
            const double norm = std::sqrt(s);
            // A norm of 2 with a clip of 0.5 scales the whole gradient by 0.25; a clip of 0 turns
            // clipping off.
            const double f = o.clip > 0 && norm > o.clip ? o.clip / norm : 1.0;
            // Counts batches over the whole run and must rise before the corrections: at step 0
            // both would be 0 and Adam would divide by them.
            ++step;
            const double bc1 = 1.0 - std::pow(o.beta1, static_cast<double>(step));
            const double bc2 = 1.0 - std::pow(o.beta2, static_cast<double>(step));
            auto apply = [&](double& p, double gv, double& mv, double& vv) {
                if (f != 1.0) gv = gv * f;
                if (o.adam) {
                    mv = o.beta1 * mv + (1.0 - o.beta1) * gv;
                    vv = o.beta2 * vv + (1.0 - o.beta2) * gv * gv;
                    // On the first step with beta1 at 0.9, mv is 0.1 g and bc1 is 0.1, so the
                    // corrected mean is g again and the move is close to lr in size whatever the
                    // scale of g.
                    p = p - o.lr * (mv / bc1) / (std::sqrt(vv / bc2) + o.eps);
                } else {
                    // The gradient enters unscaled. With momentum 0.5 and a constant g, the
                    // velocity goes g, 1.5 g, 1.75 g.
                    mv = o.momentum * mv + gv;
                    p = p - o.lr * mv;
                }
            };
            for (std::size_t l = 0; l < net.size(); ++l) {
                for (std::size_t j = 0; j < net[l].w.size(); ++j)
                    for (std::size_t i = 0; i < net[l].w[j].size(); ++i)
                        apply(net[l].w[j][i], grad[l].w[j][i], m[l].w[j][i], v[l].w[j][i]);
                for (std::size_t j = 0; j < net[l].b.size(); ++j) apply(net[l].b[j], grad[l].b[j], m[l].b[j], v[l].b[j]);
            }
        }
    }
}

TEST_F(NnTrainRun, MultiLayerRunsMatchAnIndependentReference) {
    std::vector<std::vector<double>> xs, ys;
    for (int i = 0; i < 11; ++i) {
        xs.push_back({std::sin(0.7 * i), std::cos(1.1 * i), 0.1 * i});
        ys.push_back({std::sin(0.3 * i) + 0.5 * std::cos(0.9 * i), 0.2 * i - 1});
    }
    auto rows_value = [](const std::vector<std::vector<double>>& rows) {
        GCArray* out = GC::allocate<GCArray>();
        for (const auto& r : rows) out->elements.push_back(ZevoStd::nn_vector_value(r));
        return Value::object(out);
    };
    const Value inputs = rows_value(xs), targets = rows_value(ys);
    struct Case {
        const char* options;
        RefOptions ref;
    };
    // Options left out of the JSON are still spelled out in the reference, so these rows also pin
    // defaults: Adam and a rate of 0.01 in the first, seed 42 in the last. The last row names no
    // batch size and expects the 11 examples to form a single batch.
    const Case cases[] = {
        {R"({"epochs": 7, "batch_size": 4, "seed": 3, "weight_decay": 0.01, "clip_norm": 0.5})",
         {true, 7, 4, 0.01, 0.9, 0.9, 0.999, 1e-8, 0.01, 0.5, 3}},
        {R"({"optimizer": "SGD", "epochs": 5, "batch_size": 3, "learning_rate": 0.05, "momentum": 0.5,
             "clip_norm": 0, "seed": 11})",
         {false, 5, 3, 0.05, 0.5, 0.9, 0.999, 1e-8, 0.0, 0.0, 11}},
        {R"({"epochs": 4, "learning_rate": 0.03, "beta1": 0.8, "beta2": 0.99, "epsilon": 0.001, "clip_norm": 100})",
         {true, 4, 11, 0.03, 0.9, 0.8, 0.99, 0.001, 0.0, 100, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Value start = builtin_test::call(
            "nn_mlp", {json("[3, 5, 4, 2]"), json(R"({"task": "regression", "seed": 8})")});
        std::vector<RefLayer> net;
        for (std::size_t l = 0; l < 3; ++l) {
            RefLayer r;
            const std::vector<double> w = flat_weights(start, l);
            // A layer's input count is the width before it. The first layer has 15 weights, and 15
            // / 3 gives 5 rows.
            const std::size_t inputs_count = l == 0 ? 3 : (l == 1 ? 5 : 4);
            for (std::size_t o = 0; o < w.size() / inputs_count; ++o)
                r.w.emplace_back(w.begin() + o * inputs_count, w.begin() + (o + 1) * inputs_count);
            r.b = bias_of(start, l);
            r.relu = l < 2;
            net.push_back(r);
        }
        // Works on the copied weights in net, so start reaches nn_train unchanged.
        ref_train(net, xs, ys, c.ref);
        const Value result = builtin_test::call("nn_train", {start, inputs, targets, json(c.options)});
        const Value& trained = result.as_dict()->entries.at("model");
        for (std::size_t l = 0; l < 3; ++l) {
            std::vector<double> want;
            for (const auto& row : net[l].w) want.insert(want.end(), row.begin(), row.end());
            // Exact equality, so a change in the order of sums or updates on either side can fail
            // here even when the mathematics is the same.
            EXPECT_EQ(flat_weights(trained, l), want) << l;
            EXPECT_EQ(bias_of(trained, l), net[l].b) << l;
        }
        // The script's model keeps its weights.
        EXPECT_NE(flat_weights(start, 0), flat_weights(trained, 0));
    }
}

}  // namespace
