/*
 * Converts networks between the dictionary that scripts hold and the flat NnLayer records. On the
 * way in, nn_parse_model checks the outer keys and hands the layers in order to parse_layer,
 * carrying along the previous layer's output count and a running parameter total. A model that
 * comes back has 1 to 64 layers, adjacent widths that agree, one bias per weight row, and softmax
 * at most on the last layer. On the way out, nn_model_value writes the same shape again, with
 * activation names in their normalized spelling.
 */
#include "stdlib/nn/mlp_model.h"

#include <algorithm>
#include <string>
#include <utility>

#include "vm/gc.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/number_arrays.h"
#include "stdlib/nn/option_readers.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Written by nn_model_value and compared exactly by nn_parse_model, so changing it makes
// dictionaries saved with the old text unreadable. The summary in model_builtins.cpp spells the
// same text out separately.
constexpr const char* kFormat = "zevo.nn.mlp.v1";

// The type test must come first, as as_string is meant for strings only. v must not be null; the
// callers test that beforehand.
bool string_equals(const Value* v, std::string_view text) { return v->is_str() && v->as_string()->str == text; }

std::string layer_label(std::size_t j, const char* what) { return "layer " + std::to_string(j) + " " + what; }

// Checks and copies layer j. total is shared by the calls for one model and grows by this layer's
// parameters; previous_outputs is ignored for layer 0. The order of the checks decides which
// message a model with several faults gets.
NnLayer parse_layer(const char* name, const Value& lv, std::size_t j, bool output_layer, std::size_t previous_outputs,
                    std::uint64_t& total, int line) {
    if (!lv.is_dict()) nn_fail(name, "model.layers[" + std::to_string(j) + "] must be a dict", line);
    const GCDict* d = lv.as_dict();
    const Value* weights = nn_dict_get(d, "weights");
    // Ruling out an empty matrix here is what allows rows[0] to be read below.
    if (!weights || !weights->is_arr() || weights->as_array()->elements.empty())
        nn_fail(name, layer_label(j, "weights must be a non-empty matrix"), line);
    const Value* bias = nn_dict_get(d, "bias");
    if (!bias || !bias->is_arr()) nn_fail(name, layer_label(j, "bias must be an array"), line);
    const Value* activation = nn_dict_get(d, "activation");
    if (!activation || !activation->is_str()) nn_fail(name, layer_label(j, "activation must be a string"), line);

    const ArrayElements& rows = weights->as_array()->elements;
    NnLayer layer;
    // Returns a callable that holds j and k by value, so it stays valid after row_label returns.
    // For layer 2, row 0 it yields "layer 2 weights[0]".
    auto row_label = [j](std::size_t k) {
        return [j, k] { return "layer " + std::to_string(j) + " weights[" + std::to_string(k) + "]"; };
    };
    // The first row may have any length (expected 0) and thereby fixes the layer's input count;
    // the later rows must match it.
    nn_read_numbers(name, rows[0], row_label(0), 0, layer.weights, line);
    layer.inputs = layer.weights.size();
    // Has to precede the loop over the other rows: an input count of 0 passed on as the expected
    // length would mean "any length" and let ragged rows in.
    if (layer.inputs == 0) nn_fail(name, "layer weights cannot have empty rows", line);
    // A layer that passes holds at most the parameter limit; a bigger
    // reservation would only serve a model that is refused anyway.
    layer.weights.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(rows.size()) * layer.inputs,
                                                  kNnMaxParameters));
    // Each call appends to the same vector, which produces the flat row-after-row layout that
    // NnLayer::row relies on.
    for (std::size_t k = 1; k < rows.size(); ++k) nn_read_numbers(name, rows[k], row_label(k), layer.inputs, layer.weights, line);
    const std::size_t outputs = rows.size();
    if (j > 0 && layer.inputs != previous_outputs)
        nn_fail(name,
                "layer " + std::to_string(j) + " expects " + std::to_string(layer.inputs) +
                    " inputs but the previous layer outputs " + std::to_string(previous_outputs),
                line);
    layer.bias.reserve(outputs);
    // NnLayer::outputs() is the bias length, so demanding exactly one bias per weight row keeps it
    // equal to the number of rows. outputs is at least 1 here, so it cannot be mistaken for "any
    // length".
    nn_read_numbers(name, *bias, [j] { return layer_label(j, "bias"); }, outputs, layer.bias, line);
    // The + 1 counts the bias: 2 inputs and 3 outputs add 9. The limit applies to the sum over the
    // layers so far, not to one layer.
    total += (static_cast<std::uint64_t>(layer.inputs) + 1) * outputs;
    if (total > kNnMaxParameters) nn_fail(name, "model exceeds the 5000000 parameter safety limit", line);
    layer.activation = nn_activation_name(name, activation->as_string()->str, output_layer, line);
    if (output_layer && layer.activation == NnActivation::softmax && outputs < 2)
        nn_fail(name, "softmax output requires at least 2 units", line);
    return layer;
}

}  // namespace

