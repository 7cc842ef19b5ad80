/*
 * Decodes protobuf fields by moving a cursor towards a fixed end. A caller reads a key, then takes
 * or skips the value by its wire type before the next key; each length is checked against the
 * remaining bytes before the cursor moves.
 */
#include "stdlib/autograd/files/onnx_proto_reader.h"

#include <string>

#include "vm/jit_throw.h"

namespace ZevoStd {

void OnnxProtoReader::fail(std::string_view message) const {
    std::string text(function);
    text += "(): ";
    text += message;
    throw JitThrow(std::move(text), line);
}

uint64_t OnnxProtoReader::varint() {
    // The common one-byte case (keys, small lengths) skips the loop.
    if (pos < end && *pos < 0x80) return *pos++;
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        if (pos >= end) fail("truncated protobuf varint");
        const uint8_t b = *pos++;
        // Nine bytes fill bits 0 to 62, so the tenth can supply only bit 63.
        if (i == 9) {
            if (b > 1) fail("protobuf varint overflow");
            return v | (static_cast<uint64_t>(b) << 63);
        }
        v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (b < 0x80) return v;
    }
    return v;  // not reached
}

OnnxProtoSpan OnnxProtoReader::bytes() {
    const uint64_t n = varint();
    // Comparing with the bytes left avoids forming a pointer past the end when n is huge.
    if (n > static_cast<uint64_t>(end - pos)) fail("truncated protobuf field");
    const OnnxProtoSpan span{pos, n};
    pos += n;
    return span;
}

OnnxProtoField OnnxProtoReader::key() {
    const uint64_t k = varint();
    const auto wire = static_cast<uint32_t>(k & 7);
    const auto number = static_cast<uint32_t>(k >> 3);
    // For example, key 0x2A is 42, which gives field 5 and wire type 2.
    if (number == 0 || wire == 3 || wire == 4 || wire > 5) fail("invalid protobuf field key");
    return {number, wire};
}

void OnnxProtoReader::skip(uint32_t wire_type) {
    const auto left = static_cast<uint64_t>(end - pos);
    switch (wire_type) {
    case 0: varint(); break;
    case 1:
        if (left < 8) fail("truncated fixed64 field");
        pos += 8;
        break;
    case 2: bytes(); break;
    case 5:
        if (left < 4) fail("truncated fixed32 field");
        pos += 4;
        break;
    default: fail("invalid protobuf field key");
    }
}

}  // namespace ZevoStd
