/*
 * Turns a script's loss name and target values into checked native form, then scores network
 * outputs against them. The steps build on each other: resolve the loss, check it against the
 * output activation, parse the targets into rows of output_size values, then check those rows for
 * the chosen loss. Bad input is thrown through nn_fail during these steps. The scoring functions
 * test nothing and index the rows directly, so they depend on the earlier steps having passed.
 */
#include "stdlib/nn/losses.h"

#include <cmath>

#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/nn/number_arrays.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Keeps std::log away from 0. The largest penalty one output can add under a target of 1 is
// -log(1e-12), about 27.6, instead of infinity.
constexpr double kLowClamp = 1e-12;
constexpr double kHighClamp = 0.999999999999;

// The upper bound unless v is below it, else the larger of v and the lower
// bound: a NaN prediction takes the upper bound.
double clamp(double v, double low, double high) noexcept {
    // The negated test matters: v >= high is false for NaN, which would then fall to the next line
    // and come out as low.
    if (!(v < high)) return high;
    return v > low ? v : low;
}

}  // namespace

std::string_view nn_loss_text(NnLoss loss) noexcept {
    switch (loss) {
        case NnLoss::mse:
            return "mse";
        case NnLoss::binary_cross_entropy:
            return "binary_cross_entropy";
        case NnLoss::categorical_cross_entropy:
            return "categorical_cross_entropy";
    }
    return "mse";
}

NnLoss nn_loss_name(const char* name, const std::string& requested, NnActivation output, std::uint64_t output_size,
                    int line) {
    const std::string lower = nn_ascii_lower(requested);
    // The automatic choice always forms a pair that nn_validate_loss_activation accepts; linear,
    // relu and tanh outputs get mse.
    if (lower.empty() || lower == "auto") {
        if (output == NnActivation::sigmoid) return NnLoss::binary_cross_entropy;
        if (output == NnActivation::softmax) return NnLoss::categorical_cross_entropy;
        return NnLoss::mse;
    }
    if (lower == "mse" || lower == "mean_squared_error" || lower == "l2") return NnLoss::mse;
    if (lower == "binary_cross_entropy" || lower == "bce" || lower == "binary_crossentropy")
        return NnLoss::binary_cross_entropy;
    if (lower == "categorical_cross_entropy" || lower == "cce" || lower == "categorical_crossentropy")
        return NnLoss::categorical_cross_entropy;
    // Decided by the output width alone. Three sigmoid outputs with "cross_entropy" therefore
    // become categorical, which nn_validate_loss_activation then refuses because it wants softmax.
    if (lower == "cross_entropy")
        return output_size == 1 ? NnLoss::binary_cross_entropy : NnLoss::categorical_cross_entropy;
    nn_fail(name,
            "unsupported loss '" + lower + "' (use auto, mse, binary_cross_entropy, or categorical_cross_entropy)",
            line);
}

void nn_validate_loss_activation(const char* name, NnLoss loss, NnActivation output, std::uint64_t output_size,
                                 int line) {
    // Only the cross-entropies are tied to an activation; mse passes with each of them, softmax
    // included.
    if (loss == NnLoss::binary_cross_entropy && output != NnActivation::sigmoid)
        nn_fail(name, "binary_cross_entropy requires a sigmoid output", line);
    if (loss == NnLoss::categorical_cross_entropy && output != NnActivation::softmax)
        nn_fail(name, "categorical_cross_entropy requires a softmax output", line);
    // Softmax over a single unit gives 1 for whatever input, so such an output could carry no
    // information.
    if (output == NnActivation::softmax && output_size < 2)
        nn_fail(name, "softmax output requires at least 2 units", line);
}

