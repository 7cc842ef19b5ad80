// Legacy command statements and the compiler's fixed error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/compile_helpers.h"

namespace {

using zevo_test::CompilerTest;
using zevo_test::compile_error;
using zevo_test::compile_source;
using zevo_test::dump_source;

// The cases fall into two groups. A wrong number of arguments reports the command's form; the
// right number with a literal in an output position reports the missing variable. Both positions
// of mouse_pos are tried, because both are outputs.
TEST_F(CompilerTest, CommandFormErrors) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"key_down \"a\"", "key_down command form is: key_down \"key\" var"},
        {"readkey_timeout k", "readkey_timeout command form is: readkey_timeout var ms"},
        {"readkey a, b", "readkey command form is: readkey var"},
        {"mouse_down \"left\"", "mouse_down command form is: mouse_down \"left\" var"},
        {"mouse_pos x", "mouse_pos command form is: mouse_pos x y"},
        {"key_down \"a\", 5", "key_down requires an output variable"},
        {"readkey_timeout 5, 100", "readkey_timeout requires an output variable"},
        {"readkey 1", "readkey requires an output variable"},
        {"mouse_down \"left\", \"x\"", "mouse_down requires an output variable"},
        {"mouse_pos x, 2", "mouse_pos requires an output variable"},
        {"mouse_pos 1, y", "mouse_pos requires an output variable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compile_error(std::string(c.source) + "\n"), c.error) << c.source;
    }
}

TEST_F(CompilerTest, FixedCommandFormsStoreTheirResult) {
    // The output variable is last for key_down, first for readkey_timeout, and mouse_pos has two,
    // so it becomes two calls without arguments. For CALL_BUILTIN op is the argument count, and
    // for STORE_GLOBAL it is the index of the global: k, t, mx and my get 0 to 3.
    EXPECT_EQ(dump_source("key_down \"a\", k\nreadkey_timeout t, 50\nmouse_pos mx, my\n"),
              R"(--- bytecode dump ---
[0] LOAD_CONST R0 R0 R0
[1] CALL_BUILTIN R0 R0 R0 op=1 str='key_down'
[2] STORE_GLOBAL R0 R0 R0
[3] LOAD_CONST R0 R0 R0 op=1
[4] CALL_BUILTIN R0 R0 R0 op=1 str='readkey_timeout'
[5] STORE_GLOBAL R0 R0 R0 op=1
[6] CALL_BUILTIN R0 R0 R0 str='mouse_x'
[7] STORE_GLOBAL R0 R0 R0 op=2
[8] CALL_BUILTIN R0 R0 R0 str='mouse_y'
[9] STORE_GLOBAL R0 R0 R0 op=3
[10] HALT R0 R0 R0
)");
    // Inside a function the result register becomes the variable's home.
    const JitChunk c = compile_source("func f() do\n  readkey k\n  readkey j\nend\n");
    // k and j take registers 0 and 1 directly, so two registers are enough and no separate
    // temporary is counted.
    EXPECT_EQ(c.functions[0].reg_names, (std::vector<std::string>{"k", "j"}));
    EXPECT_EQ(c.functions[0].nregs, 2);
}

TEST_F(CompilerTest, GenericCommandsCarryTheirShape) {
    const JitChunk c = compile_source("cls\nw x, 3\nprint_n 1, 2\nprint\n");
    const JitInst& cls = c.code[0];
    EXPECT_EQ(cls.opcode(), JitOp::CALL_BUILTIN);
    EXPECT_EQ(cls.aux, 0);
    // Without arguments the result goes to the register where the arguments would have started.
    EXPECT_EQ(cls.a, cls.b);
    EXPECT_EQ(c.get_string(cls.str), std::string("cls\0", 4));

    // Two argument loads come between cls and this call, which puts it at index 3.
    const JitInst& w = c.code[3];
    EXPECT_EQ(w.opcode(), JitOp::CALL_BUILTIN);
    EXPECT_EQ(w.a, 2);  // after the two argument registers
    EXPECT_EQ(w.b, 0);
    EXPECT_EQ(w.aux, 2);
    // The name is followed by a zero byte and then the shape of the arguments, so the string must
    // be compared with its length: five bytes here, and four for cls, where nothing follows the
    // zero.
    EXPECT_EQ(c.get_string(w.str), std::string("w\0x\x01\x02", 5));

    EXPECT_EQ(c.code[6].opcode(), JitOp::PRINT_NO_NL);
    EXPECT_EQ(c.code[6].aux, 2);
    EXPECT_EQ(c.code[7].opcode(), JitOp::PRINT);
    EXPECT_EQ(c.code[7].aux, 0);
    // The call to w sets the maximum: two arguments in registers 0 and 1 plus its result in 2.
    EXPECT_EQ(c.top_regs, 3);
}

// Both bounds are loaded into R0 and R1, and the draw overwrites the lower bound in R0 before it
// is stored in the global.
TEST_F(CompilerTest, RandomCommandStoresTheDraw) {
    EXPECT_EQ(dump_source("random 1 ~ 6 roll\n"), R"(--- bytecode dump ---
[0] LOAD_CONST R0 R0 R0
[1] LOAD_CONST R1 R0 R0 op=1
[2] CALL_BUILTIN R0 R0 R0 op=2 str='random'
[3] STORE_GLOBAL R0 R0 R0
[4] HALT R0 R0 R0
)");
}

