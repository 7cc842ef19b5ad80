// Reading model dictionaries: one faulty model per row, in the order the
// checks run (several rows carry two faults to pin which one wins), the
// parameter limit at its edge, names and the rebuilt dictionary.

#include "stdlib/nn/mlp_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using ZevoStd::NnActivation;
using ZevoStd::NnModel;

// Checks how nn_parse_model turns a model dictionary into flat layer records, and which message it
// throws when it refuses one. Small models start as JSON text that parse() turns into a Value;
// large ones are put together from heap objects by ones_layer() and model_of(). parse_error() runs
// the reader on either kind and hands back the message. The later tests look at the accepted
// records, send them through nn_model_value and read the result again, then try nn_parse_vector on
// its own.
class NnModelRead : public builtin_test::HeapTest {};

Value parse(const std::string& json) { return ZevoStd::JsonParser::parse_document(json, 1); }

// Gives an empty string when the model is accepted, so a row that wrongly parses fails its
// comparison. The line number 3 goes in with the call and must come back in the exception, which
// checks it for every refused model.
std::string parse_error(const Value& model) {
    try {
        ZevoStd::nn_parse_model("nn_forward", model, 3);
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.line, 3);
        return e.message;
    }
    return "";
}

// A layer of `outputs` rows of `inputs` ones, zero biases, built natively.
// Every row is the same array object, which keeps big layers cheap.
Value ones_layer(std::size_t inputs, std::size_t outputs, const char* activation) {
    GCArray* row = GC::allocate<GCArray>();
    row->elements.assign(inputs, Value::number(1));
    GCArray* rows = GC::allocate<GCArray>();
    // Sharing one row means a 4999 by 1000 layer holds 4999 numbers and 1000 references instead of
    // 4999000 numbers. A write through one row would change them all, so these layers must not be
    // edited in place.
    rows->elements.assign(outputs, Value::object(row));
    GCArray* bias = GC::allocate<GCArray>();
    bias->elements.assign(outputs, Value::number(0));
    GCDict* layer = GC::allocate<GCDict>();
    layer->entries["weights"] = Value::object(rows);
    layer->entries["bias"] = Value::object(bias);
    layer->entries["activation"] = Value(activation);
    return Value::object(layer);
}

Value model_of(std::vector<Value> layers) {
    GCArray* list = GC::allocate<GCArray>();
    list->elements.assign(layers.begin(), layers.end());
    GCDict* model = GC::allocate<GCDict>();
    model->entries["layers"] = Value::object(list);
    return Value::object(model);
}

// Takes 2 inputs and gives 1 output, so a layer placed after it must have rows of length 1 to fit.
constexpr const char* kLayer = R"({"weights": [[1, 2]], "bias": [0], "activation": "linear"})";