std::vector<std::vector<double>> nn_parse_targets(const char* name, const Value& targets, std::uint64_t count,
                                                  std::uint64_t output_size, bool single, int line) {
    if (!targets.is_arr()) nn_fail(name, "targets must be an array", line);
    const ArrayElements& items = targets.as_array()->elements;
    if (items.empty()) nn_fail(name, "targets cannot be empty", line);
    std::vector<std::vector<double>> rows;
    // The first element decides how the whole array is read: if it is an array, each element is
    // taken as one example's full row.
    if (items[0].is_arr()) {
        if (items.size() != count) nn_fail(name, "target count must match input count", line);
        rows.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::vector<double>& row = rows.emplace_back();
            row.reserve(output_size);
            nn_read_numbers(name, items[i], [i] { return "targets[" + std::to_string(i) + "]"; }, output_size, row,
                            line);
        }
        return rows;
    }
    // Must come before the per-example reading, since a flat array can mean either. With
    // output_size 3 and one input, [0, 0, 1] is taken here as the whole row, while [2] has the
    // wrong length, falls through and is read as a class index.
    if (single && items.size() == output_size) {
        std::vector<double>& row = rows.emplace_back();
        row.reserve(output_size);
        nn_read_numbers(name, targets, [] { return std::string("target"); }, output_size, row, line);
        return rows;
    }
    if (items.size() != count) nn_fail(name, "target count must match input count", line);
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!nn_is_finite_number(items[i])) nn_fail(name, "targets[" + std::to_string(i) + "] must be a finite number", line);
        const double t = items[i].as_num();
        if (output_size == 1) {
            rows.push_back({t});
            continue;
        }
        // The range test protects the cast and the index below. With output_size 3, 2 becomes {0,
        // 0, 1}, while 3, -1 and 1.5 fail.
        if (!(t >= 0) || std::floor(t) != t || !(t < static_cast<double>(output_size)))
            nn_fail(name, "class targets must be integer indexes from 0 to " + std::to_string(output_size - 1), line);
        std::vector<double>& row = rows.emplace_back(output_size, 0.0);
        row[static_cast<std::size_t>(t)] = 1.0;
    }
    return rows;
}

void nn_validate_targets(const char* name, const std::vector<std::vector<double>>& rows, NnLoss loss, int line) {
    if (loss == NnLoss::binary_cross_entropy) {
        // Written as a negated range test so that NaN fails too. For mse there is no check here,
        // as its targets may have any finite value.
        for (const std::vector<double>& row : rows)
            for (double v : row)
                if (!(v >= 0 && v <= 1)) nn_fail(name, "binary targets must be between 0 and 1", line);
    } else if (loss == NnLoss::categorical_cross_entropy) {
        for (const std::vector<double>& row : rows) {
            double sum = 0.0;
            for (double v : row) {
                if (!(v >= 0 && v <= 1)) nn_fail(name, "categorical targets must be probabilities", line);
                sum = sum + v;
            }
            // The tolerance admits rounded fractions: three times 0.3333333 sums to 0.9999999 and
            // passes, three times 0.333 sums to 0.999 and fails.
            if (!(std::fabs(sum - 1.0) <= 1e-6)) nn_fail(name, "each categorical target must sum to 1", line);
        }
    }
}

double nn_example_loss(NnLoss loss, const double* a, const double* y, std::size_t k) noexcept {
    double sum = 0.0;
    switch (loss) {
        case NnLoss::mse:
            for (std::size_t i = 0; i < k; ++i) {
                const double d = a[i] - y[i];
                sum = sum + d * d;
            }
            return sum / static_cast<double>(k);
        case NnLoss::binary_cross_entropy:
            for (std::size_t i = 0; i < k; ++i) {
                // Both logarithms are evaluated whatever the target, so p must stay off 0 and 1:
                // even with y = 0, 0 * log(0) would be NaN.
                const double p = clamp(a[i], kLowClamp, kHighClamp);
                sum = sum + -(y[i] * std::log(p) + (1.0 - y[i]) * std::log(1.0 - p));
            }
            return sum / static_cast<double>(k);
        case NnLoss::categorical_cross_entropy:
            // Only log(p) is taken, so the upper bound can be exactly 1 and a perfect prediction
            // costs 0. Target {0, 1, 0} against {0.2, 0.7, 0.1} gives -log(0.7), about 0.357.
            for (std::size_t i = 0; i < k; ++i) sum = sum + -(y[i] * std::log(clamp(a[i], kLowClamp, 1.0)));
            return sum;
    }
    return sum;
}

// Needs a non-empty model, at least one input, and a target row as wide as the output layer for
// each input. With no inputs the final division is 0 / 0. One scratch object serves all examples,
// and each output is scored before the next run.
double nn_mean_loss(const NnModel& layers, const std::vector<std::vector<double>>& inputs,
                    const std::vector<std::vector<double>>& targets, NnLoss loss) {
    NnForwardScratch scratch(layers);
    const std::size_t k = layers.back().outputs();
    double sum = 0.0;
    for (std::size_t e = 0; e < inputs.size(); ++e)
        sum = sum + nn_example_loss(loss, scratch.run(layers, inputs[e].data()), targets[e].data(), k);
    return sum / static_cast<double>(inputs.size());
}

}  // namespace ZevoStd