std::string_view nn_activation_text(NnActivation a) noexcept {
    switch (a) {
        case NnActivation::linear:
            return "linear";
        case NnActivation::relu:
            return "relu";
        case NnActivation::tanh:
            return "tanh";
        case NnActivation::sigmoid:
            return "sigmoid";
        case NnActivation::softmax:
            return "softmax";
    }
    return "linear";
}

// A network of sizes 2, 3, 1 counts (2 + 1) * 3 + (3 + 1) * 1 = 13.
std::uint64_t nn_parameter_count(const NnModel& layers) noexcept {
    std::uint64_t total = 0;
    for (const NnLayer& l : layers) total += (static_cast<std::uint64_t>(l.inputs) + 1) * l.outputs();
    return total;
}

NnActivation nn_activation_name(const char* name, const std::string& activation, bool output_layer, int line) {
    const std::string lower = nn_ascii_lower(activation);
    if (lower == "linear" || lower == "none" || lower == "identity") return NnActivation::linear;
    if (lower == "relu") return NnActivation::relu;
    if (lower == "tanh") return NnActivation::tanh;
    if (lower == "sigmoid") return NnActivation::sigmoid;
    if (lower == "softmax") {
        if (!output_layer) nn_fail(name, "softmax is supported only on the output layer", line);
        return NnActivation::softmax;
    }
    nn_fail(name, "unsupported activation '" + activation + "' (use linear, relu, tanh, sigmoid, or softmax)", line);
}

std::vector<double> nn_parse_vector(const char* name, const Value& v, const std::string& label, std::size_t expected,
                                    int line) {
    std::vector<double> out;
    // The type test guards only the reservation; a value that is not an array still goes to
    // nn_read_numbers.
    if (v.is_arr()) out.reserve(v.as_array()->elements.size());
    nn_read_numbers(name, v, [&label] { return label; }, expected, out, line);
    return out;
}

NnModel nn_parse_model(const char* name, const Value& model, int line) {
    if (!model.is_dict()) nn_fail(name, "model must be a dict", line);
    const GCDict* d = model.as_dict();
    // A dictionary without "format" or "kind" is accepted; only a key that is present with another
    // value, or with a non-string, fails.
    if (const Value* f = nn_dict_get(d, "format"); f && !string_equals(f, kFormat))
        nn_fail(name, "unsupported model format", line);
    if (const Value* k = nn_dict_get(d, "kind"); k && !string_equals(k, "mlp"))
        nn_fail(name, "model kind must be 'mlp'", line);
    const Value* layers = nn_dict_get(d, "layers");
    if (!layers || !layers->is_arr()) nn_fail(name, "model.layers must be an array", line);
    const ArrayElements& items = layers->as_array()->elements;
    if (items.empty() || items.size() > kNnMaxLayers) nn_fail(name, "model must contain 1..64 layers", line);

    NnModel out;
    out.reserve(items.size());
    std::uint64_t total = 0;
    for (std::size_t j = 0; j < items.size(); ++j) {
        // Read from the layer parsed last, before the new one is appended; layer 0 has no
        // predecessor, and its 0 is never compared.
        const std::size_t previous = j == 0 ? 0 : out.back().outputs();
        // j + 1 == items.size() marks the output layer, the one place where parse_layer allows
        // softmax.
        out.push_back(parse_layer(name, items[j], j, j + 1 == items.size(), previous, total, line));
    }
    return out;
}

Value nn_vector_value(const double* values, std::size_t count) {
    GCArray* arr = GC::allocate<GCArray>();
    arr->elements.reserve(count);
    for (std::size_t i = 0; i < count; ++i) arr->elements.push_back(Value::number(values[i]));
    return Value::object(arr);
}

// Allocation never collects, so the partly built dictionary needs no root.
Value nn_model_value(const NnModel& layers) {
    GCArray* list = GC::allocate<GCArray>();
    list->elements.reserve(layers.size());
    for (const NnLayer& l : layers) {
        GCArray* rows = GC::allocate<GCArray>();
        rows->elements.reserve(l.outputs());
        // Splits the flat weights into one array per output: with 2 inputs, {1, 2, 3, 4, 5, 6}
        // becomes [[1, 2], [3, 4], [5, 6]].
        for (std::size_t o = 0; o < l.outputs(); ++o) rows->elements.push_back(nn_vector_value(l.row(o), l.inputs));
        GCDict* layer = GC::allocate<GCDict>();
        layer->entries.emplace("weights", Value::object(rows));
        layer->entries.emplace("bias", nn_vector_value(l.bias));
        layer->entries.emplace("activation", Value::string(std::string(nn_activation_text(l.activation))));
        list->elements.push_back(Value::object(layer));
    }
    GCDict* model = GC::allocate<GCDict>();
    model->entries.emplace("format", Value::string(kFormat));
    model->entries.emplace("kind", Value::string("mlp"));
    model->entries.emplace("layers", Value::object(list));
    return Value::object(model);
}

}  // namespace ZevoStd
