// Runtime entry points of native code, called as generated code calls them,
// and the collector's reach into native loops.
#include <gtest/gtest.h>

#include <cstdint>

#include "vm/gc.h"
#include "jit/native_compiler.h"
#include "jit/native_runtime.h"
#include "vm/objects.h"
#include "vm/vm_test_support.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using NativeRuntime = zevo_vm_test::VmTest;

// The entry points take and return raw value words, as registers hold them in generated code.
std::uint64_t num(double d) { return Value::number(d).bits; }

// Results are compared word for word, so a NaN with another sign or payload would fail, even
// though it is the same number to C++.
TEST_F(NativeRuntime, NumericResultsAreTheInterpretersAndNaNIsCanonical) {
    // The product overflows the range of a double and gives infinity.
    const std::uint64_t inf = num(1e308 * 10);
    struct Case {
        const char* name;
        std::uint64_t got, want;
    } const cases[] = {
        {"inf - inf", zevo_jit_checked_binary(inf, inf, kJitSub, 1), Value::kCanonicalNaN},
        {"inf * 0", zevo_jit_checked_binary(inf, num(0), kJitMul, 1), Value::kCanonicalNaN},
        {"-nan", zevo_jit_checked_unary(Value::kCanonicalNaN, kJitNeg, 1), Value::kCanonicalNaN},
        {"-7 % 3", zevo_jit_checked_mod(num(-7), num(3), 1), num(-1)},
        {"7 % -3", zevo_jit_checked_mod(num(7), num(-3), 1), num(1)},
        {"5 % nan", zevo_jit_checked_mod(num(5), Value::kCanonicalNaN, 1), Value::kCanonicalNaN},
        {"nan < 1", zevo_jit_checked_binary(Value::kCanonicalNaN, num(1), kJitLt, 1), Value::kFalse},
        {"1 >= nan", zevo_jit_checked_binary(num(1), Value::kCanonicalNaN, kJitGte, 1), Value::kFalse},
        {"0 == -0", zevo_jit_eq(num(0), num(-0.0), 0), Value::kTrue},
        {"nil != false", zevo_jit_eq(Value::kNil, Value::kFalse, 1), Value::kTrue},
        {"nil + 1", zevo_jit_add(Value::kNil, num(1)), Value::kNil},
        {"5 & 3", zevo_jit_checked_binary(num(5), num(3), kJitBitAnd, 1), num(1)},
        {"-5 >> 1", zevo_jit_checked_binary(num(-5), num(1), kJitShr, 1), num(-3)},
        {"1 << 52", zevo_jit_checked_binary(num(1), num(52), kJitShl, 1), num(4503599627370496.0)},
        {"~-9007199254740991", zevo_jit_checked_unary(num(-9007199254740991.0), kJitBitNot, 1), num(9007199254740990.0)},
    };
    // The remainder takes the sign of the dividend, so -7 % 3 is -1 and 7 % -3 is 1. A right shift
    // rounds down: -5 >> 1 is -3, not -2. Complement is -x - 1, which turns -9007199254740991 into
    // 9007199254740990, still a safe integer. The last argument of zevo_jit_eq asks for the
    // negated answer, so nil and false count as different.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    const struct {
        std::uint64_t v;
        int truth;
    } truths[] = {{num(0), 0}, {num(-0.0), 0}, {Value::kCanonicalNaN, 1}, {Value::kNil, 0}, {Value::kFalse, 0}, {Value::kTrue, 1}};
    // Both zeros are false although their words differ, and NaN is true, so truth cannot be tested
    // by comparing with one zero word.
    for (const auto& t : truths) EXPECT_EQ(zevo_jit_truthy(t.v), t.truth) << std::hex << t.v;
}

TEST_F(NativeRuntime, CheckedOperationsRaiseTheInterpretersTexts) {
    const std::uint64_t text = Value::string("a").bits;
    struct Case {
        const char* message;
        // The lambdas capture nothing so that they convert to this plain pointer. The string word
        // therefore comes in as the argument, and cases that need no string ignore it.
        std::uint64_t (*call)(std::uint64_t);
    } const cases[] = {
        {"[E200] 타입 불일치", [](std::uint64_t s) { return zevo_jit_checked_binary(s, num(1), kJitSub, 9); }},
        {"[E200] 타입 불일치", [](std::uint64_t s) { return zevo_jit_checked_unary(s, kJitNeg, 9); }},
        {"[E200] ordering comparison operands must be numbers",
         [](std::uint64_t s) { return zevo_jit_checked_binary(num(1), s, kJitLte, 9); }},
        {"[E200] type mismatch", [](std::uint64_t s) { return zevo_jit_checked_mod(s, num(1), 9); }},
        {"[E202] modulo by zero", [](std::uint64_t) { return zevo_jit_checked_mod(num(5), num(-0.0), 9); }},
        {"[E203] shift count must be in 0..63", [](std::uint64_t) { return zevo_jit_checked_binary(num(1), num(64), kJitShl, 9); }},
        {"[E203] left shift result exceeds the safe integer range",
         [](std::uint64_t) { return zevo_jit_checked_binary(num(1), num(53), kJitShl, 9); }},
        {"[E203] bitwise operands must be finite safe integers",
         [](std::uint64_t) { return zevo_jit_checked_binary(num(1.5), num(1), kJitBitOr, 9); }},
        {"[E203] bitwise result exceeds the safe integer range",
         [](std::uint64_t) { return zevo_jit_checked_unary(num(9007199254740991.0), kJitBitNot, 9); }},
        {"[E200] invalid numeric operation", [](std::uint64_t) { return zevo_jit_checked_binary(num(1), num(1), 0, 9); }},
    };
    // The limits are tested from the failing side. 1 << 53 is 9007199254740992, one above the
    // largest safe integer, while 1 << 52 passes in the test above. A divisor of -0.0 counts as
    // zero, and operator code 0 belongs to no operation.
    for (const Case& c : cases) {
        try {
            c.call(text);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.line, 9) << c.message;
        }
    }
}

