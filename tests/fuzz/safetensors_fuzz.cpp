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
    write_file(in_path, file.data(), file.size());
    check_weight_file(in_path, (mode & 2) != 0, kSafetensors, kOnnx);
    return 0;
}
