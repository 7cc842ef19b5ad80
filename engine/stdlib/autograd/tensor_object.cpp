/*
 * Implements a tensor's packed host bytes and its part in garbage collection. Values enter and
 * leave as doubles, while pack_element and unpack_element convert to and from the stored dtype,
 * with float64 copied whole where a full vector moves. host_valid guards the element accessors: a
 * stale buffer throws until assign, assign_packed or clear_and_release makes it valid again.
 * GCTensor's destructor settles the byte charge made through the memory accounting, and mark walks
 * the graph through parents.
 */
#include "stdlib/autograd/tensor_object.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "stdlib/autograd/tensor_memory.h"

namespace {

// Indexed by the numeric TensorDType code, so the rows must stay in the enum's order.
constexpr TensorDTypeInfo kDTypes[] = {
    {"float64", 8, 1.7976931348623157e308},
    {"float32", 4, 3.4028234663852886e38},
    {"float16", 2, 65504.0},
    {"bfloat16", 2, 3.3895313892515355e38},
};
constexpr TensorDTypeInfo kUnknownDType = {"unknown", 0, 0.0};

constexpr const char* kStaleRead = "CUDA tensor host data is stale; use an explicit host observation or to(cpu)";
constexpr const char* kStaleWrite = "CUDA tensor host data is stale; synchronize it before CPU mutation";

template <class T>
T load_element(const std::vector<uint8_t>& bytes, uint64_t i) {
    T v;
    // memcpy reads the element out of raw bytes without breaking the aliasing rules that a pointer
    // cast would.
    std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof(T));
    return v;
}

template <class T>
void store_element(std::vector<uint8_t>& bytes, uint64_t i, T v) {
    std::memcpy(bytes.data() + i * sizeof(T), &v, sizeof(T));
}

// Packs without the staleness test; the buffer is known to be valid.
void pack_element(TensorBuffer& b, uint64_t i, double value) {
    switch (b.dtype) {
    case TensorDType::float64: store_element<double>(b.bytes, i, value); break;
    case TensorDType::float32: store_element<float>(b.bytes, i, static_cast<float>(value)); break;
    case TensorDType::float16:
        store_element<uint16_t>(b.bytes, i, tensor_float_to_half(static_cast<float>(value)));
        break;
    case TensorDType::bfloat16:
        store_element<uint16_t>(b.bytes, i, tensor_float_to_bfloat16(static_cast<float>(value)));
        break;
    }
}

double unpack_element(const TensorBuffer& b, uint64_t i) {
    switch (b.dtype) {
    case TensorDType::float64: return load_element<double>(b.bytes, i);
    case TensorDType::float32: return load_element<float>(b.bytes, i);
    case TensorDType::float16: return tensor_half_to_float(load_element<uint16_t>(b.bytes, i));
    case TensorDType::bfloat16: return tensor_bfloat16_to_float(load_element<uint16_t>(b.bytes, i));
    }
    // Reached only for a dtype code outside the four above; such a dtype has element size 0, so no
    // bytes are touched.
    return 0.0;
}

}  // namespace

const TensorDTypeInfo& tensor_dtype_info(TensorDType dtype) noexcept {
    auto code = static_cast<uint8_t>(dtype);
    return code < 4 ? kDTypes[code] : kUnknownDType;
}

void TensorBuffer::assign(const std::vector<double>& values, TensorDType new_dtype) {
    dtype = new_dtype;
    count = values.size();
    host_valid = true;
    // Elements are stored in place, so the bytes must have their full size before packing starts.
    bytes.assign(count * tensor_dtype_size(dtype), 0);
    if (dtype == TensorDType::float64) {
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (count) std::memcpy(bytes.data(), values.data(), count * sizeof(double));
        return;
    }
    for (uint64_t i = 0; i < count; ++i) pack_element(*this, i, values[i]);
}

void TensorBuffer::assign_packed(const void* source, uint64_t new_count, TensorDType new_dtype) {
    const uint64_t size = tensor_dtype_size(new_dtype);
    // Tests by division, since the product itself could wrap to a small size and pass unnoticed.
    if (size != 0 && new_count > UINT64_MAX / size) throw std::length_error("packed tensor byte size overflow");
    const uint64_t n = new_count * size;
    if (n != 0 && !source) throw std::invalid_argument("packed tensor source is null");
    const auto* p = static_cast<const uint8_t*>(source);
    if (n == 0) {
        bytes.clear();
    } else {
        bytes.assign(p, p + n);
    }
    // The fields change only once the bytes are in place, so a failed allocation leaves the old
    // count, dtype and validity.
    count = new_count;
    dtype = new_dtype;
    host_valid = true;
}

void TensorBuffer::clear_and_release() noexcept {
    // Swapping with a temporary gives the capacity back; clear() would keep it allocated.
    std::vector<uint8_t>().swap(bytes);
    count = 0;
    host_valid = true;
}

void TensorBuffer::init_device_metadata(uint64_t new_count, TensorDType new_dtype) {
    if (!bytes.empty() || count != 0) throw std::logic_error("device metadata can only initialize an empty TensorBuffer");
    std::vector<uint8_t>().swap(bytes);
    count = new_count;
    dtype = new_dtype;
    // count is now set while bytes stays empty, so this flag is what stops the accessors from
    // indexing storage that does not exist.
    host_valid = false;
}

std::vector<double> TensorBuffer::to_vector() const {
    // Tested before staleness, so a stale buffer with no elements gives an empty vector instead of
    // throwing.
    if (count == 0) return {};
    if (!host_valid) throw std::logic_error(kStaleRead);
    std::vector<double> out(count);
    if (dtype == TensorDType::float64) {
        std::memcpy(out.data(), bytes.data(), count * sizeof(double));
    } else {
        for (uint64_t i = 0; i < count; ++i) out[i] = unpack_element(*this, i);
    }
    return out;
}

double TensorBuffer::operator[](uint64_t i) const {
    if (!host_valid) throw std::logic_error(kStaleRead);
    return unpack_element(*this, i);
}

void TensorBuffer::set(uint64_t i, double value) {
    if (!host_valid) throw std::logic_error(kStaleWrite);
    pack_element(*this, i, value);
}

GCTensor::~GCTensor() {
    // ag_release_bytes has already lowered charged_bytes for anything returned earlier, so only
    // the remaining charge is subtracted here and nothing is returned twice.
    if (charged_bytes != 0) tensor_external_bytes_storage().fetch_sub(charged_bytes);
}

void GCTensor::mark() {
    // The walk starts at the parents and does not set this tensor's own mark.
    std::vector<GCTensor*> work;
    work.reserve(parents.size());
    for (GCTensor* p : parents)
        if (p) work.push_back(p);
    while (!work.empty()) {
        GCTensor* t = work.back();
        work.pop_back();
        // An ancestor shared by two children can be queued twice; the mark set at its first visit
        // makes the second a no-op, so its parents are expanded once.
        if (!t || t->marked) continue;
        t->marked = 1;
        for (GCTensor* p : t->parents)
            if (p) work.push_back(p);
    }
}
