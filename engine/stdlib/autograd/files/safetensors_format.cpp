/*
 * Checks and encodes tensors for the safetensors format, and supplies the name and finiteness
 * checks that the ONNX reader and writer share. A save builds its header from records whose byte
 * ranges are already set, and the tensor bytes are then written in bounded chunks. The running
 * total in the SafetensorsWriter carries over from tensor to tensor and enforces the file limit.
 * The dtype is resolved once per tensor by a switch, so the element loops are compiled separately
 * for each type.
 */
#include "stdlib/autograd/files/safetensors_format.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/tensor_packing.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

// A multiple of 8, 4 and 2, so a full chunk holds whole elements: 8192, 16384 or 32768 of them.
constexpr std::size_t kChunkBytes = 65536;

// The encoder for one element type; inlined into the writer's loop.
template <TensorDType D>
inline void encode(unsigned char* out, double value, std::string_view fn, int32_t line) {
    // This runs before any narrowing, so the infinity tests below can only mean that a finite
    // value was too large for its type.
    if (!std::isfinite(value)) ag_fail(fn, "(): tensor data must be finite", line);
    if constexpr (D == TensorDType::float64) {
        std::memcpy(out, &value, 8);
    } else {
        const float f = static_cast<float>(value);
        if constexpr (D == TensorDType::float32) {
            // A finite double such as 1e39 becomes infinity as a float and is refused here.
            if (std::isinf(f)) ag_fail(fn, "(): value overflows float32", line);
            std::memcpy(out, &f, 4);
        } else {
            uint16_t bits;
            if constexpr (D == TensorDType::float16) {
                // The value goes through float first. An exponent field of all ones (0x7C00) marks
                // infinity or NaN in a half, so a value such as 1e6, beyond the largest half
                // 65504, is an error and not a stored infinity.
                bits = tensor_float_to_half(f);
                if ((bits & 0x7C00u) == 0x7C00u) ag_fail(fn, "(): value overflows float16", line);
            } else {
                bits = tensor_float_to_bfloat16(f);
                // The same test with the eight exponent bits of bfloat16. It also catches a double
                // that already became infinite in the step to float.
                if ((bits & 0x7F80u) == 0x7F80u) ag_fail(fn, "(): value overflows bfloat16", line);
            }
            std::memcpy(out, &bits, 2);
        }
    }
}

// Decodes, checks and encodes each element again into buffer, one chunk at a time, so memory use
// stays at one chunk however large the tensor is. A bad element stops the save after earlier
// chunks may already have reached the stream.
template <TensorDType D>
void write_elements(SafetensorsWriter& w, const TensorBuffer& host, unsigned char* buffer) {
    constexpr std::size_t size = D == TensorDType::float64 ? 8 : D == TensorDType::float32 ? 4 : 2;
    constexpr uint64_t per_chunk = kChunkBytes / size;
    const uint64_t n = host.count;
    for (uint64_t first = 0; first < n; first += per_chunk) {
        if (!host.host_valid) {
            throw std::logic_error("CUDA tensor host data is stale; use an explicit host observation or to(cpu)");
        }
        // The last chunk may be short: 10000 float64 elements are written as 8192 and then 1808.
        const uint64_t count = n - first < per_chunk ? n - first : per_chunk;
        const uint8_t* in = host.bytes.data() + first * size;
        for (uint64_t i = 0; i < count; ++i) {
            encode<D>(buffer + i * size, safetensors_decode<D>(in + i * size), "autograd_save_safetensors", w.line);
        }
        const uint64_t bytes = count * size;
        // The first comparison keeps the subtraction in the second from wrapping. A file that ends
        // exactly at the limit is still accepted.
        if (w.bytes_written > kSafetensorsFileLimit || kSafetensorsFileLimit - w.bytes_written < bytes) {
            ag_fail("autograd_save_safetensors", "(): file exceeds the safety limit", w.line);
        }
        w.stream.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(bytes));
        if (!w.stream) ag_fail("autograd_save_safetensors", "(): failed while writing file", w.line);
        // The total grows only after the stream has accepted the chunk.
        w.bytes_written += bytes;
    }
}

// Stops at the first NaN or infinity. A buffer with no elements counts as finite.
template <TensorDType D>
bool finite_elements(const TensorBuffer& host) noexcept {
    constexpr std::size_t size = D == TensorDType::float64 ? 8 : D == TensorDType::float32 ? 4 : 2;
    const unsigned char* p = host.bytes.data();
    for (uint64_t i = 0; i < host.count; ++i)
        if (!std::isfinite(safetensors_decode<D>(p + i * size))) return false;
    return true;
}

// Produces the inside of a JSON string; the caller adds the quotes. Bytes from 0x80 up pass
// through unchanged, so UTF-8 names stay as they are.
void append_escaped(std::string& out, std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0x22: out += "\\\""; break;
        case 0x5C: out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
}

void check_header_size(const std::string& header, int32_t line) {
    if (header.size() > kSafetensorsHeaderLimit) {
        ag_fail("autograd_save_safetensors", "(): header exceeds the safety limit", line);
    }
}

}  // namespace

