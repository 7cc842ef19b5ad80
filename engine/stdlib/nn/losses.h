#pragma once
// The losses shared by training and evaluation: resolving a loss name
// against the output layer, reading and checking target rows, and the loss
// of one example and of a whole data set. Plain vectors only; nothing here
// touches the collector.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/nn/mlp_model.h"
#include "vm/value.h"

namespace ZevoStd {

enum class NnLoss : std::uint8_t { mse, binary_cross_entropy, categorical_cross_entropy };

// "mse", "binary_cross_entropy" or "categorical_cross_entropy".
std::string_view nn_loss_text(NnLoss loss) noexcept;

// Lower-cases the request; "" and "auto" follow the output activation,
// aliases map to their canonical loss, anything else fails.
NnLoss nn_loss_name(const char* name, const std::string& requested, NnActivation output, std::uint64_t output_size,
                    int line);

// Cross-entropies need their own output (sigmoid, softmax); a softmax
// output needs 2 units whatever the loss.
void nn_validate_loss_activation(const char* name, NnLoss loss, NnActivation output, std::uint64_t output_size,
                                 int line);

// One target row of output_size values per example: a matrix of rows, one
// row for a single flat input, or one value per example (the value itself
// for one output, else a class index made one-hot).
std::vector<std::vector<double>> nn_parse_targets(const char* name, const Value& targets, std::uint64_t count,
                                                  std::uint64_t output_size, bool single, int line);

// Binary targets lie in [0, 1]; categorical rows are probabilities summing
// to 1 within 1e-6.
void nn_validate_targets(const char* name, const std::vector<std::vector<double>>& rows, NnLoss loss, int line);

// The loss of one prediction against its target row (both k long).
double nn_example_loss(NnLoss loss, const double* prediction, const double* target, std::size_t k) noexcept;

// The mean example loss over all rows in their given order.
double nn_mean_loss(const NnModel& layers, const std::vector<std::vector<double>>& inputs,
                    const std::vector<std::vector<double>>& targets, NnLoss loss);

}  // namespace ZevoStd
