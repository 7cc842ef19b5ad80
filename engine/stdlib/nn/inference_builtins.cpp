// Running a model: nn_forward and nn_predict return its outputs, and
// nn_classify turns them into class decisions.

#include <cmath>
#include <cstddef>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/nn_builtins.h"
#include "stdlib/nn/nn_errors.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The forward and predict rows give no argument bounds because nn_forward_builtin counts its
// arguments itself. The classify row gives 2 and 3, which b_nn_classify relies on when it reads
// args[0] and args[1].
constexpr BuiltinEntry kEntries[] = {
    named<"nn_forward", b_nn_forward>("nn_forward(model, inputs)",
        "Runs a model's forward pass on one input or a batch."),
    named<"nn_predict", b_nn_predict>("nn_predict(model, inputs)",
        "Returns a model's outputs for one input or a batch."),
    named<"nn_classify", b_nn_classify, 2, 3>("nn_classify(model, inputs, [threshold])",
        "Returns class decisions of a model for one input or a batch."),
};

// 1 at or above the threshold, else 0; a NaN output gives 0.
double label(double y, double threshold) noexcept { return y >= threshold ? 1.0 : 0.0; }

// The result's shape follows the output layer: a class index for softmax, a plain 0 or 1 for one
// sigmoid output, and an array of independent labels for several. Sigmoid outputs {0.7, 0.2, 0.5}
// at threshold 0.5 give [1, 0, 1]. Softmax is tested first, so a softmax layer of width 1 gives
// index 0.
Value decision(NnActivation output, const double* y, std::size_t n, double threshold) {
    if (output == NnActivation::softmax) return Value::number(static_cast<double>(nn_arg_max(y, n)));
    if (n == 1) return Value::number(label(y[0], threshold));
    GCArray* labels = GC::allocate<GCArray>();
    labels->elements.reserve(n);
    for (std::size_t o = 0; o < n; ++o) labels->elements.push_back(Value::number(label(y[o], threshold)));
    return Value::object(labels);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_inference_builtin_entries() noexcept { return kEntries; }

// Shared body of nn_forward and nn_predict; name is the builtin's own name, passed on to the
// checks. One flat input gives one output vector, a batch gives an array with one vector per row,
// and an empty array gives an empty array.
Value nn_forward_builtin(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 2, 2, line);
    const NnModel layers = nn_parse_model(name, args[0], line);
    bool single = false;
    const std::vector<std::vector<double>> rows = nn_parse_inputs(name, args[1], layers.front().inputs, single, true, line);
    const std::size_t width = layers.back().outputs();
    NnForwardScratch scratch(layers);
    if (single) return nn_vector_value(scratch.run(layers, rows[0].data()), width);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(rows.size());
    // Each result is turned into a script value before the next run overwrites the scratch
    // buffers.
    for (const std::vector<double>& row : rows) out->elements.push_back(nn_vector_value(scratch.run(layers, row.data()), width));
    return Value::object(out);
}

Value b_nn_forward(const char* self, const Value* args, int argc, int line) { return nn_forward_builtin(self, args, argc, line); }

Value b_nn_predict(const char* self, const Value* args, int argc, int line) { return nn_forward_builtin(self, args, argc, line); }

Value b_nn_classify(const char* self, const Value* args, int argc, int line) {
    const NnModel layers = nn_parse_model(self, args[0], line);
    const NnActivation output = layers.back().activation;
    // Tested before the inputs are parsed, so an unsuitable model fails whatever the inputs hold.
    if (output != NnActivation::sigmoid && output != NnActivation::softmax)
        nn_fail(self, "output activation must be sigmoid or softmax", line);
    double threshold = 0.5;
    if (argc == 3) {
        // The range test below is negated so that NaN, which fails both comparisons, is rejected
        // too.
        threshold = need_num(self, args[2], 2, line);
        // Checked even for softmax, which does not use it.
        if (!(threshold >= 0.0 && threshold <= 1.0)) nn_fail(self, "threshold must be between 0 and 1", line);
    }
    bool single = false;
    const std::vector<std::vector<double>> rows = nn_parse_inputs(self, args[1], layers.front().inputs, single, true, line);
    const std::size_t width = layers.back().outputs();
    NnForwardScratch scratch(layers);
    // A flat input has exactly one row and returns its decision bare, not wrapped in an array.
    if (single) return decision(output, scratch.run(layers, rows[0].data()), width, threshold);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(rows.size());
    for (const std::vector<double>& row : rows)
        out->elements.push_back(decision(output, scratch.run(layers, row.data()), width, threshold));
    return Value::object(out);
}

}  // namespace ZevoStd
