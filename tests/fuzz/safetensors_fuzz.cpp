// libFuzzer target: the safetensors header reader and loader
// (autograd_load_safetensors). With bit 0 of the first input byte clear the
// rest is the file as it stands; with it set the rest is the header JSON
// followed by the data, and the 8-byte length prefix is computed from where
// the header's outer object closes, so mutations inside the header keep a
// matching length. Bit 1 asks for requires_grad. A file that loads saves
// again, in either weight format, and loads to the same tensors; a refused
// one leaves nothing charged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tensor_file_fuzz_support.h"
#include "vm/gc.h"

using namespace tensor_fuzz;

namespace {

// Where the JSON object starting at text[0] closes (one past its '}'), or
// the whole length when it does not.
std::size_t header_end(std::string_view text) {
    if (text.empty() || text[0] != '{') return text.size();
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return text.size();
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
        const std::uint64_t n = header_end(file);
        file.insert(0, reinterpret_cast<const char*>(&n), sizeof n);
    }
    const std::string in_path = scratch_path("in.safetensors");
    const std::string out_path = scratch_path("out.safetensors");
    write_file(in_path, file.data(), file.size());
    {
        Value path = Value::string(in_path);
        GCNativeRoot keep_path(path);
        Value opts = options((mode & 2) != 0);
        GCNativeRoot keep_opts(opts);
        bool refused = false;
        Value loaded = fuzz_call("autograd_load_safetensors", {path, opts}, &refused);
        GCNativeRoot keep_loaded(loaded);
        expect_entries(1);
        if (refused) {
            if (tensor_external_bytes_storage().load() != 0) violated("refused safetensors left tensors charged");
        } else {
            Value out = Value::string(out_path);
            GCNativeRoot keep_out(out);
            (void)fuzz_call("autograd_save_safetensors", {loaded, out}, &refused);
            if (refused) violated("a loaded safetensors file does not save");
            Value again = fuzz_call("autograd_load_safetensors", {out, opts}, &refused);
            GCNativeRoot keep_again(again);
            if (refused) violated("a saved safetensors file does not load");
            if (!same_state(loaded, again, false)) violated("safetensors round trip changed the tensors");
            // The writer's own output is canonical: saving it again gives the same bytes.
            const std::string first = read_file(out_path);
            (void)fuzz_call("autograd_save_safetensors", {again, out}, &refused);
            if (refused || read_file(out_path) != first) violated("safetensors save is not stable");
            // The other weight format holds the same tensors.
            Value cross = Value::string(scratch_path("cross.onnx"));
            GCNativeRoot keep_cross(cross);
            (void)fuzz_call("autograd_save_onnx_weights", {loaded, cross}, &refused);
            if (refused) violated("loaded weights do not save in the other format");
            Value crossed = fuzz_call("autograd_load_onnx_weights", {cross, opts}, &refused);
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
