#pragma once
// Dense networks in their two forms: the model dictionary scripts hold, save
// and edit ({"format": "zevo.nn.mlp.v1", "kind": "mlp", "layers": [...]}),
// and the vector of NnLayer records the native code runs. Every builtin
// converts the dictionary afresh with nn_parse_model, which checks it in one
// fixed order and throws "<builtin>(): ..." at the first fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vm/value.h"

namespace ZevoStd {

inline constexpr std::size_t kNnMaxLayers = 64;
inline constexpr std::uint64_t kNnMaxParameters = 5000000;

enum class NnActivation : std::uint8_t { linear, relu, tanh, sigmoid, softmax };

// The normalized name: "linear", "relu", "tanh", "sigmoid" or "softmax".
std::string_view nn_activation_text(NnActivation a) noexcept;

// One dense layer. The weights are stored flat, row after row: row o holds
// the weight from each input i to output o at weights[o * inputs + i], so a
// whole layer is one allocation and the forward loop walks memory in order.
struct NnLayer {
    std::vector<double> weights;  // outputs() rows of `inputs` values
    std::vector<double> bias;     // one per output
    std::size_t inputs = 0;
    NnActivation activation = NnActivation::linear;

    std::size_t outputs() const noexcept { return bias.size(); }
    const double* row(std::size_t o) const noexcept { return weights.data() + o * inputs; }
    double* row(std::size_t o) noexcept { return weights.data() + o * inputs; }
};

using NnModel = std::vector<NnLayer>;

// Sum over layers of (inputs + 1) * outputs.
std::uint64_t nn_parameter_count(const NnModel& layers) noexcept;

// Validates a model dictionary and copies it into records. Reads only
// "format", "kind" and "layers" and never changes the dictionary.
NnModel nn_parse_model(const char* name, const Value& model, int line);

// An array of finite numbers. expected 0 accepts any length, 0 included;
// the label names the value in messages ("layer 2 bias", "inputs[4]").
std::vector<double> nn_parse_vector(const char* name, const Value& v, const std::string& label,
                                    std::size_t expected, int line);

// Lower-cases an activation name and maps "none" and "identity" to linear.
// softmax is refused off the output layer; an unknown name is quoted as the
// caller gave it.
NnActivation nn_activation_name(const char* name, const std::string& activation, bool output_layer, int line);

// A new model dictionary with "format", "kind" and "layers" only.
Value nn_model_value(const NnModel& layers);
// A new array holding the values in order.
Value nn_vector_value(const double* values, std::size_t count);
inline Value nn_vector_value(const std::vector<double>& values) { return nn_vector_value(values.data(), values.size()); }

}  // namespace ZevoStd
