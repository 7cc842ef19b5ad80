#pragma once
// Safetensors files as this engine writes them: an 8-byte little-endian
// header length, a compact JSON header padded with spaces to a multiple of
// 8, then every tensor's little-endian elements in name order. The name and
// path rules and the element encoder are shared with the ONNX weight files.
// Every failure is a JitThrow "<fn>(): ..." at line.

#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_packing.h"

static_assert(std::endian::native == std::endian::little, "elements are read and written in place");

namespace ZevoStd {

inline constexpr uint64_t kSafetensorsHeaderLimit = 16777216;       // 16 MiB
inline constexpr uint64_t kSafetensorsFileLimit = 69793218560ull;  // 65 GiB
inline constexpr uint64_t kSafetensorsMaxTensors = 100000;

// "F64", "F32", "F16", "BF16"; null for any other code.
const char* safetensors_dtype_name(TensorDType dtype) noexcept;

// 1..512 bytes of strict UTF-8 without NUL, and not "__metadata__".
void safetensors_validate_name(std::string_view fn, std::string_view name, int32_t line);
// 1..32768 bytes of strict UTF-8 without NUL; the string only, not the disk.
void safetensors_validate_path(std::string_view fn, std::string_view path, int32_t line);

// Writes the element of dtype that stands for value into out (2, 4 or 8
// bytes, little-endian). float16 and bfloat16 go through float32, each step
// rounding to nearest even; non-finite values and overflows are refused.
void safetensors_encode_value(unsigned char* out, TensorDType dtype, double value, std::string_view fn,
                              int32_t line);

// The stored element at p as a double, exactly (float16 subnormals
// normalised, signed zeros kept).
template <TensorDType D>
inline double safetensors_decode(const unsigned char* p) noexcept {
    if constexpr (D == TensorDType::float64) {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    } else if constexpr (D == TensorDType::float32) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return D == TensorDType::float16 ? tensor_half_to_float(v) : tensor_bfloat16_to_float(v);
    }
}

// Whether every element of a valid host buffer is finite.
bool safetensors_all_finite(const TensorBuffer& host) noexcept;

struct SafetensorsSaveRecord {
    std::string name;
    const GCTensor* tensor = nullptr;  // kept alive by the caller's state dictionary
    uint64_t data_begin = 0;
    uint64_t data_end = 0;
};

// The padded header for records already sorted by name with their byte
// ranges assigned.
std::string safetensors_build_header(const std::vector<SafetensorsSaveRecord>& records, int32_t line);

struct SafetensorsWriter {
    std::ostream& stream;
    uint64_t bytes_written = 0;  // length prefix and header included
    int32_t line = 0;
};

// Appends the tensor's elements through one 64 KiB buffer.
void safetensors_write_tensor(SafetensorsWriter& writer, const GCTensor& tensor, int32_t line);

}  // namespace ZevoStd