TEST_F(NnModelRead, FirstFaultInCheckOrderWins) {
    struct Case {
        std::string json;
        const char* message;
    };
    const std::string good = kLayer;
    // Within a layer the kinds of weights, bias and activation come first, then the rows and their
    // numbers, the fit to the previous layer, the bias length and numbers, and last the
    // activation's name and place. An unknown activation "x" therefore stays unreported while a
    // row or bias is wrong. The SoftMax row also has one unit and a second layer that does not
    // fit, yet its place is reported first. A missing format is accepted, but a null one is not.
    const Case cases[] = {
        {"[1]", "model must be a dict"},
        {R"({"format": null, "layers": 5})", "unsupported model format"},
        {R"({"format": "zevo.nn.mlp.v2", "kind": "x"})", "unsupported model format"},
        {R"({"kind": "MLP", "layers": 5})", "model kind must be 'mlp'"},
        {R"({"kind": "mlp"})", "model.layers must be an array"},
        {R"({"layers": {"0": 1}})", "model.layers must be an array"},
        {R"({"layers": []})", "model must contain 1..64 layers"},
        {R"({"layers": [)" + good + R"(, 7]})", "model.layers[1] must be a dict"},
        {R"({"layers": [{"bias": 5, "activation": 1}]})", "layer 0 weights must be a non-empty matrix"},
        {R"({"layers": [{"weights": [], "bias": [0], "activation": "relu"}]})",
         "layer 0 weights must be a non-empty matrix"},
        {R"({"layers": [{"weights": [[1]], "activation": 1}]})", "layer 0 bias must be an array"},
        {R"({"layers": [{"weights": [[1]], "bias": [0], "activation": null}]})", "layer 0 activation must be a string"},
        {R"({"layers": [{"weights": [5], "bias": [0], "activation": "x"}]})", "layer 0 weights[0] must be an array"},
        {R"({"layers": [{"weights": [[]], "bias": [0], "activation": "relu"}]})", "layer weights cannot have empty rows"},
        {R"({"layers": [{"weights": [[1, 2], [1, 2, 3]], "bias": [0, 0], "activation": "relu"}]})",
         "layer 0 weights[1] has 3 value(s), expected 2"},
        {R"({"layers": [{"weights": [[1, 2], [1, true]], "bias": [0], "activation": "x"}]})",
         "layer 0 weights[1][1] must be a finite number"},
        {R"({"layers": [)" + good + R"(, {"weights": [[1, 1]], "bias": [], "activation": "x"}]})",
         "layer 1 expects 2 inputs but the previous layer outputs 1"},
        {R"({"layers": [{"weights": [[1, 2]], "bias": [0, 0], "activation": "x"}]})",
         "layer 0 bias has 2 value(s), expected 1"},
        {R"({"layers": [{"weights": [[1], [2]], "bias": [0, "1"], "activation": "x"}]})",
         "layer 0 bias[1] must be a finite number"},
        {R"({"layers": [{"weights": [[1]], "bias": [0], "activation": "Swish"}]})",
         "unsupported activation 'Swish' (use linear, relu, tanh, sigmoid, or softmax)"},
        {R"({"layers": [{"weights": [[1]], "bias": [0], "activation": "SoftMax"}, )" + good + "]}",
         "softmax is supported only on the output layer"},
        {R"({"layers": [{"weights": [[1]], "bias": [0], "activation": "softmax"}]})",
         "softmax output requires at least 2 units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(parse_error(parse(c.json)), std::string("nn_forward(): ") + c.message);
    }
}

// Non-finite numbers cannot be written in JSON, so they are put in place.
TEST_F(NnModelRead, NonFiniteNumbersAreRefusedUnderTheirLabels) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double d : bad) {
        Value row_case = parse(R"({"layers": [{"weights": [[1, 2]], "bias": [0], "activation": "relu"}]})");
        GCDict* layer = row_case.as_dict()->entries["layers"].as_array()->elements[0].as_dict();
        layer->entries["weights"].as_array()->elements[0].as_array()->elements[1] = Value::number(d);
        EXPECT_EQ(parse_error(row_case), "nn_forward(): layer 0 weights[0][1] must be a finite number");
        // The weight has to be made finite again before the bias is spoiled: weights are checked
        // first, and their message would hide the one for the bias.
        layer->entries["weights"].as_array()->elements[0].as_array()->elements[1] = Value::number(2);
        layer->entries["bias"].as_array()->elements[0] = Value::number(d);
        EXPECT_EQ(parse_error(row_case), "nn_forward(): layer 0 bias[0] must be a finite number");
    }
}

TEST_F(NnModelRead, LayerCountAndParameterLimitsAtTheirEdges) {
    // Layers with one input and one output fit each other in any number, so the count is the one
    // fault here. Dropping a single layer makes the model valid.
    std::vector<Value> many(65, ones_layer(1, 1, "linear"));
    EXPECT_EQ(parse_error(model_of(many)), "nn_forward(): model must contain 1..64 layers");
    many.pop_back();
    EXPECT_EQ(ZevoStd::nn_parse_model("nn_forward", model_of(many), 1).size(), 64u);

    // (4999 + 1) x 1000 is exactly the limit; (35460 + 1) x 141 is one more.
    const NnModel at_limit = ZevoStd::nn_parse_model("nn_forward", model_of({ones_layer(4999, 1000, "relu")}), 1);
    EXPECT_EQ(ZevoStd::nn_parameter_count(at_limit), 5000000u);
    // Biases count as parameters: 35460 x 141 = 4999860 weights alone would pass, and the 141
    // biases bring the total to 5000001.
    EXPECT_EQ(parse_error(model_of({ones_layer(35460, 141, "relu")})),
              "nn_forward(): model exceeds the 5000000 parameter safety limit");
    // The total is cumulative, and the limit is checked before the
    // activation of the layer that passes it.
    EXPECT_EQ(parse_error(model_of({ones_layer(4999, 1000, "relu"), ones_layer(1000, 1, "swish")})),
              "nn_forward(): model exceeds the 5000000 parameter safety limit");
}

