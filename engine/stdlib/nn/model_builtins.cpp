// The life cycle of a model dictionary outside training: nn_mlp builds a
// freshly initialized network, nn_summary describes one, nn_save and nn_load
// keep one in a JSON file.

#include <cmath>
#include <cstdint>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/host/text_file.h"
#include "stdlib/nn/mlp_model.h"
#include "stdlib/nn/nn_builtins.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/nn/seeded_random.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// b_nn_mlp is listed directly and checks its own argument count. The three named builtins ignore
// argc and index args straight away, so a change to what they read has to be matched by the counts
// given here.
constexpr BuiltinEntry kEntries[] = {
    {"nn_mlp", b_nn_mlp, "nn_mlp(layer_sizes, [options])",
     "Creates a dense multilayer perceptron model."},
    named<"nn_summary", b_nn_summary, 1, 1>("nn_summary(model)",
        "Returns the layers and parameter counts of a model."),
    named<"nn_save", b_nn_save, 2, 2>("nn_save(model, path)",
        "Writes a model to a JSON file."),
    named<"nn_load", b_nn_load, 1, 1>("nn_load(path)",
        "Reads a model from a JSON file."),
};

constexpr const char* kMlp = "nn_mlp";
// Bounds one layer only; the parameter limit is separate. Sizes [1000000, 10] pass this test but
// need 10000010 parameters and are refused later.
constexpr double kMaxLayerSize = 1000000;
// A double holds every integer up to this value exactly, so the seed stored in the model is the
// one that was used.
constexpr std::uint64_t kMaxSeed = 9007199254740991ull;  // 2^53 - 1

enum class Init : std::uint8_t { automatic, xavier, he, zeros };

std::vector<std::size_t> layer_sizes(const Value& v, int line) {
    const GCArray* arr = need_arr(kMlp, v, 0, line);
    const ArrayElements& items = arr->elements;
    // The list names the input width and then each layer's output width, so 65 sizes make the 64
    // layers that nn_parse_model accepts.
    if (items.size() < 2 || items.size() > kNnMaxLayers + 1)
        nn_fail(kMlp, "layer_sizes must contain 2..65 positive integers", line);
    std::vector<std::size_t> sizes;
    sizes.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!nn_is_finite_number(items[i])) nn_fail(kMlp, "layer_sizes[" + std::to_string(i) + "] must be a finite number", line);
        const double d = items[i].as_num();
        // Range and wholeness are settled before the conversion to an integer: 1 and 1000000 pass,
        // 0 and 2.5 fail.
        if (!(d >= 1 && d <= kMaxLayerSize) || std::floor(d) != d)
            nn_fail(kMlp, "layer sizes must be positive integers up to 1000000", line);
        sizes.push_back(static_cast<std::size_t>(trunc_to_i64(d)));
    }
    return sizes;
}

// Compares the text as it arrives, without the lower-casing that nn_activation_name applies.
Init init_scheme(const std::string& text, int line) {
    if (text == "auto") return Init::automatic;
    if (text == "xavier") return Init::xavier;
    if (text == "he") return Init::he;
    if (text == "zeros") return Init::zeros;
    nn_fail(kMlp, "option init must be auto, xavier, he, or zeros", line);
}

// Fills the weights row by row, input by input, from g. Each layer has its
// own normal object, so a spare left by the previous layer is dropped.
void initialize(NnLayer& layer, Init scheme, NnRandom& g) {
    // Leaves the weights untouched and so relies on the caller having filled them with 0.
    if (scheme == Init::zeros) return;
    const double in = static_cast<double>(layer.inputs);
    // outputs() is the bias length, so the caller must size the bias, and set inputs and
    // activation, before calling.
    const double out = static_cast<double>(layer.outputs());
    // "auto" is decided per layer: in one model a relu hidden layer can take the he branch while
    // its sigmoid output takes the xavier one.
    const bool he = scheme == Init::he || (scheme == Init::automatic && layer.activation == NnActivation::relu);
    if (he) {
        NnNormal normal;
        // With 8 inputs the deviation is sqrt(2 / 8) = 0.5; wider layers start with smaller
        // weights.
        const double sd = std::sqrt(2.0 / in);
        for (double& w : layer.weights) w = normal.draw(g, 0.0, sd);
    } else {
        // With 2 inputs and 4 outputs the bound is sqrt(6 / 6) = 1, so weights are drawn between
        // -1 and 1. Biases stay 0 under each scheme.
        const double a = std::sqrt(6.0 / (in + out));
        for (double& w : layer.weights) w = g.uniform(-a, a);
    }
}

