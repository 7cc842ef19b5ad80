// nn_train: mini-batch gradient descent with Adam or SGD on a parsed copy of
// the model. The arithmetic runs in one fixed order (examples in shuffled
// order into a zeroed batch gradient, average and decay, one global clip,
// then the update, layer by layer, weights before biases), so a seed
// reproduces a run bit for bit. Nothing is put on the script heap until
// training has ended.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/nn/backprop.h"
#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/losses.h"
#include "stdlib/nn/nn_builtins.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/nn/seeded_random.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "nn_train";
constexpr std::uint64_t kMaxHistoryPoints = 100000;

// These initial values are not the effective defaults: read_options assigns every field. For
// instance, batch_size is 1 here but becomes the smaller of 32 and the number of examples there.
struct TrainOptions {
    NnLoss loss = NnLoss::mse;
    bool adam = true;
    std::uint64_t epochs = 1000;
    std::uint64_t batch_size = 1;
    double learning_rate = 0.01;
    double momentum = 0.9;
    double beta1 = 0.9;
    double beta2 = 0.999;
    double epsilon = 1e-8;
    double weight_decay = 0.0;
    // 0 turns clipping off.
    double clip_norm = 5.0;
    double min_delta = 1e-6;
    // Any negative value turns the target test off; a target of 0 is a real one.
    double target_loss = -1.0;
    // Counted in epochs; 0 means that a lack of progress never ends the run.
    std::uint64_t patience = 0;
    std::uint64_t history_every = 1;
    std::uint64_t seed = 42;
    bool shuffle = true;
    bool restore_best = false;
};

// Reads the options in their fixed order; the loss is resolved and checked
// against the output and the targets before anything after it is read.
TrainOptions read_options(const GCDict* o, const NnModel& layers, const std::vector<std::vector<double>>& targets,
                          std::uint64_t n, int line) {
    TrainOptions t;
    const NnActivation output = layers.back().activation;
    const std::uint64_t outputs = layers.back().outputs();
    // The default "auto" is resolved from the last layer's activation and width, so the check
    // below sees a concrete loss.
    t.loss = nn_loss_name(kName, nn_option_string(kName, o, "loss", "auto", line), output, outputs, line);
    nn_validate_loss_activation(kName, t.loss, output, outputs, line);
    nn_validate_targets(kName, targets, t.loss, line);
    const std::string optimizer = nn_option_string(kName, o, "optimizer", "adam", line);
    if (optimizer != "adam" && optimizer != "sgd") nn_fail(kName, "option optimizer must be adam or sgd", line);
    t.adam = optimizer == "adam";
    t.epochs = nn_option_integer(kName, o, "epochs", 1000, 1, 1000000, line);
    // The default is the whole set up to 32 examples: 20 examples give 20, 100 give 32. A batch
    // never exceeds n.
    t.batch_size = nn_option_integer(kName, o, "batch_size", std::min<std::uint64_t>(n, 32), 1, n, line);
    // The default depends on the optimizer, which is why that option is read first.
    t.learning_rate = nn_option_number(kName, o, "learning_rate", t.adam ? 0.01 : 0.1, 1e-12, 100, line);
    t.momentum = nn_option_number(kName, o, "momentum", 0.9, 0, 0.999999, line);
    t.beta1 = nn_option_number(kName, o, "beta1", 0.9, 0, 0.999999, line);
    // Both betas stay below 1, which keeps the Adam divisors 1 - beta^step above zero from the
    // first step on.
    t.beta2 = nn_option_number(kName, o, "beta2", 0.999, 0, 0.999999999, line);
    t.epsilon = nn_option_number(kName, o, "epsilon", 1e-8, 1e-16, 1, line);
    t.weight_decay = nn_option_number(kName, o, "weight_decay", 0, 0, 100, line);
    t.clip_norm = nn_option_number(kName, o, "clip_norm", 5, 0, 1e12, line);
    t.min_delta = nn_option_number(kName, o, "min_delta", 1e-6, 0, 1e12, line);
    t.target_loss = nn_option_number(kName, o, "target_loss", -1, -1, 1e12, line);
    t.patience = nn_option_integer(kName, o, "patience", 0, 0, t.epochs, line);
    // Aims at about 100 points by default: 1000 epochs record every 10th, while 150 epochs record
    // each one.
    t.history_every =
        nn_option_integer(kName, o, "history_every", t.epochs < 200 ? 1 : t.epochs / 100, 1, t.epochs, line);
    // The 2 allows for the first and the last epoch, which are recorded even when they are no
    // multiple of history_every. One million epochs recorded singly would count as 1000002 points
    // and are refused.
    if (t.epochs / t.history_every + 2 > kMaxHistoryPoints)
        nn_fail(kName, "history options would exceed the 100000 point safety limit", line);
    t.seed = nn_option_integer(kName, o, "seed", 42, 0, 9007199254740991ull, line);
    t.shuffle = nn_option_bool(kName, o, "shuffle", true, line);
    // Has to follow patience, since its default is on exactly when patience is.
    t.restore_best = nn_option_bool(kName, o, "restore_best", t.patience > 0, line);
    return t;
}