TEST_F(NnModelRead, RecordsHoldNormalizedNamesAndFlatRows) {
    const Value model = parse(R"({"layers": [
        {"weights": [[1, 2], [3, 4], [5, 6]], "bias": [0.5, 0, -1], "activation": "ReLU", "note": 1},
        {"weights": [[1, 0, 0]], "bias": [0], "activation": "NONE"},
        {"weights": [[1], [2]], "bias": [0, 0], "activation": "Identity"},
        {"weights": [[1, 2], [3, 4]], "bias": [0, 0], "activation": "SOFTMAX"}], "task": "anything"})");
    const NnModel layers = ZevoStd::nn_parse_model("nn_forward", model, 1);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].inputs, 2u);
    EXPECT_EQ(layers[0].outputs(), 3u);
    EXPECT_EQ(layers[0].weights, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // Rows lie one after another, so row(2) starts at index 2 * 2 = 4 and its second value is
    // weights[5].
    EXPECT_EQ(layers[0].row(2)[1], 6);
    EXPECT_EQ(layers[0].bias, (std::vector<double>{0.5, 0, -1}));
    // Names are matched without regard to case, and both "NONE" and "Identity" are read as linear.
    const NnActivation names[] = {NnActivation::relu, NnActivation::linear, NnActivation::linear,
                                  NnActivation::softmax};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(layers[j].activation, names[j]) << j;
    // Weights plus biases per layer: 3*2+3, 1*3+1, 2*1+2 and 2*2+2, 23 together.
    EXPECT_EQ(ZevoStd::nn_parameter_count(layers), 9u + 4u + 4u + 6u);

    // The rebuilt dictionary keeps only the model keys, with normalized
    // names, and reads back to the same records.
    const Value rebuilt = ZevoStd::nn_model_value(layers);
    const auto& e = rebuilt.as_dict()->entries;
    EXPECT_EQ(e.size(), 3u);
    EXPECT_EQ(e.at("format").as_str(), "zevo.nn.mlp.v1");
    EXPECT_EQ(e.at("kind").as_str(), "mlp");
    const auto& first = e.at("layers").as_array()->elements[0].as_dict()->entries;
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first.at("activation").as_str(), "relu");
    EXPECT_EQ(ZevoStd::json_stringify_value(first.at("weights")), "[[1,2],[3,4],[5,6]]");
    // The source dictionary had no format or kind, while the rebuilt one has both, so this also
    // shows that the reader accepts the values the writer puts there.
    const NnModel again = ZevoStd::nn_parse_model("nn_forward", rebuilt, 1);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(again[j].weights, layers[j].weights);
        EXPECT_EQ(again[j].bias, layers[j].bias);
        EXPECT_EQ(again[j].activation, layers[j].activation);
    }
}

TEST_F(NnModelRead, VectorReaderLengthsAndLabels) {
    EXPECT_EQ(ZevoStd::nn_parse_vector("nn_x", parse("[]"), "v", 0, 1).size(), 0u);
    EXPECT_EQ(ZevoStd::nn_parse_vector("nn_x", parse("[1, 2.5]"), "v", 2, 1), (std::vector<double>{1, 2.5}));
    // The builtin reports the fault under its own name, as the reader puts the name it is given in
    // front of the message.
    EXPECT_EQ(builtin_test::error_of("nn_summary", {parse(R"({"layers": 1})")}),
              "nn_summary(): model.layers must be an array");
    try {
        ZevoStd::nn_parse_vector("nn_x", parse("[1]"), "standardizer.mean", 3, 1);
        // Reached when nothing is thrown; without it a reader that accepted the short vector would
        // let the test pass.
        ADD_FAILURE();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "nn_x(): standardizer.mean has 1 value(s), expected 3");
    }
    try {
        // An expected length of 0 does not make the vector optional: nil is refused, whereas the
        // empty array above is accepted. The label is printed as passed in, index included.
        ZevoStd::nn_parse_vector("nn_x", Value::nil(), "inputs[4]", 0, 1);
        ADD_FAILURE();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "nn_x(): inputs[4] must be an array");
    }
}

}  // namespace
