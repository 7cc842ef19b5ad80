#pragma once
// ONNX weight files: the model this engine writes for a state dictionary
// (one Identity node per tensor, so that standard tools load it, and every
// tensor as a raw little-endian initializer), and the reading of raw
// initializers back out of any ONNX model. Writer errors are JitThrow
// "autograd_save_onnx_weights(): ...", reader errors
// "autograd_load_onnx_weights(): ...", both at line.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

namespace ZevoStd {

inline constexpr uint64_t kOnnxMaxTensors = 100000;
inline constexpr uint64_t kOnnxFileLimit = 4294967296ull;  // 4 GiB, inclusive

// One initializer as read from a file. raw_data points into the file's
// bytes, which the caller keeps alive while the record is used.
struct OnnxWeightRecord {
    std::string name;
    TensorDType dtype = TensorDType::float64;
    std::vector<uint64_t> dims;  // file order
    const uint8_t* raw_data = nullptr;
    uint64_t raw_size = 0;
    uint64_t element_count = 0;  // 1 for no dims
};

// The TensorProto data_type of a dtype (DOUBLE, FLOAT, FLOAT16, BFLOAT16).
int32_t onnx_data_type(TensorDType dtype) noexcept;

// The dictionary's tensors checked and ascending by the bytes of their
// names; device tensors get a current host copy first.
std::vector<std::pair<std::string, GCTensor*>> onnx_collect_state(const Value& state_dict, int32_t line);

// The serialised ModelProto as pieces in file order: the encoded fields,
// and between them each tensor's raw bytes where they lie (never copied),
// so a save streams them straight to the file. The tensors must not change
// while the pieces are in use.
struct OnnxModelPieces {
    struct Piece {
        std::vector<uint8_t> owned;
        const uint8_t* external = nullptr;  // used when not null
        uint64_t size = 0;
        const uint8_t* data() const noexcept { return external ? external : owned.data(); }
    };
    std::vector<Piece> pieces;
    uint64_t size = 0;
};
OnnxModelPieces onnx_build_model_pieces(const Value& state_dict, int32_t line);

// The complete serialised ModelProto for the dictionary in one buffer.
std::vector<uint8_t> onnx_build_model(const Value& state_dict, int32_t line);

// The initializers of a whole model, of one GraphProto payload and of one
// TensorProto payload, in file order.
std::vector<OnnxWeightRecord> onnx_parse_model(const uint8_t* data, uint64_t size, int32_t line);
std::vector<OnnxWeightRecord> onnx_parse_graph(const uint8_t* data, uint64_t size, int32_t line);
OnnxWeightRecord onnx_parse_tensor(const uint8_t* data, uint64_t size, int32_t line);

}  // namespace ZevoStd
