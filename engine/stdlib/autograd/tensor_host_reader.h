#pragma once
// Element readers over a tensor's host buffer for loops that read many
// elements: a float64 buffer is read straight from its bytes, any other
// buffer (or a stale one, whose first read throws the stale-host logic
// error) through TensorBuffer::operator[]. A loop written against a reader
// type is instantiated once per kind instead of switching per element.

#include <cstdint>
#include <cstring>

#include "stdlib/autograd/tensor_object.h"

namespace ZevoStd {

struct AgFloat64Reader {
    const uint8_t* bytes;
    double operator()(uint64_t i) const noexcept {
        double v;
        std::memcpy(&v, bytes + i * sizeof(double), sizeof(double));
        return v;
    }
};

struct AgBufferReader {
    const TensorBuffer* buffer;
    double operator()(uint64_t i) const { return (*buffer)[i]; }
};

// Reads plain doubles: for callers that hold their values unpacked.
struct AgArrayReader {
    const double* values;
    double operator()(uint64_t i) const noexcept { return values[i]; }
};

inline bool ag_reads_float64(const TensorBuffer& b) noexcept {
    return b.host_valid && b.dtype == TensorDType::float64;
}

}  // namespace ZevoStd
