#pragma once
// Readers for the arguments and options of the tensor builtins: shapes,
// dtype names, option dictionaries and device requests. Every error is
// "<name>(): ..." at line, name being the calling builtin's script name.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// A shape argument: an array of at most 8 whole numbers from 1 to the
// element limit, whose product is within the limit. [] is a scalar.
std::vector<uint64_t> ag_parse_shape(const char* name, const Value& v, int line);

// "float64"/"f64", "float32"/"f32", "float16"/"f16"/"half", "bfloat16"/"bf16".
TensorDType ag_parse_dtype(const char* name, std::string_view text, int line);
// The dtype option, or fallback without a dictionary or a "dtype" key.
TensorDType ag_option_dtype(const char* name, const GCDict* options, TensorDType fallback, int line);

// Whether key is present, whatever its value.
bool ag_has_option(const GCDict* options, const char* key);
// Refuses the first key not in allowed: "<name>(): unknown option '<key>'".
void ag_validate_options(const char* name, const GCDict* options, std::initializer_list<std::string_view> allowed,
                         int line);

// The device index of "cuda:<digits>": digits only, read as an unsigned
// 32-bit decimal that saturates at 4294967295, then taken as signed (so the
// saturated value reads as -1). Nothing for empty text or another character.
std::optional<int32_t> ag_parse_cuda_device_index(std::string_view digits);

// true for a CUDA device ("cuda", "cuda:<n>"), false for "cpu". Starts the
// CUDA driver for a CUDA request; its failure is the script error.
bool ag_parse_device_request(const char* name, std::string_view text, int line);
// The device option: false without a dictionary or a "device" key.
bool ag_device_option_cuda(const char* name, const GCDict* options, int line);

}  // namespace ZevoStd
