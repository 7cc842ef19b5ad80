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

Value options(bool requires_grad) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries["requires_grad"] = Value::boolean(requires_grad);
    return Value::object(d);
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
    const std::string out_path = scratch_path("out.onnx");
    write_file(in_path, file.data(), file.size());
    {
        Value path = Value::string(in_path);
        GCNativeRoot keep_path(path);
        Value opts = options((mode & 2) != 0);
        GCNativeRoot keep_opts(opts);
        bool refused = false;
        Value loaded = fuzz_call("autograd_load_onnx_weights", {path, opts}, &refused);
        GCNativeRoot keep_loaded(loaded);
        expect_entries(1);
        if (refused) {
            if (tensor_external_bytes_storage().load() != 0) violated("refused ONNX model left tensors charged");
        } else {
            Value out = Value::string(out_path);
            GCNativeRoot keep_out(out);
            (void)fuzz_call("autograd_save_onnx_weights", {loaded, out}, &refused);
            if (refused) violated("loaded ONNX weights do not save");
            Value again = fuzz_call("autograd_load_onnx_weights", {out, opts}, &refused);
            GCNativeRoot keep_again(again);
            if (refused) violated("saved ONNX weights do not load");
            if (!same_state(loaded, again, false)) violated("ONNX round trip changed the tensors");
            const std::string first = read_file(out_path);
            (void)fuzz_call("autograd_save_onnx_weights", {again, out}, &refused);
            if (refused || read_file(out_path) != first) violated("ONNX save is not stable");
            // The other weight format holds the same tensors.
            Value cross = Value::string(scratch_path("cross.safetensors"));
            GCNativeRoot keep_cross(cross);
            (void)fuzz_call("autograd_save_safetensors", {loaded, cross}, &refused);
            if (refused) violated("loaded weights do not save in the other format");
            Value crossed = fuzz_call("autograd_load_safetensors", {cross, opts}, &refused);
            GCNativeRoot keep_crossed(crossed);
            if (refused || !same_state(loaded, crossed, false)) violated("the other format changed the tensors");
            expect_entries(3);
        }
    }
    GC::shutdown();
    expect_no_charge();
    clear_scratch();
    return 0;
}
