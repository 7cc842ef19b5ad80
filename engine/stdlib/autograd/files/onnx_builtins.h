#pragma once
// autograd_save_onnx_weights and autograd_load_onnx_weights, and the commit
// of a complete model file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "vm/value.h"

namespace ZevoStd {

Value b_autograd_save_onnx_weights(const Value* args, int argc, int line);
Value b_autograd_load_onnx_weights(const Value* args, int argc, int line);

struct OnnxModelPieces;

// Stores the model's pieces, in order, as target through an exclusive
// temporary beside it and an atomic rename; a failure leaves the target as
// it was and no temporary.
void onnx_atomic_write(const std::filesystem::path& target, const OnnxModelPieces& model, int32_t line);

}  // namespace ZevoStd