// Averages the batch gradient over its c examples, adds the decay to the
// weights' part and returns the sum of squares of the result, layer by
// layer, weights before biases.
double average_and_decay(NnGradients& g, const NnModel& layers, double c, double decay) noexcept {
    double s = 0.0;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const double* w = layers[l].weights.data();
        double* gw = g.weights[l].data();
        for (std::size_t i = 0; i < g.weights[l].size(); ++i) {
            // Only the gradient is divided by c, so the decay does not depend on the batch size.
            // With a summed gradient of 6, c = 3, decay 0.1 and weight 2 the result is 0.2 + 2 =
            // 2.2. The sum of squares therefore includes the decay, and so does the clipping based
            // on it.
            gw[i] = decay * w[i] + gw[i] / c;
            s = s + gw[i] * gw[i];
        }
        for (double& gb : g.bias[l]) {
            gb = gb / c;
            s = s + gb * gb;
        }
    }
    return s;
}

// One factor for all weights and biases shortens the gradient without changing its direction.
void scale(NnGradients& g, double factor) noexcept {
    for (std::vector<double>& w : g.weights)
        for (double& v : w) v = v * factor;
    for (std::vector<double>& b : g.bias)
        for (double& v : b) v = v * factor;
}

// One parameter vector's update with its gradient and moment entries.
void update(const TrainOptions& t, double bc1, double bc2, double* p, const double* g, double* m, double* v,
            std::size_t n) noexcept {
    // Dividing by bc1 and bc2 makes up for moments that start at zero. At step 1 with gradient 2
    // and the default betas, m is 0.2 and bc1 0.1, giving 2; v is 0.004 and bc2 0.001, giving 4
    // with root 2. The parameter thus moves by almost exactly learning_rate.
    if (t.adam) {
        const double b1 = t.beta1, b2 = t.beta2;
        for (std::size_t i = 0; i < n; ++i) {
            m[i] = b1 * m[i] + (1.0 - b1) * g[i];
            v[i] = b2 * v[i] + (1.0 - b2) * g[i] * g[i];
            p[i] = p[i] - t.learning_rate * (m[i] / bc1) / (std::sqrt(v[i] / bc2) + t.epsilon);
        }
    } else if (t.momentum > 0) {
        // Here m is a running sum, not an average: with momentum 0.9 and a steady gradient of 1 it
        // goes 1, 1.9, 2.71. v stays untouched.
        for (std::size_t i = 0; i < n; ++i) {
            m[i] = t.momentum * m[i] + g[i];
            p[i] = p[i] - t.learning_rate * m[i];
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) p[i] = p[i] - t.learning_rate * g[i];
    }
}

struct HistoryPoint {
    std::uint64_t epoch;
    double loss;
};

// Holds plain C++ data only; result_value turns it into script values after train has returned.
struct TrainRun {
    NnModel layers;
    std::uint64_t trained_epochs = 0;
    double final_loss = 0.0;
    // Epochs are strictly increasing, with no epoch recorded twice.
    std::vector<HistoryPoint> history;
};

