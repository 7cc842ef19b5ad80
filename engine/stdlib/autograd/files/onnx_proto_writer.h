#pragma once
// The encoding half of the protobuf wire subset that ONNX weight files use:
// varints (shortest form) and length-delimited fields, appended to one
// growing buffer. Nested messages are built bottom-up, each in a writer of
// its own, and appended to the parent once their length is known.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace ZevoStd {

// Bytes of the shortest varint for v (1..10).
inline constexpr uint64_t onnx_varint_size(uint64_t v) noexcept {
    uint64_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Bytes of a length-delimited field with a payload of n bytes.
inline constexpr uint64_t onnx_bytes_field_size(uint32_t field, uint64_t n) noexcept {
    return onnx_varint_size(static_cast<uint64_t>(field) << 3) + onnx_varint_size(n) + n;
}

struct OnnxProtoWriter {
    std::vector<uint8_t> buffer;

    void varint(uint64_t v) {
        uint8_t out[10];
        std::size_t n = 0;
        while (v >= 0x80) {
            out[n++] = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        out[n++] = static_cast<uint8_t>(v);
        buffer.insert(buffer.end(), out, out + n);
    }

    // Key field*8 (wire type 0), then the value.
    void varint_field(uint32_t field, uint64_t v) {
        varint(static_cast<uint64_t>(field) << 3);
        varint(v);
    }

    // Key field*8+2, the length, then the payload; an empty payload is
    // still written.
    void bytes(uint32_t field, const void* payload, uint64_t length) {
        varint((static_cast<uint64_t>(field) << 3) | 2);
        varint(length);
        const auto* p = static_cast<const uint8_t*>(payload);
        if (length != 0) buffer.insert(buffer.end(), p, p + length);
    }

    void bytes(uint32_t field, std::string_view text) { bytes(field, text.data(), text.size()); }
    void bytes(uint32_t field, const OnnxProtoWriter& message) {
        bytes(field, message.buffer.data(), message.buffer.size());
    }
};

}  // namespace ZevoStd
