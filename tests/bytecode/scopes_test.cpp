// Name resolution: locals, upvalues, globals, block scopes and registers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bytecode/compile_helpers.h"

namespace {

using zevo_test::CompilerTest;
using zevo_test::compile_source;

// The instructions of [start, end) with their opcode names, one per line
// ("MNEMONIC a b c aux"), for compact comparisons.
std::string ops(const JitChunk& c, std::uint64_t start, std::uint64_t end) {
    std::string out;
    for (std::uint64_t i = start; i < end; ++i) {
        const JitInst& in = c.code[i];
        out += op_to_str(in.opcode()) + " " + std::to_string(in.a) + " " + std::to_string(in.b) +
               " " + std::to_string(in.c) + " " + std::to_string(in.aux) + "\n";
    }
    return out;
}

const JitFuncInfo& fn_named(const JitChunk& c, const std::string& name) {
    for (const JitFuncInfo& f : c.functions) {
        if (f.name == name) return f;
    }
    throw std::runtime_error("no function " + name);
}

TEST_F(CompilerTest, FunctionLocalAdoptsItsValueRegister) {
    const JitChunk c = compile_source("func f() do\n  x is 1\n  return x\nend\n");
    const JitFuncInfo& f = fn_named(c, "f");
    // The store emits nothing; the read is a MOVE from the adopted register.
    EXPECT_EQ(ops(c, f.code_start, f.code_end),
              "LOAD_CONST 0 0 0 0\n"
              "MOVE 1 0 0 0\n"
              "RETURN_VAL 1 0 0 0\n"
              "RETURN_NONE 0 0 0 0\n");
    EXPECT_EQ(f.nregs, 2);
    EXPECT_EQ(f.reg_names, (std::vector<std::string>{"x"}));
    EXPECT_EQ(f.defaults.size(), 0u);
    EXPECT_EQ(f.reuse_flag_reg, 0xFFFF);
}

TEST_F(CompilerTest, TopLevelNamesAreGlobals) {
    const JitChunk c = compile_source("x is 1\ny is x\n");
    EXPECT_EQ(ops(c, 0, c.code.size()),
              "LOAD_CONST 0 0 0 0\n"
              "STORE_GLOBAL 0 0 0 0\n"
              "LOAD_GLOBAL 0 0 0 0\n"
              "STORE_GLOBAL 0 0 0 1\n"
              "HALT 0 0 0 0\n");
    EXPECT_EQ(c.global_names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(c.top_regs, 1);
}

TEST_F(CompilerTest, BlockLocalIsForgottenAfterTheBlock) {
    const JitChunk c = compile_source(
        "func f() do\n  if true then\n    y is 1\n  end\n  return y\nend\n");
    const JitFuncInfo& f = fn_named(c, "f");
    const JitInst& read = c.code[f.code_end - 3];  // before RETURN_VAL, RETURN_NONE
    EXPECT_EQ(read.opcode(), JitOp::LOAD_GLOBAL);
    EXPECT_EQ(c.global_names.at(static_cast<std::size_t>(read.aux)), "y");
}

// Where a block's captured variable ends, CLOSE_UPVALS closes from the
// block's first register; a block nothing captured from closes nothing.
TEST_F(CompilerTest, BlocksCloseOnlyWhatClosuresCaptured) {
    const JitChunk c = compile_source(
        "func f(n) do\n"
        "  g is nil\n"
        "  if n then\n"
        "    y is 1\n"
        "    g is || y\n"
        "  end\n"
        "  if n then\n"
        "    z is 2\n"
        "    g is || n\n"
        "  end\n"
        "end\n");
    const JitFuncInfo& f = fn_named(c, "f");
    std::vector<std::uint16_t> closed;
    for (std::uint64_t i = f.code_start; i < f.code_end; ++i)
        if (c.code[i].opcode() == JitOp::CLOSE_UPVALS) closed.push_back(c.code[i].a);
    // y lives in register 2 (after n and g); the second block captures n only.
    EXPECT_EQ(closed, std::vector<std::uint16_t>{2});
}

// A loop whose variable a closure captured closes it at the end of every
// iteration, where continue lands, and on leaving the loop.
TEST_F(CompilerTest, LoopsCloseTheirCapturedVariablesEveryIteration) {
    const JitChunk c = compile_source("func f() do\n  for i in 1 to 3 do\n    if i == 2 then continue\n    g is || i\n  end\nend\n");
    const JitFuncInfo& f = fn_named(c, "f");
    std::vector<std::uint64_t> at;
    for (std::uint64_t i = f.code_start; i < f.code_end; ++i)
        if (c.code[i].opcode() == JitOp::CLOSE_UPVALS) at.push_back(i);
    ASSERT_EQ(at.size(), 2u);  // the iteration's end, the exit (the body captured nothing of its own)
    EXPECT_EQ(c.code[at[0]].a, 0);                      // from the loop variable
    EXPECT_EQ(c.code[at[0] + 1].opcode(), JitOp::ADD);  // then the step
    bool continue_lands = false;
    for (std::uint64_t i = f.code_start; i < at[0]; ++i)
        continue_lands |= c.code[i].opcode() == JitOp::JUMP && c.code[i].aux == static_cast<std::int32_t>(at[0]);
    EXPECT_TRUE(continue_lands);
}

// A named function inside a function is a local before its body, which
// reads it through an upvalue of that register.
TEST_F(CompilerTest, NestedFunctionSeesItsOwnName) {
    const JitChunk c = compile_source("func outer() do\n  func fact(n) do\n    return fact(n - 1)\n  end\nend\n");
    const JitFuncInfo& fact = fn_named(c, "fact");
    ASSERT_EQ(fact.upvalues.size(), 1u);
    EXPECT_EQ(fact.upvalues[0].is_local, 1);
    EXPECT_EQ(fact.upvalues[0].index, 0);
    const JitFuncInfo& outer = fn_named(c, "outer");
    EXPECT_EQ(outer.reg_names.at(0), "fact");
}

TEST_F(CompilerTest, NestedLambdasCaptureThroughTheChain) {
    const JitChunk c = compile_source(
        "func outer() do\n"
        "  a is 5\n"
        "  mid is |p| |q| a + a\n"
        "  return mid\n"
        "end\n");
    ASSERT_EQ(c.functions.size(), 3u);
    // Records are appended as their bodies finish: innermost first.
    const JitFuncInfo& inner = c.functions[0];
    const JitFuncInfo& mid = c.functions[1];
    ASSERT_EQ(inner.upvalues.size(), 1u);  // read twice, one descriptor
    EXPECT_EQ(inner.upvalues[0].is_local, 0);
    EXPECT_EQ(inner.upvalues[0].index, 0);
    ASSERT_EQ(mid.upvalues.size(), 1u);
    EXPECT_EQ(mid.upvalues[0].is_local, 1);
    EXPECT_EQ(mid.upvalues[0].index, 0);  // a's register in outer
    int upval_loads = 0;
    for (std::uint64_t i = inner.code_start; i < inner.code_end; ++i) {
        if (c.code[i].opcode() == JitOp::LOAD_UPVAL) {
            ++upval_loads;
            EXPECT_EQ(c.code[i].aux, 0);
        }
    }
    EXPECT_EQ(upval_loads, 2);
}

TEST_F(CompilerTest, WritesToCapturedLocalsGoThroughUpvalues) {
    const JitChunk c = compile_source(
        "func f() do\n  n is 0\n  func inc() do\n    n += 1\n  end\nend\n");
    bool stored = false;
    for (const JitInst& in : c.code) stored |= in.opcode() == JitOp::STORE_UPVAL;
    EXPECT_TRUE(stored);
}

TEST_F(CompilerTest, GlobalDeclarationsStayInTheirCallable) {
    const JitChunk c = compile_source(
        "func f() do\n"
        "  if true then\n"
        "    global g\n"
        "  end\n"
        "  g is 1\n"
        "  func h() do\n"
        "    g is 2\n"
        "  end\n"
        "end\n");
    const JitFuncInfo& f = fn_named(c, "f");
    const JitFuncInfo& h = fn_named(c, "h");
    int f_global_stores = 0;
    for (std::uint64_t i = f.code_start; i < f.code_end; ++i) {
        if (i >= h.code_start && i < h.code_end) continue;
        if (c.code[i].opcode() == JitOp::STORE_GLOBAL) ++f_global_stores;
    }
    // The declaration in the block still holds after it; h's g is its own local.
    EXPECT_EQ(f_global_stores, 1);
    for (std::uint64_t i = h.code_start; i < h.code_end; ++i) {
        EXPECT_NE(c.code[i].opcode(), JitOp::STORE_GLOBAL);
    }
    EXPECT_EQ(h.reg_names, (std::vector<std::string>{"g"}));
}

// Methods keep no upvalue list, so a method (or a lambda inside one) that
// names a local of the code around its class is refused, naming it.
TEST_F(CompilerTest, MethodsUsingEnclosingLocalsAreRefused) {
    const char* const sources[] = {
        "func make() do\n  k is 1\n  class C do\n    func get() do\n      return k\n    end\n  end\nend\n",
        "func make() do\n  k is 1\n  class C do\n    func set() do\n      k is 2\n    end\n  end\nend\n",
        "func make() do\n  k is 1\n  class C do\n    func get() do\n      f is || k\n    end\n  end\nend\n",
        "for k in 1 to 2 do\n  class C do\n    v is k\n  end\nend\n",
    };
    for (const char* source : sources) {
        try {
            compile_source(source);
            ADD_FAILURE() << "compiled: " << source;
        } catch (const MethodCaptureError& e) {
            EXPECT_NE(std::string(e.what()).find("'k' is a local variable of the code around the class"),
                      std::string::npos)
                << e.what();
            EXPECT_GT(e.line, 1) << source;
        }
    }
}

TEST_F(CompilerTest, LambdasInMethodsCaptureTheMethodsOwnRegisters) {
    const JitChunk c = compile_source(
        "func make() do\n"
        "  k is 1\n"
        "  class C do\n"
        "    func get() do\n"
        "      f is || self\n"
        "      return 1\n"
        "    end\n"
        "  end\n"
        "end\n");
    ASSERT_EQ(c.classes.size(), 1u);
    // The lambda inside the method captures the receiver register normally.
    const JitFuncInfo& lambda = fn_named(c, "");
    ASSERT_EQ(lambda.upvalues.size(), 1u);
    EXPECT_EQ(lambda.upvalues[0].is_local, 1);
    EXPECT_EQ(lambda.upvalues[0].index, 0);
}

TEST_F(CompilerTest, RegisterLimitIsExactly65535) {
    CompilerEnv env;
    for (int i = 0; i < 65535; ++i) ASSERT_EQ(env.alloc_reg(), i);
    EXPECT_EQ(env.max, 65535);
    try {
        env.alloc_reg();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "register limit exceeded (max 65535)");
    }
}

TEST_F(CompilerTest, RegisterLimitFromSourceText) {
    auto array_of = [](int n) {
        std::string s = "x is [";
        for (int i = 0; i < n; ++i) s += i ? ",1" : "1";
        return s + "]\n";
    };
    // Destination R0 plus the elements in R1 ...
    EXPECT_EQ(compile_source(array_of(65534)).top_regs, 65535);
    EXPECT_EQ(zevo_test::compile_error(array_of(65535)), "register limit exceeded (max 65535)");
}

}  // namespace