// Works on its own copy of the layers. Each epoch shuffles, takes one update per batch, measures
// the loss over all examples and then decides whether to stop.
TrainRun train(NnModel layers, const std::vector<std::vector<double>>& inputs,
               const std::vector<std::vector<double>>& targets, const TrainOptions& t, int line) {
    const std::size_t n = inputs.size();
    // Shuffled in place and never reset, so each epoch permutes the order left by the one before.
    // Reproducing a run needs the whole sequence of shuffles, not just the seed of one epoch.
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    NnRandom generator(t.seed);
    // Both moment sets have the shape of the model and last for the whole run. They exist for SGD
    // too, so update always gets valid pointers, though it may leave them unused.
    NnGradients first = nn_zero_gradients(layers);
    NnGradients second = nn_zero_gradients(layers);
    NnGradients grads = nn_zero_gradients(layers);
    NnForwardCache cache;
    // Counts updates across all epochs, as the Adam correction needs; restarting it each epoch
    // would overcorrect moments that are already filled.
    std::uint64_t step = 0;
    double best = std::numeric_limits<double>::infinity();
    std::uint64_t wait = 0;
    NnModel best_layers;
    TrainRun run;

    // The loop has no condition of its own: it ends at the break below, at the latest when epoch
    // reaches t.epochs.
    for (std::uint64_t epoch = 1;; ++epoch) {
        if (t.shuffle && n >= 2) generator.shuffle(order.data(), order.size());
        // With 10 examples and batch_size 4 the ranges are 0-4, 4-8 and 8-10. The test at the end
        // of the body leaves after the last one, so no empty batch is formed and the average never
        // divides by zero.
        for (std::size_t start = 0;; start += t.batch_size) {
            const std::size_t end = std::min<std::uint64_t>(n, start + t.batch_size);
            // The gradients are summed example by example, so what the previous batch left has to
            // go first.
            nn_clear_gradients(grads);
            for (std::size_t k = start; k < end; ++k) {
                const std::size_t i = order[k];
                // Fills the cache that the next call reads, so the two must stay paired for the
                // same example.
                nn_forward_record(layers, inputs[i].data(), cache);
                nn_accumulate_gradients(layers, cache, targets[i], t.loss, grads);
            }
            // Uses the real number of examples, so a short last batch is averaged correctly.
            const double s = average_and_decay(grads, layers, static_cast<double>(end - start), t.weight_decay);
            // A norm of 10 with clip_norm 5 scales by 0.5. This must come before the update, so
            // that the moments are fed the clipped values.
            if (t.clip_norm > 0 && std::sqrt(s) > t.clip_norm) scale(grads, t.clip_norm / std::sqrt(s));
            ++step;
            double bc1 = 1.0, bc2 = 1.0;
            if (t.adam) {
                bc1 = 1.0 - std::pow(t.beta1, static_cast<double>(step));
                bc2 = 1.0 - std::pow(t.beta2, static_cast<double>(step));
            }
            for (std::size_t l = 0; l < layers.size(); ++l) {
                update(t, bc1, bc2, layers[l].weights.data(), grads.weights[l].data(), first.weights[l].data(),
                       second.weights[l].data(), layers[l].weights.size());
                update(t, bc1, bc2, layers[l].bias.data(), grads.bias[l].data(), first.bias[l].data(),
                       second.bias[l].data(), layers[l].bias.size());
            }
            if (start + t.batch_size >= n) break;
        }

        // Measured with the weights after the epoch's last update, not averaged over the batches,
        // at the cost of another pass over all examples.
        const double e = nn_mean_loss(layers, inputs, targets, t.loss);
        // Written as a negated comparison so that NaN, for which every comparison is false, fails
        // along with infinity.
        if (!(std::fabs(e) <= std::numeric_limits<double>::max()))
            nn_fail(kName, "training diverged; lower learning_rate or enable clip_norm", line);
        // best starts at infinity, so epoch 1 always counts as progress. Afterwards best moves
        // only on a gain larger than min_delta, so small gains add up: with best 0.5 and min_delta
        // 0.01, a loss of 0.495 counts as waiting, but a later 0.489 resets wait.
        if (e < best - t.min_delta) {
            wait = 0;
            best = e;
            if (t.restore_best) best_layers = layers;
        } else {
            ++wait;
        }
        if (epoch == 1 || epoch % t.history_every == 0 || epoch == t.epochs) run.history.push_back({epoch, e});
        const bool stop = (t.target_loss >= 0 && e <= t.target_loss) || (t.patience > 0 && wait >= t.patience);
        // Records the stopping epoch if the regular rule did not. back() is valid because epoch 1
        // is always recorded.
        if (stop && run.history.back().epoch != epoch) run.history.push_back({epoch, e});
        if (stop || epoch == t.epochs) {
            run.trained_epochs = epoch;
            break;
        }
    }
    if (t.restore_best && !best_layers.empty()) layers = std::move(best_layers);
    // Computed again because the layers may just have been replaced by the best ones, so it can
    // differ from the last history point.
    run.final_loss = nn_mean_loss(layers, inputs, targets, t.loss);
    run.layers = std::move(layers);
    return run;
}

