// Jumps out of try blocks and callables, and trees deeper than recursion
// could take.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bytecode/compile_helpers.h"

namespace {

using zevo_test::CompilerTest;
using zevo_test::compile_source;
using zevo_test::dump_source;

struct Listing {
    const char* name;
    const char* source;
    const char* listing;
};

// A break or continue that leaves a try block of the same callable disarms
// the frame's handler first (TRY_END right before its jump).
const Listing kTryExits[] = {
    {"BreakInTryContinueInCatch",
     "while a do\n  try\n    break\n  catch e\n    continue\n  end\nend\n",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] JUMP_IF_FALSE R0 R0 R0 op=9
[2] TRY_BEGIN R0 R0 R0 op=7
[3] TRY_END R0 R0 R0
[4] JUMP R0 R0 R0 op=9
[5] TRY_END R0 R0 R0
[6] JUMP R0 R0 R0 op=8
[7] JUMP R0 R0 R0
[8] JUMP R0 R0 R0
[9] HALT R0 R0 R0
)"},
    {"ContinueInTryOfCountedLoop",
     "for i in 1 to 2 do\n  try\n    continue\n  catch e\n  end\nend\n",
     R"([0] LOAD_CONST R0 R0 R0
[1] LOAD_CONST R1 R0 R0 op=1
[2] LOAD_CONST R2 R0 R0 op=2
[3] LOAD_CONST R3 R0 R0 op=3
[4] CMP_EQ R4 R2 R3
[5] JUMP_IF_FALSE R4 R0 R0 op=8
[6] LOAD_CONST R5 R0 R0 op=4
[7] OP_THROW R5 R0 R0
[8] CMP_GT R4 R2 R3
[9] JUMP_IF_FALSE R4 R0 R0 op=13
[10] CMP_LTE R4 R0 R1
[11] JUMP_IF_FALSE R4 R0 R0 op=22
[12] JUMP R0 R0 R0 op=15
[13] CMP_GTE R4 R0 R1
[14] JUMP_IF_FALSE R4 R0 R0 op=22
[15] TRY_BEGIN R4 R0 R0 op=20
[16] TRY_END R0 R0 R0
[17] JUMP R0 R0 R0 op=20
[18] TRY_END R0 R0 R0
[19] JUMP R0 R0 R0 op=20
[20] ADD R0 R0 R2
[21] JUMP R0 R0 R0 op=8
[22] HALT R0 R0 R0
)"},
    // The loop lies inside the try: its break stays inside the try too.
    {"LoopInsideTry", "try\n  while a do\n    break\n  end\ncatch e\nend\n",
     R"([0] TRY_BEGIN R0 R0 R0 op=7
[1] LOAD_GLOBAL R1 R0 R0
[2] JUMP_IF_FALSE R1 R0 R0 op=5
[3] JUMP R0 R0 R0 op=5
[4] JUMP R0 R0 R0 op=1
[5] TRY_END R0 R0 R0
[6] JUMP R0 R0 R0 op=7
[7] HALT R0 R0 R0
)"},
    // Handlers nest: the break disarms both tries it leaves, innermost first.
    {"NestedTries",
     "while a do\n  try\n    try\n      break\n    catch e\n    end\n  catch f\n  end\nend\n",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] JUMP_IF_FALSE R0 R0 R0 op=12
[2] TRY_BEGIN R0 R0 R0 op=11
[3] TRY_BEGIN R1 R0 R0 op=9
[4] TRY_END R0 R0 R0
[5] TRY_END R0 R0 R0
[6] JUMP R0 R0 R0 op=12
[7] TRY_END R0 R0 R0
[8] JUMP R0 R0 R0 op=9
[9] TRY_END R0 R0 R0
[10] JUMP R0 R0 R0 op=11
[11] JUMP R0 R0 R0
[12] HALT R0 R0 R0
)"},
    {"BreakOutsideLoops", "break\ncontinue\n", "[0] HALT R0 R0 R0\n"},
};

