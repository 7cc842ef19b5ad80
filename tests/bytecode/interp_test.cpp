// String literals with brace groups.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bytecode/compile_helpers.h"

namespace {

using zevo_test::CompilerTest;

// `s is "<text>"` with the literal's text given as is (the lexer cannot
// produce every text, e.g. an unbalanced "{{").
JitChunk compile_literal(const std::string& text, int line = 1) {
    auto program = std::make_unique<ZevoBlock>(1);
    program->statements.push_back(
        std::make_unique<AssignStmt>("s", std::make_unique<StrLit>(text, line), line));
    JitCompiler compiler;
    return compiler.compile(program.get(), "");
}

std::string listing(const JitChunk& c) { return zevo_test::dump_text(c); }

std::string const_text(const JitChunk& c, const JitInst& in) {
    return c.constants.at(static_cast<std::size_t>(in.aux)).as_str();
}

TEST_F(CompilerTest, LiteralOnlyTexts) {
    struct Case {
        const char* text;
        const char* constant;
    };
    const Case cases[] = {
        {"a{{b}", "a{b}"},        // doubled brace, then an ordinary closing brace
        {"x = { }", "x = { }"},   // blank group kept with its braces
        {"{}", "{}"},             // empty group kept too
        {"{", "{"},               // no closing brace
        {"a{ \t\n}b{{", "a{ \t\n}b{"},
        {"}{", "}{"},
    };
    for (const Case& c : cases) {
        const JitChunk chunk = compile_literal(c.text);
        ASSERT_EQ(chunk.code.size(), 3u) << c.text;  // LOAD_CONST, STORE_GLOBAL, HALT
        EXPECT_EQ(chunk.code[0].opcode(), JitOp::LOAD_CONST);
        EXPECT_EQ(const_text(chunk, chunk.code[0]), c.constant) << c.text;
    }
}

TEST_F(CompilerTest, ExpressionGroups) {
    // A lone group yields the expression's own value (no join at all).
    EXPECT_EQ(listing(compile_literal("{1 + 2}")), R"(--- bytecode dump ---
[0] LOAD_CONST R1 R0 R0
[1] LOAD_CONST R2 R0 R0 op=1
[2] ADD R0 R1 R2
[3] STORE_GLOBAL R0 R0 R0
[4] HALT R0 R0 R0
)");
    // Two groups: the second is joined by ADD with aux 1.
    EXPECT_EQ(listing(compile_literal("{a}{b}")), R"(--- bytecode dump ---
[0] LOAD_GLOBAL R0 R0 R0
[1] LOAD_GLOBAL R1 R0 R0 op=1
[2] ADD R0 R0 R1 op=1
[3] STORE_GLOBAL R0 R0 R0 op=2
[4] HALT R0 R0 R0
)");
    // Literal, group, literal, group.
    const JitChunk c = compile_literal("v{a}w{b}");
    EXPECT_EQ(listing(c), R"(--- bytecode dump ---
[0] LOAD_CONST R0 R0 R0
[1] LOAD_GLOBAL R1 R0 R0
[2] ADD R0 R0 R1 op=1
[3] LOAD_CONST R1 R0 R0 op=1
[4] ADD R0 R0 R1 op=1
[5] LOAD_GLOBAL R1 R0 R0 op=1
[6] ADD R0 R0 R1 op=1
[7] STORE_GLOBAL R0 R0 R0 op=2
[8] HALT R0 R0 R0
)");
    EXPECT_EQ(const_text(c, c.code[0]), "v");
    EXPECT_EQ(const_text(c, c.code[3]), "w");
}

TEST_F(CompilerTest, GroupEscapesAndCalls) {
    // \" inside a group is the quote itself; later tokens are ignored.
    const JitChunk c = compile_literal("{d[\\\"k\\\"]} x");
    EXPECT_EQ(c.code[0].opcode(), JitOp::LOAD_GLOBAL);
    EXPECT_EQ(c.code[1].opcode(), JitOp::LOAD_CONST);
    EXPECT_EQ(const_text(c, c.code[1]), "k");
    EXPECT_EQ(c.code[2].opcode(), JitOp::INDEX_GET);

    const JitChunk call = compile_literal("n={f(1) x y}");
    EXPECT_EQ(call.code[3].opcode(), JitOp::CALL_FUNC);
    EXPECT_EQ(call.code[4].opcode(), JitOp::ADD);
    EXPECT_EQ(call.code[4].aux, 1);
}

TEST_F(CompilerTest, InvalidGroupsFallBackToAVariableRead) {
    const char* texts[] = {"{ 2 +}", "{@}", "{\"}"};
    for (const char* text : texts) {
        const JitChunk c = compile_literal(text);
        ASSERT_EQ(c.code.size(), 3u) << text;
        EXPECT_EQ(c.code[0].opcode(), JitOp::LOAD_GLOBAL) << text;
        EXPECT_EQ(c.code[0].str, -1) << text;  // not quiet: fails at run time as undefined
        const std::string inner(text + 1, std::char_traits<char>::length(text) - 2);
        EXPECT_EQ(c.global_names.at(static_cast<std::size_t>(c.code[0].aux)), inner) << text;
    }
}

TEST_F(CompilerTest, FailedGroupLeavesNoHalfCompiledCode) {
    // The group parses but runs out of registers half-way: everything it
    // emitted (including a lambda record) is taken back before the fallback.
    std::string inner = "[|q| q";
    for (int i = 0; i < 65535; ++i) inner += ",1";
    inner += "]";
    const JitChunk c = compile_literal("{" + inner + "}");
    ASSERT_EQ(c.code.size(), 3u);
    EXPECT_EQ(c.code[0].opcode(), JitOp::LOAD_GLOBAL);
    EXPECT_TRUE(c.functions.empty());
    EXPECT_EQ(c.top_regs, 1);
}

TEST_F(CompilerTest, GroupCodeCarriesTheLiteralsLine) {
    const JitChunk c = compile_literal("x{a + b}", 7);
    for (std::size_t i = 0; i + 1 < c.code.size(); ++i) {
        EXPECT_EQ(c.code[i].line, 7) << i;
    }
}

TEST_F(CompilerTest, StrInterpNodesJoinWithPlainAdds) {
    auto parts = ExprList();
    parts.push_back(std::make_unique<StrLit>("a", 1));
    parts.push_back(std::make_unique<Ident>("b", 1));
    auto program = std::make_unique<ZevoBlock>(1);
    program->statements.push_back(std::make_unique<AssignStmt>(
        "s", std::make_unique<StrInterp>(std::move(parts), 1), 1));
    program->statements.push_back(
        std::make_unique<AssignStmt>("e", std::make_unique<StrInterp>(1), 1));
    JitCompiler compiler;
    const JitChunk c = compiler.compile(program.get(), "");
    EXPECT_EQ(zevo_test::dump_text(c), R"(--- bytecode dump ---
[0] LOAD_CONST R0 R0 R0
[1] LOAD_GLOBAL R1 R0 R0
[2] ADD R0 R0 R1
[3] STORE_GLOBAL R0 R0 R0 op=1
[4] LOAD_CONST R0 R0 R0 op=1
[5] STORE_GLOBAL R0 R0 R0 op=2
[6] HALT R0 R0 R0
)");
    EXPECT_EQ(c.constants[1].as_str(), "");
}

}  // namespace
