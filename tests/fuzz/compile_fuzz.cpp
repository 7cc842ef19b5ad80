// libFuzzer target: whatever parses is type-checked and compiled; the
// compiler either refuses with std::runtime_error or emits a chunk that the
// bytecode validator accepts and that survives a save/load round trip.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bytecode/bytecode_file.h"
#include "bytecode/compiler.h"
#include "bytecode/validator.h"
#include "frontend/parser.h"
#include "frontend/token.h"
#include "frontend/typecheck.h"
#include "vm/gc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    // Imports resolve against the current folder: keep them away from files
    // that could block (devices) by refusing inputs that import at all.
    if (source.find("import") != std::string::npos) return 0;
    std::unique_ptr<ZevoBlock> root;
    try {
        Parser parser;
        root = parser.parse_source(source);
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::ostringstream diagnostics;
    (void)run_typecheck(root.get(), true, diagnostics);
    JitChunk chunk;
    try {
        JitCompiler compiler;
        chunk = compiler.compile(root.get(), "fuzz.zevo");
    } catch (const std::runtime_error&) {
        GC::shutdown();
        return 0;
    }
    // Every compiled program must go through a file: a refusal is a
    // compiler fault, so let it escape and crash.
    validate_chunk_structure(chunk, "fuzz.zevo");
    validate_default_markers(chunk, "fuzz.zevo");
    std::ostringstream out(std::ios::binary);
    write_chunk(out, chunk);
    std::istringstream in(out.str(), std::ios::binary);
    (void)read_chunk(in, "fuzz.zevo.bc");
    GC::shutdown();
    return 0;
}