// layers must not be empty, which nn_parse_model ensures. architecture has one entry more than
// activations, because it starts with the input width: sizes 2, 3, 1 give [2, 3, 1] and two
// activation names.
Value summary_value(const NnModel& layers) {
    GCArray* architecture = GC::allocate<GCArray>();
    architecture->elements.reserve(layers.size() + 1);
    architecture->elements.push_back(Value::number(static_cast<double>(layers.front().inputs)));
    GCArray* activations = GC::allocate<GCArray>();
    activations->elements.reserve(layers.size());
    for (const NnLayer& l : layers) {
        architecture->elements.push_back(Value::number(static_cast<double>(l.outputs())));
        activations->elements.push_back(Value::string(std::string(nn_activation_text(l.activation))));
    }
    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    // A fixed text, not copied from the model, so a model dictionary that lacks "format" or "kind"
    // still gets both in its summary.
    e.emplace("format", Value::string("zevo.nn.mlp.v1"));
    e.emplace("kind", Value::string("mlp"));
    e.emplace("input_size", Value::number(static_cast<double>(layers.front().inputs)));
    e.emplace("output_size", Value::number(static_cast<double>(layers.back().outputs())));
    e.emplace("layer_count", Value::number(static_cast<double>(layers.size())));
    e.emplace("parameters", Value::number(static_cast<double>(nn_parameter_count(layers))));
    e.emplace("architecture", Value::object(architecture));
    e.emplace("activations", Value::object(activations));
    return Value::object(d);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_model_builtin_entries() noexcept { return kEntries; }

// Reads and checks all arguments first, then initializes the layers from one generator, and only
// then builds the dictionary. The sequence of the option checks decides which error is reported
// when several options are wrong.
Value b_nn_mlp(const Value* args, int argc, int line) {
    need_args(kMlp, argc, 1, 2, line);
    const std::vector<std::size_t> sizes = layer_sizes(args[0], line);
    // An explicit nil counts as no options; the readers below then receive a null dictionary and
    // the defaults.
    const GCDict* options = argc == 2 && !args[1].is_nil() ? need_dict(kMlp, args[1], 1, line) : nullptr;
    const std::size_t last = sizes.back();

    const NnActivation hidden =
        nn_activation_name(kMlp, nn_option_string(kMlp, options, "activation", "relu", line), false, line);
    // The default follows the last size: [4, 8, 1] is binary with a sigmoid output, [4, 8, 3] is
    // multiclass with softmax.
    const std::string task = nn_option_string(kMlp, options, "task", last == 1 ? "binary" : "multiclass", line);
    const char* default_output = nullptr;
    if (task == "binary") {
        default_output = "sigmoid";
    } else if (task == "multiclass") {
        default_output = "softmax";
    } else if (task == "regression") {
        default_output = "linear";
    } else {
        nn_fail(kMlp, "option task must be binary, multiclass, or regression", line);
    }
    // An explicit output_activation overrides the one the task suggests, and true permits softmax
    // here, unlike for the hidden layers.
    const NnActivation output =
        nn_activation_name(kMlp, nn_option_string(kMlp, options, "output_activation", default_output, line), true, line);
    // Both checks are needed because task and activation can be set apart: a one-unit multiclass
    // model fails here even with sigmoid, and a one-unit binary model given softmax fails on the
    // next line.
    if (task == "multiclass" && last < 2) nn_fail(kMlp, "multiclass models require at least 2 output units", line);
    if (output == NnActivation::softmax && last < 2) nn_fail(kMlp, "softmax output requires at least 2 units", line);
    const Init scheme = init_scheme(nn_option_string(kMlp, options, "init", "auto", line), line);
    const std::uint64_t seed = nn_option_integer(kMlp, options, "seed", 42, 0, kMaxSeed, line);

    // The whole size is known up front, so an oversized request is refused
    // before anything is allocated or drawn.
    std::uint64_t total = 0;
    for (std::size_t l = 1; l < sizes.size(); ++l) {
        total += static_cast<std::uint64_t>(sizes[l]) * (sizes[l - 1] + 1);
        // Testing after each addition also rules out overflow, as a single term is at most about
        // 10^12.
        if (total > kNnMaxParameters) nn_fail(kMlp, "requested model exceeds the 5000000 parameter safety limit", line);
    }

    NnRandom g(seed);
    // One layer sits between each two neighbouring sizes: [2, 3, 1] gives a layer with 6 weights
    // and 3 biases, then one with 3 weights and 1 bias.
    NnModel layers(sizes.size() - 1);
    for (std::size_t l = 1; l < sizes.size(); ++l) {
        NnLayer& layer = layers[l - 1];
        layer.inputs = sizes[l - 1];
        layer.weights.assign(sizes[l] * sizes[l - 1], 0.0);
        layer.bias.assign(sizes[l], 0.0);
        layer.activation = l + 1 == sizes.size() ? output : hidden;
        // The layers share g and draw in order, so the same seed and options repeat the same
        // weights; reordering the draws would change what a seed produces.
        initialize(layer, scheme, g);
    }
    Value model = nn_model_value(layers);
    auto& e = model.as_dict()->entries;
    // "task" and "seed" are extra keys that nn_parse_model does not read, so they only record how
    // the model was made.
    e.emplace("task", Value::string(task));
    e.emplace("seed", Value::number(static_cast<double>(seed)));
    return model;
}

Value b_nn_summary(const char* self, const Value* args, int, int line) {
    return summary_value(nn_parse_model(self, args[0], line));
}

// The dictionary goes to the file exactly as the script passed it, extra
// keys and spellings included; the file is replaced through a temporary
// file, so a refused or failed save leaves the previous model whole.
Value b_nn_save(const char* self, const Value* args, int, int line) {
    // Called for its checks alone. It throws on a bad model before the writer is reached, and the
    // parsed copy is dropped.
    nn_parse_model(self, args[0], line);
    need_str_ref(self, args[1], 1, line);
    // The writer takes the path first, the reverse of nn_save's own order.
    const Value path_and_model[2] = {args[1], args[0]};
    return b_file_write_json("file_write_json", path_and_model, 2, line);
}

// Returns the parsed dictionary itself, not a rebuilt one.
Value b_nn_load(const char* self, const Value* args, int, int line) {
    const Value model = b_file_read_json("file_read_json", args, 1, line);
    // Readable JSON that is not a valid model throws here, so the script receives only a
    // dictionary that passed the checks.
    nn_parse_model(self, model, line);
    return model;
}

}  // namespace ZevoStd
