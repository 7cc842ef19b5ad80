/*
 * Turns stored tensor elements of four types into doubles and ties a tensor's life to the
 * collector and the memory counter. An element read first checks that the host copy is current,
 * then decodes the bytes by dtype. Marking follows parents, and destruction returns the charged
 * bytes.
 */
#include "stdlib/tensor/tensor_object.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "stdlib/tensor/tensor_memory.h"

namespace {

// Indexed by the numeric value of TensorDType, so the rows must keep the enum's order.
constexpr TensorDTypeInfo kDTypes[] = {
    {"float64", 8, 1.7976931348623157e308},
    {"float32", 4, 3.4028234663852886e38},
    {"float16", 2, 65504.0},
    {"bfloat16", 2, 3.3895313892515355e38},
};
constexpr TensorDTypeInfo kUnknownDType = {"unknown", 0, 0.0};

template <class T>
T load_element(const std::vector<uint8_t>& bytes, uint64_t i) {
    T v;
    // memcpy avoids alignment and aliasing trouble in the byte buffer; i is not range-checked.
    std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof(T));
    return v;
}

}  // namespace

const TensorDTypeInfo& tensor_dtype_info(TensorDType dtype) noexcept {
    auto code = static_cast<uint8_t>(dtype);
    return code < 4 ? kDTypes[code] : kUnknownDType;
}

float tensor_half_to_float(uint16_t half) noexcept {
    uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    uint32_t bits;
    if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // Rebiases the exponent by 127 - 15 = 112: 0x3C00 has exponent 15, which becomes 127,
        // giving 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal half: normalise into a float32 normal number.
        uint32_t e = 113;
        // Each shift costs one exponent step: 0x0001 shifts ten times, e falls to 103, and the
        // result is 2^-24.
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3ffu) << 13);
    }
    return std::bit_cast<float>(bits);
}

float tensor_bfloat16_to_float(uint16_t pattern) noexcept {
    return std::bit_cast<float>(static_cast<uint32_t>(pattern) << 16);
}

double TensorBuffer::operator[](uint64_t i) const {
    if (!host_valid) throw std::logic_error("CUDA tensor host data is stale; use an explicit host observation or to(cpu)");
    switch (dtype) {
    case TensorDType::float64: return load_element<double>(bytes, i);
    case TensorDType::float32: return load_element<float>(bytes, i);
    case TensorDType::float16: return tensor_half_to_float(load_element<uint16_t>(bytes, i));
    case TensorDType::bfloat16: return tensor_bfloat16_to_float(load_element<uint16_t>(bytes, i));
    }
    return 0.0;
}

GCTensor::~GCTensor() {
    if (charged_bytes != 0) tensor_external_bytes_storage().fetch_sub(charged_bytes);
}

void GCTensor::mark() {
    // An explicit work list keeps long parent chains from overflowing the call stack.
    std::vector<GCTensor*> work;
    work.reserve(parents.size());
    for (GCTensor* p : parents)
        if (p) work.push_back(p);
    while (!work.empty()) {
        GCTensor* t = work.back();
        work.pop_back();
        if (!t || t->marked) continue;
        t->marked = 1;
        for (GCTensor* p : t->parents)
            if (p) work.push_back(p);
    }
}
