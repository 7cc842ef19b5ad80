/*
 * Compiles one entry onto the end of the session's chunk, working on a copy that replaces the
 * original once everything has succeeded.
 */
#include "cli/session_compile.h"

#include <cstdint>
#include <utility>

#include "bytecode/compiler.h"
#include "frontend/ast.h"
#include "jit/native_scratch.h"

namespace zevo::cli {

void compile_session_entry(JitChunk& program, const ZevoBlock* root) {
    JitCompiler compiler;
    compiler.reset();
    compiler.chunk = program;
    JitChunk& chunk = compiler.chunk;
    if (chunk.code.empty()) chunk.code.emplace_back(JitOp::JUMP, 0, 0, 0, 1, -1, 0);
    const auto entry_start = static_cast<std::int32_t>(chunk.code.size());
    if (root)
        for (const auto& stmt : root->statements) compiler.compile_stmt(stmt.get());
    chunk.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
    // Instruction 0 jumps to the newest entry: the first starts at 1, and if it takes five
    // instructions plus HALT, the second starts at 7.
    chunk.code[0].aux = entry_start;
    chunk.top_regs = compiler.session_env().max;
    jit_prepare_native_scratch(chunk);
    program = std::move(chunk);
}

}  // namespace zevo::cli