Value number(double d) { return Value::number(d); }

Value result_value(const GCDict* script_model, const TrainRun& run, const TrainOptions& t, std::size_t n) {
    const Value optimizer = Value::string(t.adam ? "adam" : "sgd");
    GCDict* model = GC::allocate<GCDict>();
    // Starts from a copy of the script model's entries, so additional entries carry over and the
    // caller's dictionary keeps its old parameters. The trained values then overwrite the matching
    // keys in the copy.
    model->entries = script_model->entries;
    for (const auto& [key, value] : nn_model_value(run.layers).as_dict()->entries) model->entries[key] = value;
    model->entries["trained_epochs"] = number(static_cast<double>(run.trained_epochs));
    model->entries["last_loss"] = number(run.final_loss);
    model->entries["optimizer"] = optimizer;

    GCArray* history = GC::allocate<GCArray>();
    history->elements.reserve(run.history.size());
    for (const HistoryPoint& p : run.history) {
        GCDict* point = GC::allocate<GCDict>();
        point->entries.emplace("epoch", number(static_cast<double>(p.epoch)));
        point->entries.emplace("loss", number(p.loss));
        history->elements.push_back(Value::object(point));
    }
    GCDict* out = GC::allocate<GCDict>();
    auto& e = out->entries;
    e.emplace("model", Value::object(model));
    e.emplace("loss", number(run.final_loss));
    e.emplace("loss_name", Value::string(std::string(nn_loss_text(t.loss))));
    e.emplace("epochs", number(static_cast<double>(run.trained_epochs)));
    e.emplace("samples", number(static_cast<double>(n)));
    e.emplace("optimizer", optimizer);
    // Stays false when a stopping rule is first met in the very last epoch, since the run then had
    // its full length.
    e.emplace("stopped_early", Value::boolean(run.trained_epochs < t.epochs));
    // Judged on the loss of the returned model, not on the reason the loop ended.
    e.emplace("converged", Value::boolean(t.target_loss >= 0 && run.final_loss <= t.target_loss));
    e.emplace("history", Value::object(history));
    return Value::object(out);
}

}  // namespace

// The order is forced by what each step needs: the parsed model gives the input and output widths,
// the parsed inputs give the number of targets, and the options are checked against all of them.
Value b_nn_train(const Value* args, int argc, int line) {
    need_args(kName, argc, 3, 4, line);
    NnModel layers = nn_parse_model(kName, args[0], line);
    bool single = false;
    const std::vector<std::vector<double>> inputs =
        nn_parse_inputs(kName, args[1], layers.front().inputs, single, false, line);
    const std::vector<std::vector<double>> targets =
        nn_parse_targets(kName, args[2], inputs.size(), layers.back().outputs(), single, line);
    const GCDict* options = argc == 4 && !args[3].is_nil() ? need_dict(kName, args[3], 3, line) : nullptr;
    const TrainOptions t = read_options(options, layers, targets, inputs.size(), line);
    // layers is moved from here, so anything that reads it has to come before; the result is built
    // from the script's model and the run.
    const TrainRun run = train(std::move(layers), inputs, targets, t, line);
    return result_value(args[0].as_dict(), run, t, inputs.size());
}

}  // namespace ZevoStd