TEST_F(CompilerTest, BreakAndContinueLeavingTryDisarmTheHandler) {
    for (const Listing& l : kTryExits) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(dump_source(l.source), std::string("--- bytecode dump ---\n") + l.listing);
    }
}

// Every jump of a callable's code lands inside that callable's range.
void expect_jumps_confined(const JitChunk& c, std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t i = start; i < end; ++i) {
        const JitOp op = c.code[i].opcode();
        if (op == JitOp::JUMP || op == JitOp::JUMP_IF_FALSE || op == JitOp::JUMP_IF_TRUE) {
            EXPECT_GE(static_cast<std::uint64_t>(c.code[i].aux), start) << i;
            EXPECT_LE(static_cast<std::uint64_t>(c.code[i].aux), end) << i;
        }
    }
}

TEST_F(CompilerTest, BreakInsideACallableNeverReachesTheEnclosingLoop) {
    const JitChunk c = compile_source(
        "while a do\n"
        "  try\n"
        "    func g() do\n"
        "      break\n"
        "      continue\n"
        "      while b do\n"
        "        break\n"
        "      end\n"
        "    end\n"
        "    h is || do_it()\n"
        "  catch e\n"
        "  end\n"
        "end\n");
    ASSERT_EQ(c.functions.size(), 2u);
    for (const JitFuncInfo& f : c.functions) {
        SCOPED_TRACE(f.name);
        expect_jumps_confined(c, f.code_start, f.code_end);
        for (std::uint64_t i = f.code_start; i < f.code_end; ++i) {
            // g's own loop is outside any try of g: no TRY_END in g at all.
            EXPECT_NE(c.code[i].opcode(), JitOp::TRY_END) << i;
        }
    }
    const JitFuncInfo& g = c.functions[0];
    EXPECT_EQ(g.name, "g");
    // Only g's own while loop produces jumps: the head test, the break, the back jump.
    int jumps = 0;
    for (std::uint64_t i = g.code_start; i < g.code_end; ++i) {
        const JitOp op = c.code[i].opcode();
        jumps += op == JitOp::JUMP || op == JitOp::JUMP_IF_FALSE;
    }
    EXPECT_EQ(jumps, 3);
}

// ------------------------------------------------------------ deep trees

ExprPtr num(double v) { return std::make_unique<NumLit>(v, 1); }

std::unique_ptr<ZevoBlock> program_of(StmtPtr s) {
    auto b = std::make_unique<ZevoBlock>(1);
    b->statements.push_back(std::move(s));
    return b;
}

StmtPtr assign(ExprPtr e) { return std::make_unique<AssignStmt>("x", std::move(e), 1); }

// 1 + 1 + ... with `ops` operators, leaning left as the parser builds it.
ExprPtr sum_chain(int ops) {
    ExprPtr e = num(1);
    for (int i = 0; i < ops; ++i) e = std::make_unique<BinOp>("+", std::move(e), num(1), 1);
    return e;
}

TEST_F(CompilerTest, LongOperatorChainsCompileWithoutRecursion) {
    JitCompiler compiler;
    const int ops = 60000;
    const JitChunk c = compiler.compile(program_of(assign(sum_chain(ops))).get(), "");
    // Each level keeps its left register, as the recursive scheme would.
    EXPECT_EQ(c.top_regs, ops + 2);
    EXPECT_EQ(c.code.size(), static_cast<std::size_t>(2 * ops + 3));
    EXPECT_EQ(c.code[c.code.size() - 3].opcode(), JitOp::ADD);
    EXPECT_EQ(c.code[c.code.size() - 3].a, 0);

    try {
        compiler.compile(program_of(assign(sum_chain(70000))).get(), "");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "register limit exceeded (max 65535)");
    }
}

