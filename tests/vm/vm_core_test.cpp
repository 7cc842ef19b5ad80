// Loads, stores, arithmetic, comparisons, jumps and loops: what a script
// prints, and the exact runtime errors it raises.
#include <cmath>
#include <limits>

#include "vm/vm_test_support.h"

namespace {

using zevo_vm_test::run_source;
using zevo_vm_test::VmTest;

// Checks the language core by outcome: OutputCase rows must finish without an error and print the
// exact text, while ErrorCase rows must fail with the exact message and line. Where printed text
// cannot show the difference, such as the bits of NaN or negative zero, a hand-built chunk runs
// and the test reads the registers from the VM's stack. The trace test pins the instructions
// executed for a small script. The two number conversion helpers are called directly, without a
// VM.
struct OutputCase {
    const char* source;
    const char* out;
};

TEST_F(VmTest, ArithmeticAndComparison) {
    // The remainder takes the sign of its left operand, so 7 % -3 is 1 and -7 % 3 is -1. The
    // bitwise row prints 1, 7, 6, 16 and -4 without separators, and the shift of -16 keeps the
    // sign. Zero, nil and the empty string all count as false under `not`, yet nil == false is
    // false.
    const OutputCase cases[] = {
        {"print(1 + 2 * 3)", "7\n"},
        {"print(7 % -3, \" \", -7 % 3)", "1 -1\n"},
        {"print(1 + \"x\")", "1x\n"},
        {"print([1] + [2])", "[1, 2]\n"},
        {"print(nil + 1)", "nil\n"},
        {"print(1, \"a\", true)", "1atrue\n"},
        {"print(10 / 4)", "2.5\n"},
        {"print(5 & 3, 5 | 3, 5 ^ 3, 1 << 4, -16 >> 2)", "17616-4\n"},
        {"print(~5)", "-6\n"},
        {"print(1 < 2, 2 <= 2, 3 > 4, 4 >= 5)", "truetruefalsefalse\n"},
        {"print(1 == 1, 1 != 1, \"a\" == \"a\", nil == false)", "truefalsetruefalse\n"},
        {"print(not nil, not 0, not \"\")", "truetruetrue\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST_F(VmTest, NaNAndSignedZero) {
    // Registers: 0 NaN, 1 one, 2 zero; results from 3 on.
    JitChunk chunk;
    chunk.constants = {Value::number(std::nan("")), Value::number(1), Value::number(0)};
    chunk.code = {
        JitInst(JitOp::LOAD_CONST, 0, 0, 0, 0, -1, 1),
        JitInst(JitOp::LOAD_CONST, 1, 0, 0, 1, -1, 1),
        JitInst(JitOp::LOAD_CONST, 2, 0, 0, 2, -1, 1),
        JitInst(JitOp::CMP_EQ, 3, 0, 0, 0, -1, 1),
        JitInst(JitOp::CMP_LT, 4, 0, 1, 0, -1, 1),
        JitInst(JitOp::CMP_GTE, 5, 0, 1, 0, -1, 1),
        JitInst(JitOp::NEG, 6, 2, 0, 0, -1, 1),
        JitInst(JitOp::NEG, 7, 0, 0, 0, -1, 1),
        JitInst(JitOp::DIV, 8, 1, 0, 0, -1, 1),  // a NaN divisor is no zero
        JitInst(JitOp::RETURN_VAL, 0, 0, 0, 0, -1, 1),
    };
    chunk.top_regs = 9;
    auto vm = std::make_unique<JitVM>();
    const auto r = zevo_vm_test::run_chunk(*vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    // The end of the run leaves the slots as they were written, which is why the results can still
    // be read here.
    const Value* regs = vm->stack;  // the run's window starts at slot 0
    // CMP_EQ compares register 0 with itself and gives true, although IEEE 754 says NaN is unequal
    // to itself. The ordering comparisons do follow IEEE: both < and >= are false.
    EXPECT_TRUE(regs[3].is_true());
    EXPECT_TRUE(regs[4].is_false());
    EXPECT_TRUE(regs[5].is_false());
    // Only the sign bit is set, which is negative zero. Computing 0 - x would give positive zero
    // instead.
    EXPECT_EQ(regs[6].bits, 0x8000000000000000ull);
    // A NaN result has one fixed bit pattern. Negating NaN must not just flip its sign bit, since
    // that would leave different bits.
    EXPECT_EQ(regs[7].bits, Value::kCanonicalNaN);
    EXPECT_EQ(regs[8].bits, Value::kCanonicalNaN);
}

// message is compared as a whole, including any suggestion line, and line counts script lines from
// 1.
struct ErrorCase {
    const char* source;
    const char* message;
    int line;
};

TEST_F(VmTest, RuntimeErrorsCarryExactTextAndLine) {
    // In the second row -x is negative zero, which still counts as a zero divisor.
    // ~9007199254740991 is -9007199254740992, one step beyond the safe range. For an array of
    // three, index -4 becomes -1 after adding the length, so it is out of range. A thrown
    // dictionary is reported as "type: message" only if it has both keys; with type alone the
    // whole dictionary is printed.
    const ErrorCase cases[] = {
        {"x is 1\ny is x / 0", "[E202] division by zero", 2},
        {"x is 0\ny is x / -x", "[E202] division by zero", 2},
        {"y is 0 / 0", "[E202] division by zero", 1},
        {"y is 5 % 0", "[E202] modulo by zero", 1},
        {"y is \"a\" - 1", "[E200] 타입 불일치", 1},
        {"y is \"a\" * 2", "[E200] 타입 불일치", 1},
        {"s is \"a\"\ny is -s", "[E200] 타입 불일치", 2},
        {"y is \"a\" / 1", "[E200] type mismatch", 1},
        {"y is \"a\" % 1", "[E200] type mismatch", 1},
        {"y is \"a\" < \"b\"", "[E200] ordering comparison operands must be numbers", 1},
        {"y is 1.5 & 1", "[E203] bitwise operands must be finite safe integers", 1},
        {"y is \"a\" | 1", "[E200] bitwise operands must be numbers", 1},
        {"y is 1 << 64", "[E203] shift count must be in 0..63", 1},
        {"y is ~9007199254740991", "[E203] bitwise result exceeds the safe integer range", 1},
        {"y is ~\"a\"", "[E200] bitwise not operands must be numbers", 1},
        {"a is [1, 2, 3]\ny is a[3]", "[E202] 배열 범위 초과", 2},
        {"a is [1, 2, 3]\ny is a[-4]", "[E202] 배열 범위 초과", 2},
        {"a is nil\ny is a[0]", "[E201] nil 역참조", 2},
        {"a is nil\ny is a.x", "[E201] nil 역참조", 2},
        {"func f(a, b) do\nreturn a\nend\nf(1, 2, 3)", "[E300] 잘못된 인자 개수", 4},
        {"throw \"boom\"", "boom", 1},
        {"throw {\"type\": \"ValueError\", \"message\": \"bad\"}", "ValueError: bad", 1},
        {"throw {\"type\": \"ValueError\"}", "{\"type\": \"ValueError\"}", 1},
    };
    for (const ErrorCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_TRUE(r.threw) << c.source;
        EXPECT_EQ(r.message, c.message) << c.source;
        EXPECT_EQ(r.line, c.line) << c.source;
    }
}

TEST_F(VmTest, UndefinedNamesSuggestCloseRuntimeNames) {
    // The hint appears only for a near match: countr finds counter and prnt finds print, but
    // zzqqxx gets no second line. In the last row x exists and holds 5, and calling it is still
    // reported as an undefined function.
    const ErrorCase cases[] = {
        {"counter is 1\ny is countr + 1", "[E100] 정의되지 않은 변수: 'countr'\n       혹시 'counter' 를 쓰려고 했나요?", 2},
        {"y is zzqqxx", "[E100] 정의되지 않은 변수: 'zzqqxx'", 1},
        {"prnt(1)", "[E101] 정의되지 않은 함수: 'prnt'\n       혹시 'print' 를 쓰려고 했나요?", 1},
        {"x is 5\nx(1)", "[E101] 정의되지 않은 함수: 'x'", 2},
    };
    for (const ErrorCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_TRUE(r.threw) << c.source;
        EXPECT_EQ(r.message, c.message) << c.source;
        EXPECT_EQ(r.line, c.line) << c.source;
    }
}

TEST_F(VmTest, StandardNamesAndNeverAssignedCalleesDoNotRaiseE100) {
    // A builtin name read as a value is nil, not an error.
    const auto r = run_source("x is exit\nprint(x)");
    EXPECT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "nil\n");
}

TEST_F(VmTest, TryCatchesRuntimeErrorsAndThrownValues) {
    // A runtime error reaches the handler as its message text, while a thrown value keeps its
    // type: the thrown 7 can still be added to, so g returns 8.
    const OutputCase cases[] = {
        // Division by zero in the frame that holds the handler.
        {"try\n  x is 1 / 0\ncatch e\n  print(e)\nend\nprint(\"after\")",
         "[E202] division by zero\nafter\n"},
        {"try\n  x is 1 % 0\ncatch e\n  print(e)\nend", "[E202] modulo by zero\n"},
        {"try\n  x is \"a\" - 1\ncatch e\n  print(e)\nend", "[E200] 타입 불일치\n"},
        {"try\n  throw \"s\"\ncatch e\n  print(e)\nend", "s\n"},
        // A thrown dictionary arrives unchanged.
        {"try\n  throw {\"type\": \"T\", \"message\": \"m\"}\ncatch e\n  print(e[\"type\"], e.message)\nend", "Tm\n"},
        // Thrown in a callee without a handler: the callee's frame is dropped.
        {"func f() do\n  throw 7\nend\nfunc g() do\n  try\n    f()\n  catch e\n    return e + 1\n  end\n  return 0\nend\nprint(g())",
         "8\n"},
        {"func f(n) do\n  return 10 / n\nend\ntry\n  f(0)\ncatch e\n  print(e)\nend", "[E202] division by zero\n"},
        // After the inner try ends, the outer handler of the frame still catches.
        {"try\n  try\n    x is 1\n  catch a\n    print(\"inner\")\n  end\n  throw \"out\"\ncatch b\n  print(\"outer \", b)\nend",
         "outer out\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST_F(VmTest, LoopsCountBothWaysAndRefuseAZeroStep) {
    // Both loop bounds are inclusive. The while loop adds 0 to 99999, which is 99999 * 100000 / 2
    // = 4999950000 and no longer fits in 32 bits.
    const OutputCase cases[] = {
        {"for i in 3 to 1 step -1 do\n  print(i)\nend", "3\n2\n1\n"},
        {"for i in 1 to 3 do\n  print(i)\nend", "1\n2\n3\n"},
        {"s is 0\ni is 0\nwhile i < 100000 do\n  s is s + i\n  i is i + 1\nend\nprint(s)", "4999950000\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
    const auto r = run_source("for i in 1 to 3 step 0 do\n  print(i)\nend");
    EXPECT_TRUE(r.threw);
    EXPECT_EQ(r.message, "for step must not be zero");
    // The zero step is refused before the first pass, so nothing is printed.
    EXPECT_EQ(r.out, "");
}

TEST_F(VmTest, TraceWritesOneLinePerInstructionBeforeItRuns) {
    // The second argument turns tracing on, and the trace goes to r.err so that r.out stays clean.
    // x has global index 0 and print index 1; print is called like any function, with the callee
    // in register 1 and its argument in register 2. A change in the instructions the compiler
    // picks or in its register use changes the expected text.
    const auto r = run_source("x is 1 + 2\nprint(x)", true);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "3\n");
    // Every executed instruction, HALT included, in order.
    EXPECT_EQ(r.err,
              "[trace] ip=0 line=1 op=LOAD_CONST a=1 b=0 c=0 operand=0\n"
              "[trace] ip=1 line=1 op=LOAD_CONST a=2 b=0 c=0 operand=1\n"
              "[trace] ip=2 line=1 op=ADD a=0 b=1 c=2 operand=0\n"
              "[trace] ip=3 line=1 op=STORE_GLOBAL a=0 b=0 c=0 operand=0\n"
              "[trace] ip=4 line=2 op=LOAD_GLOBAL a=1 b=0 c=0 operand=1\n"
              "[trace] ip=5 line=2 op=LOAD_GLOBAL a=2 b=0 c=0 operand=0\n"
              "[trace] ip=6 line=2 op=CALL_FUNC a=0 b=1 c=2 operand=1\n"
              "[trace] ip=7 line=0 op=HALT a=0 b=0 c=0 operand=0\n");
}

TEST(VmIndexHelper, MapsNaNAndOutOfRangeToInt32Min) {
    struct Case {
        double in;
        std::int32_t out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The range check comes after the fraction is dropped, so 2147483647.5 still gives INT32_MAX,
    // while 2147483648.0 is out of range. INT32_MIN is also the correct result for -2147483648.0,
    // so a caller cannot tell that input from a failed conversion.
    const Case cases[] = {
        {0.0, 0},           {-0.0, 0},          {2.9, 2},
        {-2.9, -2},         {2147483647.0, INT32_MAX}, {2147483647.5, INT32_MAX},
        {2147483648.0, INT32_MIN}, {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN},
        {std::nan(""), INT32_MIN}, {inf, INT32_MIN}, {-inf, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(zevo_index_from_double(c.in), c.out) << c.in;
}

TEST(VmPositionHelper, IsExactPast32BitsAndSaturatesAtInt64) {
    struct Case {
        double in;
        std::int64_t out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Unlike the 32-bit helper, this one keeps the direction of an overflow: 2^63 and infinity
    // give INT64_MAX, and negative infinity gives INT64_MIN. NaN has no direction and also ends up
    // at INT64_MIN.
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.0, 0},
        {2147483648.0, 2147483648LL},
        {-2147483649.0, -2147483649LL},
        {4294967296.5, 4294967296LL},
        {9007199254740992.0, 9007199254740992LL},
        {9223372036854775808.0, INT64_MAX},
        {-9223372036854775808.0, INT64_MIN},
        {inf, INT64_MAX},
        {-inf, INT64_MIN},
        {std::nan(""), INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(zevo_position_from_double(c.in), c.out) << c.in;
}

}  // namespace

namespace {

using zevo_vm_test::run_source;
using zevo_vm_test::VmTest;

TEST_F(VmTest, UseBindsStandardModulesToTheNameAsWritten) {
    // The global gets the name written after `use`, even where the module calls itself something
    // else: `use time` binds time, whose __module is datetime.
    const struct {
        const char* source;
        const char* out;
    } cases[] = {
        {"use math\nprint(math.pi, \" \", math[\"__module\"], \" \", math.name)", "3.141592653589793 math math\n"},
        {"use time\nprint(time[\"__module\"], \" \", time.name)", "datetime time\n"},
        // Nothing refers to fs: nothing is bound, nothing fails.
        {"use fs\nprint(\"ok\")", "ok\n"},
    };
    for (const auto& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
    const auto r = run_source("use nosuchmodule\nx is nosuchmodule");
    EXPECT_TRUE(r.threw);
    // Only the start of the message is compared, because a line suggesting a similar name may
    // follow it.
    EXPECT_EQ(r.message.rfind("[E100] 정의되지 않은 변수: 'nosuchmodule'", 0), 0u) << r.message;
}

}  // namespace
