// libFuzzer target: the ONNX protobuf reader and model reader
// (autograd_load_onnx_weights). With bit 0 of the first input byte clear
// the rest is the model file; with it set the rest is a GraphProto payload
// that is wrapped as the model's graph field with its length computed, so
// mutations of the graph keep a matching outer length. Bit 1 asks for
// requires_grad. A model that loads saves again, in either weight format,
// and loads to the same tensors; a refused one leaves nothing charged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tensor_file_fuzz_support.h"
#include "vm/gc.h"

using namespace tensor_fuzz;

namespace {

void put_varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode & 1) {
        std::string model("\x08\x08", 2);  // ir_version 8
        model += static_cast<char>((7 << 3) | 2);
        put_varint(model, file.size());
        file = model + file;
    }
    const std::string in_path = scratch_path("in.onnx");
    write_file(in_path, file.data(), file.size());
    check_weight_file(in_path, (mode & 2) != 0, kOnnx, kSafetensors);
    return 0;
}
