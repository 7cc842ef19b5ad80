// Shared helpers of the compiler tests: compile source text and read the
// listing back.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "bytecode/compiler.h"
#include "bytecode/dump.h"
#include "frontend/parser.h"
#include "vm/gc.h"

#include <gtest/gtest.h>

namespace zevo_test {

// String constants are heap objects: free them after every test so the
// heap holds nothing when the program ends.
class CompilerTest : public ::testing::Test {
protected:
    void TearDown() override { GC::shutdown(); }
};

inline JitChunk compile_source(const std::string& source, const std::string& path = "") {
    Parser parser;
    std::unique_ptr<ZevoBlock> program = parser.parse_source(source);
    JitCompiler compiler;
    return compiler.compile(program.get(), path);
}

inline std::string dump_text(const JitChunk& chunk) {
    std::ostringstream out;
    dump_chunk(chunk, out);
    return out.str();
}

inline std::string dump_source(const std::string& source) { return dump_text(compile_source(source)); }

// The message of the std::runtime_error that compiling the source throws,
// or "" when it compiles.
inline std::string compile_error(const std::string& source, const std::string& path = "") {
    try {
        compile_source(source, path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace zevo_test