TEST_F(CompilerTest, ParameterLimitText) {
    // The prologue is called directly, without source text, so the test has to supply the
    // environment that it compiles in.
    JitCompiler compiler;
    CompilerEnv env;
    compiler.env = &env;
    const NumLit one(1.0, 1);
    std::vector<std::string> params(65535, "p");
    std::vector<const Expr*> defaults(65535, nullptr);
    defaults.back() = &one;
    try {
        compiler.compile_default_prologue(params, defaults, 1, 1);  // 65535 + self
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "parameter register limit exceeded (max 65535)");
    }
    // Locals are destroyed in reverse order, so env goes before compiler. Clearing the pointer
    // keeps the compiler from holding the address of a dead object during its own destruction.
    compiler.env = nullptr;
}

TEST_F(CompilerTest, DefaultPrologueTestsOnlyDefaultedParameters) {
    // Method parameters x and y, y defaulted: its default goes to register 2.
    const JitChunk c = compile_source(
        "class A do\n  func m(x, y is 7) do\n  end\nend\n");
    const JitMethodInfo& m = c.classes[0].methods.at("m");
    // The registers are self 0, x 1, y 2 and the hidden argument count 3. The marker names the
    // count register in a, the first parameter after self in b and the number of parameters in c.
    const JitInst& marker = c.code[m.code_start];
    EXPECT_EQ(marker.opcode(), JitOp::NOP);
    EXPECT_EQ(marker.a, 3);
    EXPECT_EQ(marker.b, 1);
    EXPECT_EQ(marker.c, 2);
    EXPECT_EQ(marker.aux, kDefaultArgMarker);
    EXPECT_EQ(marker.str, -1);
    const JitInst& count = c.code[m.code_start + 1];
    EXPECT_EQ(count.opcode(), JitOp::LOAD_CONST);
    // This is y's position among the parameters with self left out; x has no default and gets no
    // test of its own.
    EXPECT_EQ(c.constants[static_cast<std::size_t>(count.aux)].as_num(), 2.0);
    const JitInst& def = c.code[m.code_start + 4];
    EXPECT_EQ(def.opcode(), JitOp::LOAD_CONST);
    EXPECT_EQ(def.a, 2);
    EXPECT_EQ(c.constants[static_cast<std::size_t>(def.aux)].as_num(), 7.0);
    // The literal is split after \x1f because "a" is a hex digit and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(m.reg_names, (std::vector<std::string>{"self", "x", "y", "\x1f" "argc"}));
    EXPECT_EQ(m.defaults.size(), 2u);
    // The entry for y stays nil although its default is 7, because the value is loaded by the
    // prologue code checked above.
    EXPECT_TRUE(m.defaults[1].is_nil());

    // No defaults: no marker, no hidden local.
    const JitChunk plain = compile_source("func f(a) do\n  return a\nend\n");
    EXPECT_EQ(plain.code[plain.functions[0].code_start].opcode(), JitOp::MOVE);
    // One register holds a and the other receives the copy made by MOVE.
    EXPECT_EQ(plain.functions[0].nregs, 2);
}

TEST_F(CompilerTest, FieldInitializerOnlyWhereNeeded) {
    struct Case {
        const char* source;
        bool has_init_method;
        bool has_field_init;
    };
    // The initializer depends on the fields and not on init: a class with both keeps two methods,
    // while a struct with a field gets only its generated init.
    const Case cases[] = {
        {"class A do\n  n is 1\nend\n", false, true},
        {"class A do\n  func go() do\n  end\nend\n", false, false},  // no fields
        {"class A do\n  n is 1\n  func init() do\n  end\nend\n", true, true},
        {"struct P do\n  x is 1\nend\n", true, false},  // generated init takes the defaults
    };
    for (const Case& c : cases) {
        const JitChunk chunk = compile_source(c.source);
        ASSERT_EQ(chunk.classes.size(), 1u) << c.source;
        const auto& methods = chunk.classes[0].methods;
        EXPECT_EQ(methods.count("init") == 1, c.has_init_method) << c.source;
        EXPECT_EQ(methods.count("\x1f" "field_init") == 1, c.has_field_init) << c.source;
        // Every field needs a default at the same index, so the two tables must have equal sizes.
        EXPECT_EQ(chunk.classes[0].field_defaults.size(), chunk.classes[0].field_index.size());
    }
}

TEST_F(CompilerTest, EmptyProgramIsOneHalt) {
    JitCompiler compiler;
    // A null program is accepted and still ends in HALT, so running it has an instruction to stop
    // at.
    const JitChunk c = compiler.compile(nullptr, "");
    ASSERT_EQ(c.code.size(), 1u);
    EXPECT_EQ(c.code[0].opcode(), JitOp::HALT);
    EXPECT_EQ(c.code[0].line, 0);
    EXPECT_EQ(c.top_regs, 0);
}

TEST_F(CompilerTest, CompileReservesNativeScratch) {
    JitChunk c = compile_source("func f(o) do\n  return o.m()\nend\n");
    const JitFuncInfo& f = c.functions[0];
    // The body's own registers are 0 to 2, so the scratch block starts at 3. Its 160 registers
    // count towards nregs, giving 3 + 160 = 163, and the reuse flag is the first register of the
    // block.
    EXPECT_EQ(f.scratch_base, 3);
    EXPECT_EQ(f.scratch_count, 160);
    EXPECT_EQ(f.nregs, 163);
    EXPECT_EQ(f.reuse_flag_reg, 3);
}

}  // namespace
