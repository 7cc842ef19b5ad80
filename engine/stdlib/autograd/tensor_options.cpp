/*
 * Turns script values into checked shapes, dtypes and device choices for the tensor builtins. The
 * option readers look a key up in the dictionary, fall back to a default when it is absent, check
 * that the value is a string, and pass the text to the matching parser. Failures leave through
 * ag_fail, which throws, so code after a check can rely on it. Only a CUDA request reaches the
 * driver: the driver is required first, then its selected device is read under its mutex.
 */
#include "stdlib/autograd/tensor_options.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_driver.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

std::vector<uint64_t> ag_parse_shape(const char* name, const Value& v, int line) {
    const GCArray* array = need_arr(name, v, 0, line);
    if (array->elements.size() > 8) ag_fail(name, "(): tensor rank exceeds 8", line);
    const uint64_t limit = ag_max_elements();
    std::vector<uint64_t> shape;
    shape.reserve(array->elements.size());
    for (const Value& entry : array->elements) {
        if (!entry.is_num() || !std::isfinite(entry.as_num())) {
            ag_fail(name, "(): shape values must be positive integers", line);
        }
        const double d = entry.as_num();
        // Tested on the double before the cast below, because converting a negative or too large
        // double to uint64_t is undefined. 2.5 fails since its floor is 2, and 0 fails the first
        // test.
        if (d < 1 || d != std::floor(d) || d > static_cast<double>(limit)) {
            ag_fail(name, "(): shape values must be positive integers no larger than " + std::to_string(limit), line);
        }
        shape.push_back(static_cast<uint64_t>(d));  // whole, 1..limit
    }
    // Called for its check alone, the count is dropped. Each dimension can pass the loop while the
    // product is too large, as with two dimensions that both equal the limit.
    ag_numel(name, shape, line);
    return shape;
}

TensorDType ag_parse_dtype(const char* name, std::string_view text, int line) {
    if (text == "float64" || text == "f64") return TensorDType::float64;
    if (text == "float32" || text == "f32") return TensorDType::float32;
    if (text == "float16" || text == "f16" || text == "half") return TensorDType::float16;
    if (text == "bfloat16" || text == "bf16") return TensorDType::bfloat16;
    ag_fail(name, "(): dtype must be float64, float32, float16, or bfloat16", line);
}

TensorDType ag_option_dtype(const char* name, const GCDict* options, TensorDType fallback, int line) {
    if (!options) return fallback;
    const Value* v = nn_dict_get(options, "dtype");
    if (!v) return fallback;
    if (!v->is_str()) ag_fail(name, "(): option dtype must be a string", line);
    return ag_parse_dtype(name, v->as_string()->str, line);
}

bool ag_has_option(const GCDict* options, const char* key) { return options && nn_dict_get(options, key); }

void ag_validate_options(const char* name, const GCDict* options, std::initializer_list<std::string_view> allowed,
                         int line) {
    if (!options) return;
    for (const auto& entry : options->entries) {
        bool known = false;
        for (std::string_view key : allowed) known = known || key == entry.first;
        if (!known) ag_fail(name, "(): unknown option '" + entry.first + "'", line);
    }
}

std::optional<int32_t> ag_parse_cuda_device_index(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    // 64 bits wide so the step cannot overflow: value is below 4294967295 before it is multiplied
    // by 10. After saturation the loop still runs on, so a late non-digit is refused too.
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Saturate rather than wrap: "cuda:4294967296" must not become 0.
        if (value < UINT32_MAX) value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
    }
    // Indexes above 2147483647 turn negative here, for example 2147483648 becomes -2147483648.
    // ag_parse_device_request refuses negative results.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool ag_parse_device_request(const char* name, std::string_view text, int line) {
    if (text == "cpu") return false;
    constexpr std::string_view kPrefix = "cuda:";
    // substr shortens its count for short text, so "cud" is compared and refused without an
    // exception. A bare "cuda:" passes here and fails later, as its digits are empty.
    if (text != "cuda" && text.substr(0, kPrefix.size()) != kPrefix) {
        ag_fail(name, "(): device must be cpu, cuda, or cuda:<index>", line);
    }
    // Comes before the index is parsed, so a driver failure is reported ahead of a malformed
    // index.
    ag_cuda_require_driver(name, line);
    if (text == "cuda") return true;
    const std::optional<int32_t> index = ag_parse_cuda_device_index(text.substr(kPrefix.size()));
    if (!index) ag_fail(name, "(): invalid CUDA device index", line);
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    int32_t selected;
    {
        // Held just for the copy, so the comparison and the error message run after the mutex is
        // released.
        std::lock_guard lock(driver.mutex());
        selected = driver.selected_device_locked();
    }
    if (*index < 0 || *index != selected) {
        ag_fail(name,
             "(): requested CUDA device is not the process-selected device; set ZEVO_CUDA_DEVICE before launch", line);
    }
    return true;
}

bool ag_device_option_cuda(const char* name, const GCDict* options, int line) {
    // false stands for both an absent option and an explicit "cpu"; a caller that must tell them
    // apart needs ag_has_option.
    if (!options) return false;
    const Value* v = nn_dict_get(options, "device");
    if (!v) return false;
    if (!v->is_str()) ag_fail(name, "(): option device must be a string", line);
    return ag_parse_device_request(name, v->as_string()->str, line);
}

}  // namespace ZevoStd
