// nn_evaluate: the mean loss of a model over examples, under the training
// loss rules, and an accuracy read from the output activation.

#include <cstddef>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/losses.h"
#include "stdlib/nn/nn_builtins.h"
#include "stdlib/nn/option_readers.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// b_nn_evaluate reads args[0] to args[2] without a count check of its own, so it depends on the
// bounds 3 and 4 given in its row.
constexpr BuiltinEntry kEntries[] = {
    {"nn_train", b_nn_train, "nn_train(model, inputs, targets, [options])",
     "Trains a model with native backpropagation and Adam or SGD."},
    named<"nn_evaluate", b_nn_evaluate, 3, 4>("nn_evaluate(model, inputs, targets, [options])",
        "Returns the loss and accuracy of a model on a data set."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_training_builtin_entries() noexcept { return kEntries; }

// Parses and validates everything first, then sums the loss and counts hits in one loop. Accuracy
// is per sample for softmax, per output for sigmoid, and nil for other output activations.
Value b_nn_evaluate(const char* self, const Value* args, int argc, int line) {
    const NnModel layers = nn_parse_model(self, args[0], line);
    bool single = false;
    // allow_empty is false here, so at least one row exists and the divisions by n below cannot
    // divide by zero.
    const std::vector<std::vector<double>> inputs =
        nn_parse_inputs(self, args[1], layers.front().inputs, single, false, line);
    const NnActivation output = layers.back().activation;
    const std::size_t k = layers.back().outputs();
    const std::vector<std::vector<double>> targets = nn_parse_targets(self, args[2], inputs.size(), k, single, line);
    // An explicit nil as the fourth argument counts as no options.
    const GCDict* options = argc == 4 && !args[3].is_nil() ? need_dict(self, args[3], 3, line) : nullptr;
    const NnLoss loss = nn_loss_name(self, nn_option_string(self, options, "loss", "auto", line), output, k, line);
    nn_validate_loss_activation(self, loss, output, k, line);
    nn_validate_targets(self, targets, loss, line);
    const double threshold = nn_option_number(self, options, "threshold", 0.5, 0, 1, line);

    NnForwardScratch scratch(layers);
    double sum = 0.0;
    std::size_t correct = 0;
    for (std::size_t e = 0; e < inputs.size(); ++e) {
        // a points into scratch and holds only until the next run, so loss and accuracy are both
        // taken within this iteration.
        const double* a = scratch.run(layers, inputs[e].data());
        const double* y = targets[e].data();
        sum = sum + nn_example_loss(loss, a, y, k);
        if (output == NnActivation::softmax) {
            if (nn_arg_max(a, k) == nn_arg_max(y, k)) ++correct;
        } else if (output == NnActivation::sigmoid) {
            // The threshold turns the targets into labels too: at 0.5, an output of 0.6 matches a
            // target of 0.8 as well as one of 1.
            for (std::size_t i = 0; i < k; ++i)
                if ((a[i] >= threshold) == (y[i] >= threshold)) ++correct;
        }
    }
    const double n = static_cast<double>(inputs.size());
    Value accuracy = Value::nil();
    if (output == NnActivation::softmax) accuracy = Value::number(static_cast<double>(correct) / n);
    // Each sample made k comparisons: 2 samples with 3 outputs and 5 matches give 5 / 6.
    if (output == NnActivation::sigmoid) accuracy = Value::number(static_cast<double>(correct) / (n * static_cast<double>(k)));

    GCDict* out = GC::allocate<GCDict>();
    out->entries.emplace("loss", Value::number(sum / n));
    out->entries.emplace("loss_name", Value::string(std::string(nn_loss_text(loss))));
    out->entries.emplace("samples", Value::number(n));
    out->entries.emplace("accuracy", accuracy);
    return Value::object(out);
}

}  // namespace ZevoStd
