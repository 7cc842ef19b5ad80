#pragma once
// The decoding half of the protobuf wire subset that ONNX weight files use:
// a cursor over one byte span that reads keys, varints and length-delimited
// payloads and skips the fields a caller does not use. Every failure is a
// JitThrow "<function>(): <message>" at line with a nil thrown value.

#include <cstdint>
#include <string_view>

namespace ZevoStd {

struct OnnxProtoField {
    uint32_t number = 0;
    uint32_t wire_type = 0;
};

struct OnnxProtoSpan {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

struct OnnxProtoReader {
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    const char* function = "autograd_load_onnx_weights";
    int32_t line = 0;

    bool at_end() const noexcept { return pos >= end; }
    // At most ten bytes; the tenth must be 0 or 1.
    uint64_t varint();
    // A varint length, then that many bytes.
    OnnxProtoSpan bytes();
    // A key: wire types 3, 4, 6, 7 and field number 0 are refused.
    OnnxProtoField key();
    // Passes over the value of a field of that wire type.
    void skip(uint32_t wire_type);
    [[noreturn]] void fail(std::string_view message) const;
};

}  // namespace ZevoStd