TEST_F(CompilerTest, MixedChainMatchesTheRecursiveLayout) {
    EXPECT_EQ(dump_source("x is 1 - 2 * 3 - 4\n"), R"(--- bytecode dump ---
[0] LOAD_CONST R2 R0 R0
[1] LOAD_CONST R4 R0 R0 op=1
[2] LOAD_CONST R5 R0 R0 op=2
[3] MUL R3 R4 R5
[4] SUB R1 R2 R3
[5] LOAD_CONST R2 R0 R0 op=3
[6] SUB R0 R1 R2
[7] STORE_GLOBAL R0 R0 R0
[8] HALT R0 R0 R0
)");
}

// if c then x is 1 elif c then x is 1 ... as the parser nests it.
std::unique_ptr<ZevoBlock> elif_chain(int arms) {
    auto make_if = [] {
        auto then_block = std::make_unique<ZevoBlock>(1);
        then_block->statements.push_back(assign(num(1)));
        return std::make_unique<IfStmt>(std::make_unique<Ident>("c", 1), std::move(then_block),
                                        nullptr, 1);
    };
    std::unique_ptr<IfStmt> chain = make_if();
    for (int i = 1; i < arms; ++i) {
        std::unique_ptr<IfStmt> outer = make_if();
        outer->else_block = std::make_unique<ZevoBlock>(1);
        outer->else_block->statements.push_back(std::move(chain));
        chain = std::move(outer);
    }
    return program_of(std::move(chain));
}

TEST_F(CompilerTest, LongElifChainsCompileWithoutRecursion) {
    const int arms = 100000;
    JitCompiler compiler;
    const JitChunk c = compiler.compile(elif_chain(arms).get(), "");
    // Per arm: test, branch, value, store, and a jump to the end (not the last).
    ASSERT_EQ(c.code.size(), static_cast<std::size_t>(5 * arms - 1 + 1));
    const auto end = static_cast<std::int32_t>(c.code.size() - 1);
    for (int i = 0; i + 1 < arms; ++i) {
        const JitInst& j = c.code[static_cast<std::size_t>(5 * i + 4)];
        ASSERT_EQ(j.opcode(), JitOp::JUMP) << i;
        ASSERT_EQ(j.aux, end) << i;
    }
}

TEST_F(CompilerTest, ParserDepthProgramsCompile) {
    // As deep as the parser accepts: nested ifs, each with an expression.
    std::string src;
    const int depth = 990;
    for (int i = 0; i < depth; ++i) src += "if a + 1 then\n";
    src += "x is (((1)))\n";
    for (int i = 0; i < depth; ++i) src += "end\n";
    EXPECT_EQ(compile_source(src).code.back().opcode(), JitOp::HALT);
}

TEST_F(CompilerTest, TreesDeeperThanTheBoundFailCleanly) {
    // Near the bound: 1490 nested ifs (two levels each) still compile.
    auto nested_ifs = [](int n) {
        std::unique_ptr<ZevoBlock> body = program_of(assign(num(1)));
        for (int i = 0; i < n; ++i) {
            auto s = std::make_unique<IfStmt>(num(1), std::move(body), nullptr, 1);
            body = program_of(std::move(s));
        }
        return body;
    };
    JitCompiler compiler;
    EXPECT_NO_THROW(compiler.compile(nested_ifs(1490).get(), ""));

    const std::string expected = "program nesting too deep to compile (max 3000 levels)";
    try {
        compiler.compile(nested_ifs(100000).get(), "");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), expected);
    }

    ExprPtr e = num(1);
    for (int i = 0; i < 100000; ++i) e = std::make_unique<UnaryOp>("-", std::move(e), 1);
    try {
        compiler.compile(program_of(assign(std::move(e))).get(), "");
        FAIL() << "no error";
    } catch (const std::runtime_error& err) {
        EXPECT_EQ(err.what(), expected);
    }
    // The compiler is usable again after the failure.
    EXPECT_EQ(compiler.compile(nullptr, "").code.size(), 1u);
}

}  // namespace