const char* safetensors_dtype_name(TensorDType dtype) noexcept {
    switch (dtype) {
    case TensorDType::float64: return "F64";
    case TensorDType::float32: return "F32";
    case TensorDType::float16: return "F16";
    case TensorDType::bfloat16: return "BF16";
    }
    // Reached only with a value outside the four enumerators; the header builder tests for this
    // null before appending.
    return nullptr;
}

bool safetensors_all_finite(const TensorBuffer& host) noexcept {
    switch (host.dtype) {
    case TensorDType::float64: return finite_elements<TensorDType::float64>(host);
    case TensorDType::float32: return finite_elements<TensorDType::float32>(host);
    case TensorDType::float16: return finite_elements<TensorDType::float16>(host);
    case TensorDType::bfloat16: return finite_elements<TensorDType::bfloat16>(host);
    }
    // An unknown dtype is reported as not finite, so callers refuse it.
    return false;
}

// The length is counted in bytes, not characters, so 512 is reached sooner with multi-byte text.
void safetensors_validate_name(std::string_view fn, std::string_view name, int32_t line) {
    if (name.empty() || name.size() > 512) ag_fail(fn, "(): tensor names must contain 1..512 UTF-8 bytes", line);
    // The safetensors header uses this key for its own metadata, so a tensor of that name would be
    // ambiguous.
    if (name == "__metadata__") ag_fail(fn, "(): '__metadata__' is a reserved tensor name", line);
    if (!checkpoint_strict_utf8(name)) ag_fail(fn, "(): tensor names must be valid UTF-8 without NUL bytes", line);
}

void safetensors_validate_path(std::string_view fn, std::string_view path, int32_t line) {
    if (path.empty() || path.size() > 32768) ag_fail(fn, "(): path must contain 1..32768 UTF-8 bytes", line);
    if (!checkpoint_strict_utf8(path)) ag_fail(fn, "(): path must be valid UTF-8 without NUL bytes", line);
}

void safetensors_encode_value(unsigned char* out, TensorDType dtype, double value, std::string_view fn,
                              int32_t line) {
    switch (dtype) {
    case TensorDType::float64: return encode<TensorDType::float64>(out, value, fn, line);
    case TensorDType::float32: return encode<TensorDType::float32>(out, value, fn, line);
    case TensorDType::float16: return encode<TensorDType::float16>(out, value, fn, line);
    case TensorDType::bfloat16: return encode<TensorDType::bfloat16>(out, value, fn, line);
    }
    // Past the switch the dtype is unknown, yet a non-finite value is still reported first, as in
    // the four typed cases.
    if (!std::isfinite(value)) ag_fail(fn, "(): tensor data must be finite", line);
    ag_fail(fn, "(): unsupported tensor dtype", line);
}

// Writes the records in the order given and takes data_begin and data_end as they stand, so the
// tensors must be written in that same order.
std::string safetensors_build_header(const std::vector<SafetensorsSaveRecord>& records, int32_t line) {
    std::string h = "{";
    for (std::size_t k = 0; k < records.size(); ++k) {
        const SafetensorsSaveRecord& r = records[k];
        if (k > 0) h += ',';
        h += '"';
        append_escaped(h, r.name);
        h += "\":{\"dtype\":\"";
        const char* dtype = safetensors_dtype_name(r.tensor->host.dtype);
        h += dtype ? dtype : "?";
        h += "\",\"shape\":[";
        for (std::size_t d = 0; d < r.tensor->shape.size(); ++d) {
            if (d > 0) h += ',';
            h += std::to_string(r.tensor->shape[d]);
        }
        h += "],\"data_offsets\":[";
        h += std::to_string(r.data_begin);
        h += ',';
        h += std::to_string(r.data_end);
        h += "]}";
        // Checking after each record stops an oversized header from growing through all the
        // remaining ones.
        check_header_size(h, line);
    }
    h += '}';
    // Spaces pad the header to a multiple of eight bytes: a length of 61 gets three, a length of
    // 64 none. The size is checked again because the brace and the padding were added after the
    // last check.
    h.append((8 - h.size() % 8) % 8, ' ');
    check_header_size(h, line);
    return h;
}

// May be called repeatedly with one writer, whose bytes_written goes on counting across tensors.
void safetensors_write_tensor(SafetensorsWriter& writer, const GCTensor& tensor, int32_t line) {
    const TensorBuffer& host = tensor.host;
    // An empty tensor writes nothing and returns before its dtype is looked at.
    if (host.count == 0) return;
    writer.line = line;
    std::vector<unsigned char> chunk(kChunkBytes);
    unsigned char* buffer = chunk.data();
    switch (host.dtype) {
    case TensorDType::float64: return write_elements<TensorDType::float64>(writer, host, buffer);
    case TensorDType::float32: return write_elements<TensorDType::float32>(writer, host, buffer);
    case TensorDType::float16: return write_elements<TensorDType::float16>(writer, host, buffer);
    case TensorDType::bfloat16: return write_elements<TensorDType::bfloat16>(writer, host, buffer);
    }
    ag_fail("autograd_save_safetensors", "(): unsupported tensor dtype", line);
}

}  // namespace ZevoStd