TEST_F(NativeRuntime, ConstructionFillsFieldsFromArgumentsAndDefaults) {
    JitClassInfo cls;
    cls.name = "P";
    // Four defaults and fewer arguments, so the two construction entries must give different
    // results.
    cls.field_defaults = {Value::number(7), Value::number(8), Value::number(9), Value::number(10)};
    // The exact entry makes a record of just its three arguments and does not look at the
    // defaults, so it suits only classes whose fields are all passed.
    const Value exact = Value::from_bits(zevo_jit_construct_exact3(&cls, num(1), num(2), num(3)));
    // The plain entry starts from the defaults 7 8 9 10 and puts the arguments over the first two,
    // which leaves 1 2 9 10. No VM is needed for this.
    const Value plain = Value::from_bits(zevo_jit_construct_plain2(nullptr, &cls, num(1), num(2)));
    ASSERT_TRUE(exact.is_instance() && plain.is_instance());
    const auto fields = [](Value v) {
        std::string text;
        for (Value f : v.as_instance()->fields) text += f.to_str() + " ";
        return text;
    };
    EXPECT_EQ(fields(exact), "1 2 3 ");
    EXPECT_EQ(fields(plain), "1 2 9 10 ");
    // The record points at the class itself and not at a copy, so the class must outlive its
    // records.
    EXPECT_EQ(exact.as_instance()->class_info, &cls);
    EXPECT_EQ(plain.as_instance()->type_name(), "P");
}

TEST_F(NativeRuntime, AnAllocatingNativeLoopLetsTheCollectorRun) {
    // Every iteration makes a string nothing keeps: without the loop's
    // safepoint all of them would live until the run ends.
    JitChunk chunk = compile_program(
        "i is 0\nwhile i < 200000 do\n  s is \"n\" + i\n  i is i + 1\nend\nprint s\n");
    JitFuncInfo record;
    record.code_start = 0;
    record.code_end = chunk.code.size();
    record.nregs = 256;
    // Compiled once on its own before the run. If the top level were refused, the run would fall
    // back to the interpreter and the count below would say nothing about native loops.
    NativeCompiler compiler(chunk, record, true);
    ASSERT_NE(compiler.compile(), nullptr) << "the top level must run natively";

    // Taken after the program is compiled, so objects made by compilation are not counted as loop
    // garbage.
    const std::size_t objects_before = GC::object_count();
    JitVM vm;
    vm.jit_enabled = true;
    const auto r = run_chunk(vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "n199999\n");
    // The loop makes at least 200000 strings. Staying below a tenth of that is possible only if
    // collections happened while it was running.
    EXPECT_LT(GC::object_count() - objects_before, 20000u);
}

}  // namespace

namespace {

TEST_F(NativeRuntime, AStoreToAGlobalPastTheVectorIsIgnoredInBothModes) {
    // Hand-made code only (a bytecode file with such an index is refused):
    // the store of `y` is pointed past the globals vector.
    for (const bool native : {false, true}) {
        JitChunk chunk = compile_program("x is 7\ny is 1\nprint(x)\n");
        // Three above the number of globals, so the index is out of range in both modes.
        const auto past = static_cast<std::int32_t>(chunk.global_names.size() + 3);
        bool moved = false;
        for (JitInst& in : chunk.code) {
            // The store is found by the name behind its index, so the test does not depend on the
            // order in which globals are numbered.
            if (in.opcode() == JitOp::STORE_GLOBAL && chunk.global_names[static_cast<std::size_t>(in.aux)] == "y") {
                in.aux = past;
                moved = true;
            }
        }
        // If no store matched, the program would be unchanged and the checks below would pass
        // without testing anything.
        ASSERT_TRUE(moved);
        JitVM vm;
        vm.jit_enabled = native;
        const auto r = run_chunk(vm, chunk);
        ASSERT_FALSE(r.threw) << native << ": " << r.message;
        EXPECT_EQ(r.out, "7\n") << native;
        // Holding the index would take at least past + 1 entries, so a smaller size shows that the
        // store did not enlarge the vector to fit.
        EXPECT_LT(vm.globals.size(), static_cast<std::size_t>(past) + 1) << native << ": the vector grew";
    }
    // The entry point itself, as native code calls it.
    JitVM vm;
    vm.globals.assign(2, Value::nil());
    // Two globals exist, so index 5 is too high and -1 too low. Both must leave the vector at two
    // entries.
    zevo_jit_store_global(&vm, 5, Value::number(1).bits);
    zevo_jit_store_global(&vm, -1, Value::number(1).bits);
    EXPECT_EQ(vm.globals.size(), 2u);
    // A store in range writes the value and also marks the global as defined, which tells a stored
    // global from one that was never assigned.
    zevo_jit_store_global(&vm, 1, Value::number(4).bits);
    EXPECT_EQ(vm.globals[1].as_num(), 4.0);
    // The set-up sized only globals, so the length of the flag vector is checked before it is
    // indexed.
    ASSERT_GE(vm.global_defined.size(), 2u);
    EXPECT_TRUE(vm.global_defined[1]);
}

}  // namespace
