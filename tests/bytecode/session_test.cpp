// Statement-by-statement compilation as an interactive driver does it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bytecode/compile_helpers.h"
#include "jit/native_scratch.h"

namespace {

using zevo_test::CompilerTest;

TEST_F(CompilerTest, SessionKeepsGlobalSlotsAndRegisterCount) {
    Parser parser;
    std::unique_ptr<ZevoBlock> entry = parser.parse_source("b is a\nfor i in 1 to 2 do\nend\n");

    JitCompiler compiler;
    compiler.reset();
    compiler.seed_globals({"a", "b", "c"});
    for (const auto& s : entry->statements) compiler.compile_stmt(s.get());
    compiler.chunk.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
    compiler.chunk.top_regs = compiler.session_env().max;
    jit_prepare_native_scratch(compiler.chunk);

    const JitChunk& c = compiler.chunk;
    EXPECT_EQ(c.global_names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(c.code[0].opcode(), JitOp::LOAD_GLOBAL);
    EXPECT_EQ(c.code[0].aux, 0);
    EXPECT_EQ(c.code[1].opcode(), JitOp::STORE_GLOBAL);
    EXPECT_EQ(c.code[1].aux, 1);
    EXPECT_EQ(c.top_regs, 6);  // the counted loop's v, e, s, z, t and m
    EXPECT_EQ(compiler.env, &compiler.session_env());

    // A reset empties everything for the next entry.
    compiler.reset();
    EXPECT_TRUE(compiler.chunk.code.empty());
    EXPECT_TRUE(compiler.chunk.global_names.empty());
    EXPECT_EQ(compiler.session_env().max, 0);
    EXPECT_EQ(compiler.chunk.add_global("z"), 0);
}

TEST_F(CompilerTest, CompileReturnsAnIndependentCopy) {
    Parser parser;
    std::unique_ptr<ZevoBlock> program = parser.parse_source("x is 1\n");
    JitCompiler compiler;
    JitChunk copy = compiler.compile(program.get(), "");
    copy.code.clear();
    EXPECT_EQ(compiler.chunk.code.size(), 3u);
    EXPECT_EQ(compiler.env, nullptr);  // the top-level env is gone with the call
}

}  // namespace
