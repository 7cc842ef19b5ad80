// libFuzzer target: any byte string given to the bytecode reader (and so to
// the validator) must load or fail with std::runtime_error, never crash.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bytecode/bytecode_file.h"
#include "vm/gc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    try {
        JitChunk chunk = read_chunk(in, "fuzz.zevo.bc");
        // A chunk that loads must also survive its own round trip.
        std::ostringstream out(std::ios::binary);
        write_chunk(out, chunk);
        std::istringstream again(out.str(), std::ios::binary);
        read_chunk(again, "fuzz.zevo.bc");
    } catch (const std::runtime_error&) {
    }
    GC::shutdown();  // string constants of this input
    return 0;
}
