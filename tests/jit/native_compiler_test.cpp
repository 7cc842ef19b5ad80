// The native compiler's driver: which ranges compile, the prologue and
// epilogue bytes, and what compiled code leaves in the register window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/chunk.h"
#include "jit/hex_text.h"
#include "jit/native_compiler.h"
#include "jit/native_entry.h"
#include "vm/vm.h"

namespace {

// Comparing hex text rather than raw bytes lets a mismatch print both instruction sequences in the
// failure message.
std::string code_of(const NativeFunc& fn) { return hex(fn.code.base(), fn.code.code_size()); }

// The zero between b and aux is the c operand and the -1 is str, the value that names no string. A
// case that needs either one has to set the field itself.
JitInst op(JitOp o, std::uint16_t a = 0, std::uint16_t b = 0, std::int32_t aux = 0) {
    return JitInst(o, a, b, 0, aux, -1, 1);
}

// A chunk whose only function covers every instruction, with two constants.
JitChunk chunk_of(std::vector<JitInst> code) {
    // The chunk owns the code and constants, and a NativeCompiler is built over it by the tests
    // below, so it is kept in a local variable until compile() has returned.
    JitChunk chunk;
    chunk.code = std::move(code);
    // Index 0 is 2.5 and index 1 is -7, so an aux of 2 is the first constant index past the table.
    // The refusal cases below use exactly that.
    chunk.constants = {Value::number(2.5), Value::number(-7)};
    JitFuncInfo fn;
    fn.code_start = 0;
    // Ranges are half open: code_end is the index after the last instruction.
    fn.code_end = chunk.code.size();
    // The byte tests depend on this 8, since the entry clears the whole window, two registers per
    // store, with four stores.
    fn.nregs = 8;
    chunk.functions.push_back(fn);
    return chunk;
}

// Compiles functions[0] only; other records in the chunk matter as nested bodies or lambda
// targets. A refused range gives a null pointer, so callers test the result before they touch the
// code.
std::unique_ptr<NativeFunc> compile(const JitChunk& chunk, bool top = false) {
    NativeCompiler compiler(chunk, chunk.functions[0], top);
    return compiler.compile();
}

// The entry sequence of a function. The bytes are matched exactly, so a change of saved registers,
// frame size or argument registers in the emitter must be repeated here and in the top-level
// sequence and the tail.
const char* const kPrologue = "53 41 54 41 55 48 83 EC 30 49 89 CD 48 89 D3 4D 89 C4";
// The function prologue with extra bytes in its middle, before the arguments are moved to their
// saved registers.
const char* const kTopPrologue = "53 41 54 41 55 48 83 EC 30 48 33 C0 48 89 44 24 28 49 89 CD 48 89 D3 4D 89 C4";
// Leaves the frame with the result already in place. Both a value return and the nil epilogue end
// in these bytes, and they must undo the prologue in reverse order.
const char* const kTail = "48 83 C4 30 41 5D 41 5C 5B C3";
// A function's entry clears the registers of its window that its code could
// show before writing them: here all eight (pxor xmm5; four movdqu).
const char* const kClearAll =
    "66 0F EF ED F3 0F 7F AB 00 00 00 00 F3 0F 7F AB 10 00 00 00 F3 0F 7F AB 20 00 00 00 F3 0F 7F AB 30 00 00 00";
// Loads nil as the result and then runs the tail. RETURN_NONE, HALT and running off the end of the
// range share it.
const char* const kNilEpilogue = "48 B8 00 00 00 00 00 00 FC 7F 48 83 C4 30 41 5D 41 5C 5B C3";

// The compiler closes a range with a nil epilogue even when the last instruction already returned.
// That is why RETURN_NONE expects the epilogue twice, RETURN_VAL expects its own load and tail and
// then the epilogue, and a body of NOP and DEF_FUNC expects it once. The top-level case has no
// clearing stores, unlike the function cases.
TEST(NativeCompiler, PrologueAndEpilogueBytes) {
    struct Case {
        const char* name;
        std::vector<JitInst> code;
        bool top;
        std::string bytes;
    };
    // Returning register 2 is a load from the window followed by the common tail, with no jump to
    // a shared exit.
    const std::string ret2 = std::string("48 8B 83 10 00 00 00 ") + kTail;
    const Case cases[] = {
        {"function returning nil", {op(JitOp::RETURN_NONE)}, false,
         std::string(kPrologue) + " " + kClearAll + " " + kNilEpilogue + " " + kNilEpilogue},
        {"function returning register 2", {op(JitOp::RETURN_VAL, 2)}, false,
         std::string(kPrologue) + " " + kClearAll + " " + ret2 + " " + kNilEpilogue},
        {"top level", {op(JitOp::HALT)}, true, std::string(kTopPrologue) + " " + kNilEpilogue + " " + kNilEpilogue},
        {"no code for NOP and DEF_FUNC", {op(JitOp::NOP), op(JitOp::DEF_FUNC)}, false,
         std::string(kPrologue) + " " + kClearAll + " " + kNilEpilogue},
    };
    for (const Case& c : cases) {
        const JitChunk chunk = chunk_of(c.code);
        auto fn = compile(chunk, c.top);
        ASSERT_TRUE(fn) << c.name;
        EXPECT_EQ(code_of(*fn), c.bytes) << c.name;
        EXPECT_TRUE(fn->code.registered()) << c.name;
        // Nothing in these bodies needs more than the nregs of 8 that chunk_of sets, so the count
        // comes through unchanged.
        EXPECT_EQ(fn->register_count, 8) << c.name;
        EXPECT_EQ(fn->used_guarded_record_scalar_replacement, 0) << c.name;
        EXPECT_EQ(fn->used_no_alias_record_reuse, 0) << c.name;
    }
}

// The list is checked in both directions. An opcode that gains native support must leave the list,
// and a new opcode without support must join it, or one of the 256 rounds fails.
TEST(NativeCompiler, RefusesOnlyTheOpcodesThatStayInterpreted) {
    // Builtin commands, super calls, upvalues, containers, division, try
    // blocks and module loading; every byte past the opcodes too.
    const std::vector<JitOp> refused = {
        JitOp::LOAD_UPVAL,  JitOp::STORE_UPVAL, JitOp::DIV,        JitOp::CALL_BUILTIN,
        JitOp::SUPER_CALL,  JitOp::MAKE_ARRAY, JitOp::MAKE_DICT,    JitOp::INDEX_GET,
        JitOp::INDEX_SET,   JitOp::OP_IN,       JitOp::NEW_INSTANCE, JitOp::TRY_BEGIN,
        JitOp::TRY_END,     JitOp::OP_THROW,    JitOp::FOREACH_NEXT, JitOp::DICT_KEYS,  JitOp::USE_LIB};
    for (int o = 0; o < 256; ++o) {
        JitInst first = op(JitOp::NOP);
        // The raw byte is written because values from kJitOpCount up have no JitOp name.
        first.op = static_cast<std::uint8_t>(o);
        // With its operands at zero, only the opcode can cause a refusal: a jump goes to index 0,
        // a constant load takes entry 0 and a lambda names function 0, all of which exist.
        const JitChunk chunk = chunk_of({first, op(JitOp::RETURN_NONE)});
        // Starts true for a real opcode and drops to false once the opcode is found in the list.
        // DIV is below kJitOpCount but listed, so null is expected; byte 255 is false from the
        // start if it lies past the count.
        bool expected = o < kJitOpCount;
        for (JitOp r : refused) expected = expected && static_cast<int>(r) != o;
        EXPECT_EQ(compile(chunk) != nullptr, expected) << "opcode " << o;
    }
}

TEST(NativeCompiler, RefusesLambdasOverTheEnclosingClosuresUpvalues) {
    JitChunk chunk = chunk_of({op(JitOp::MAKE_LAMBDA, 0, 0, 1), op(JitOp::RETURN_VAL, 0)});
    JitFuncInfo inner;
    // The first member of the pair tells where the capture comes from: 1 is a local of the
    // enclosing function, 0 is one of that function's own upvalues. The second is the index there.
    inner.upvalues = {{1, 0}};
    chunk.functions.push_back(inner);
    EXPECT_NE(compile(chunk), nullptr) << "captures a local";
    // One capture of the second kind is enough to refuse the function, even though the first
    // capture is still acceptable.
    chunk.functions[1].upvalues.push_back({0, 0});
    EXPECT_EQ(compile(chunk), nullptr) << "captures an upvalue";
    chunk.code[0].aux = 2;
    // Without this the upvalue would still cause the refusal, and the bad function index would not
    // be what is tested. Indexes 0 and 1 exist, so aux 2 is the first bad one.
    chunk.functions[1].upvalues.clear();
    EXPECT_EQ(compile(chunk), nullptr) << "no such function";
}

TEST(NativeCompiler, SkipsTheBodiesOfNestedFunctions) {
    // 0: jump over the body [1, 3) of a function that divides, 3: return.
    JitChunk chunk = chunk_of({op(JitOp::JUMP, 0, 0, 3), op(JitOp::DIV), op(JitOp::RETURN_NONE),
                               op(JitOp::LOAD_CONST, 1, 0, 0), op(JitOp::RETURN_VAL, 1)});
    JitFuncInfo inner;
    // This record is what marks instructions 1 and 2 as another function's body. Without it the
    // DIV at index 1 would count as the outer function's code and refuse the whole compile.
    inner.code_start = 1;
    inner.code_end = 3;
    chunk.functions.push_back(inner);
    auto fn = compile(chunk);
    ASSERT_NE(fn, nullptr);
    std::vector<Value> window(8, Value::nil());
    // A null VM is enough here because the compiled path is a forward jump, a constant load and a
    // return. The window must have at least the function's eight registers, since the entry writes
    // to them.
    EXPECT_EQ(jit_enter_native(fn->entry, nullptr, window.data(), chunk.constants.data()).bits, Value::number(2.5).bits);
    // Index 1 lies inside the outer range [0, 5), but no native code is emitted for it, so the
    // jump has no address to go to.
    chunk.code[0].aux = 1;  // a jump into the body cannot be compiled
    EXPECT_EQ(compile(chunk), nullptr);
}

// Each case breaks one thing, so a null result can be traced to that rule.
TEST(NativeCompiler, RefusesBadRangesConstantsAndJumps) {
    struct Case {
        const char* name;
        std::vector<JitInst> code;
        std::uint64_t begin, end;
    };
    // This code compiles over its full range [0, 3), so in the first three cases the bounds alone
    // are at fault.
    const std::vector<JitInst> three = {op(JitOp::NOP), op(JitOp::LOAD_NIL), op(JitOp::RETURN_NONE)};
    const Case cases[] = {
        {"empty range", three, 1, 1},
        {"reversed range", three, 2, 1},
        {"range past the code", three, 0, 4},
        {"constant past the table", {op(JitOp::LOAD_CONST, 0, 0, 2), op(JitOp::RETURN_NONE)}, 0, 2},
        {"negative constant", {op(JitOp::LOAD_CONST, 0, 0, -1), op(JitOp::RETURN_NONE)}, 0, 2},
        {"jump before the range", {op(JitOp::NOP), op(JitOp::JUMP, 0, 0, 0), op(JitOp::RETURN_NONE)}, 1, 3},
        {"jump to the range's end", {op(JitOp::JUMP, 0, 0, 2), op(JitOp::RETURN_NONE), op(JitOp::NOP)}, 0, 2},
        {"jump past the code", {op(JitOp::JUMP, 0, 0, 9), op(JitOp::RETURN_NONE)}, 0, 2},
        {"negative jump", {op(JitOp::JUMP, 0, 0, -1), op(JitOp::RETURN_NONE)}, 0, 2},
        {"refused opcode after good ones", {op(JitOp::LOAD_NIL), op(JitOp::DIV), op(JitOp::RETURN_NONE)}, 0, 3},
    };
    // The jump cases show that a target must lie in the function's own range, not merely in the
    // chunk. With range [0, 2) a jump to 2 is refused although instruction 2 exists, and with
    // range [1, 3) a jump to 0 is refused for the same reason.
    for (const Case& c : cases) {
        JitChunk chunk = chunk_of(c.code);
        // Replaces the full range that chunk_of set.
        chunk.functions[0].code_start = c.begin;
        chunk.functions[0].code_end = c.end;
        EXPECT_EQ(compile(chunk), nullptr) << c.name;
    }
    // A method compiler refuses the same way.
    const JitChunk chunk = chunk_of(three);
    // This constructor takes the range directly, here the empty [2, 2), with no parameters and 8
    // registers.
    NativeCompiler method(chunk, 2, 2, 0, 8, true);
    EXPECT_EQ(method.compile(), nullptr);
}

// Runs the code and checks both the returned word and the window afterwards, because the
// interpreter and the collector work on the same registers and a result kept only in a machine
// register would be lost to them.
TEST(NativeCompiler, CompiledCodeReturnsAndStoresValues) {
    struct Case {
        const char* name;
        std::vector<JitInst> code;
        std::uint64_t result;
        // With -1 the word below is not looked at.
        int reg;               // a register to check afterwards, -1 for none
        std::uint64_t reg_word;
    };
    const std::uint64_t k0 = Value::number(2.5).bits, k1 = Value::number(-7).bits;
    const std::uint64_t arg = Value::number(41).bits;
    // In the "jump back" case control goes 0, 3, 1, 2: the first jump is forward, the one at 3
    // goes back to 1, which loads -7 into register 5, and 2 returns it. In the "falls off the end"
    // case the result is nil while register 1 keeps the 2.5 it was given.
    const Case cases[] = {
        {"constant", {op(JitOp::LOAD_CONST, 3, 0, 1), op(JitOp::RETURN_VAL, 3)}, k1, 3, k1},
        {"nil", {op(JitOp::LOAD_NIL, 0), op(JitOp::RETURN_VAL, 0)}, Value::kNil, 0, Value::kNil},
        {"true", {op(JitOp::LOAD_BOOL, 4, 0, 1), op(JitOp::RETURN_VAL, 4)}, Value::kTrue, 4, Value::kTrue},
        {"any nonzero aux is true", {op(JitOp::LOAD_BOOL, 4, 0, -3), op(JitOp::RETURN_VAL, 4)}, Value::kTrue, -1, 0},
        {"false", {op(JitOp::LOAD_BOOL, 4, 0, 0), op(JitOp::RETURN_VAL, 4)}, Value::kFalse, 4, Value::kFalse},
        {"parameter moved", {op(JitOp::MOVE, 7, 0), op(JitOp::RETURN_VAL, 7)}, arg, 7, arg},
        {"parameter returned", {op(JitOp::RETURN_VAL, 0)}, arg, 0, arg},
        {"falls off the end", {op(JitOp::LOAD_CONST, 1, 0, 0)}, Value::kNil, 1, k0},
        {"RETURN_NONE", {op(JitOp::LOAD_CONST, 1, 0, 0), op(JitOp::RETURN_NONE)}, Value::kNil, 1, k0},
        {"HALT", {op(JitOp::HALT), op(JitOp::RETURN_VAL, 0)}, Value::kNil, -1, 0},
        {"jump over a return",
         {op(JitOp::JUMP, 0, 0, 2), op(JitOp::RETURN_VAL, 0), op(JitOp::LOAD_CONST, 2, 0, 0), op(JitOp::RETURN_VAL, 2)},
         k0, -1, 0},
        {"jump back",
         {op(JitOp::JUMP, 0, 0, 3), op(JitOp::LOAD_CONST, 5, 0, 1), op(JitOp::RETURN_VAL, 5), op(JitOp::JUMP, 0, 0, 1)},
         k1, 5, k1},
    };
    for (const Case& c : cases) {
        JitChunk chunk = chunk_of(c.code);
        // Declaring the parameter also keeps the entry from clearing register 0. Without it the
        // argument would be replaced before the first instruction could read it.
        chunk.functions[0].params = {"n"};  // register 0 holds the argument
        auto fn = compile(chunk);
        ASSERT_TRUE(fn) << c.name;
        // The filler is the number 0, so a register that should end as nil, a boolean or a
        // constant cannot pass by being left alone.
        std::vector<Value> window(8, Value::number(0));
        window[0] = Value::from_bits(arg);
        JitVM vm;  // a backward jump counts down its safepoint counter
        const std::uint32_t countdown = vm.native_safepoints;
        const Value result = jit_enter_native(fn->entry, &vm, window.data(), chunk.constants.data());
        EXPECT_EQ(result.bits, c.result) << c.name;
        // Only the jump from 3 to 1 goes backward and it runs once, so the counter drops by one
        // there and by none in the cases with forward jumps.
        EXPECT_EQ(countdown - vm.native_safepoints, std::string(c.name) == "jump back" ? 1u : 0u) << c.name;
        if (c.reg >= 0) {
            EXPECT_EQ(window[static_cast<std::size_t>(c.reg)].bits, c.reg_word) << c.name;
        }
    }
}

// A short lambda is left alone only when the site that learned it sits in code that itself stays
// interpreted. Each later case changes one of these conditions and expects the lambda or function
// to compile.
TEST(NativeCompiler, LeavesShortLambdasThatOnlyInterpretedCodeCallsToTheInterpreter) {
    // 0: the top level jumps over the callee's body [1, stop), then calls
    // it through a register (the site learned the callee) and runs `tail`.
    struct Case {
        const char* name;
        // An empty name is what makes the record a lambda.
        const char* callee_name;
        std::vector<JitInst> body;  // indexes from 1
        std::int32_t learned;       // the site's callee, -1 when it learned none
        JitOp tail;                 // DIV keeps the top level interpreted
        bool compiled;
    };
    const std::vector<JitInst> square = {op(JitOp::MUL), op(JitOp::RETURN_VAL, 0)};
    // The body starts at index 1, so the conditional jump at index 2 goes back to 1 and forms a
    // loop.
    const std::vector<JitInst> looping = {op(JitOp::MUL), op(JitOp::JUMP_IF_TRUE, 0, 0, 1), op(JitOp::RETURN_VAL, 0)};
    // With the return added below the body has 50 instructions, against two in the short one.
    std::vector<JitInst> long_body(49, op(JitOp::MUL));
    long_body.push_back(op(JitOp::RETURN_VAL, 0));
    const Case cases[] = {
        {"lambda called from interpreted code", "", square, 0, JitOp::DIV, false},
        {"lambda called from native code", "", square, 0, JitOp::NOP, true},
        {"named function", "square", square, 0, JitOp::DIV, true},
        {"lambda with a loop", "", looping, 0, JitOp::DIV, true},
        {"long lambda", "", long_body, 0, JitOp::DIV, true},
        {"lambda no site is known to call", "", square, -1, JitOp::DIV, true},
    };
    for (const Case& c : cases) {
        JitChunk chunk;
        // Index of the first instruction after the body. For the two-instruction body it is 3: the
        // jump at 0 goes to 3, the call is at 3, the tail at 4 and HALT at 5.
        const auto stop = static_cast<std::int32_t>(1 + c.body.size());
        chunk.code.push_back(op(JitOp::JUMP, 0, 0, stop));
        chunk.code.insert(chunk.code.end(), c.body.begin(), c.body.end());
        chunk.code.push_back(op(JitOp::CALL_FUNC, 2, 1, 1));
        chunk.code.push_back(op(c.tail));
        chunk.code.push_back(op(JitOp::HALT));
        JitFuncInfo fn;
        fn.name = c.callee_name;
        fn.params = {"x"};
        fn.code_start = 1;
        fn.code_end = static_cast<std::uint64_t>(stop);
        fn.nregs = 8;
        chunk.functions.push_back(fn);
        // What the interpreter's copy of the site learned.
        std::vector<JitInst> caches = chunk.code;
        // Index stop is the CALL_FUNC. The slot holds the callee's index in chunk.functions, so 0
        // means the record pushed above.
        caches[static_cast<std::size_t>(stop)].ic_slot = c.learned;
        NativeCompiler compiler(chunk, chunk.functions[0], false);
        // The learned callee is read from this copy, not from chunk.code, so the two must have the
        // same indexes. The compiler keeps only the pointer, and the copy has to live until
        // compile() returns.
        compiler.cache_code = &caches;
        EXPECT_EQ(compiler.compile() != nullptr, c.compiled) << c.name;
    }
}

}  // namespace

#include "vm/vm_test_support.h"

namespace {

TEST(NativeCompilerMethod, AMethodWindowHoldsTheReceiverEveryParameterAndTheCountRegister) {
    // Forty parameters, the last defaulted: the argument-count register lies
    // above them all. Even a register count given too small (a record from
    // a bytecode file may say 0, which means 32) is widened as a function's is.
    std::string params;
    // Builds "p0, p1, ... p39"; the text after it gives the last one its default, which is what
    // calls for an argument-count register.
    for (int i = 0; i < 40; ++i) params += (i ? ", p" : "p") + std::to_string(i);
    JitChunk chunk = zevo_vm_test::compile_program("class W do\n  func m(" + params +
                                                   " is 1) do\n    return p0 + p39\n  end\nend\n");
    const JitMethodInfo& m = chunk.classes.at(0).methods.at("m");
    // self, p0 .. p39 and the count register.
    const std::uint64_t least = m.params.size() + 2;
    // The VM's own frame size for the method. It must be no smaller than what the compiled code
    // uses, or native code would write past the frame.
    const std::uint64_t regs = JitVM::method_frame_regs(chunk, m);
    ASSERT_GE(regs, least);
    // For counts 0 and 32 the result is 42, that is 40 parameters plus two; the full frame size is
    // already large enough and is kept.
    for (const std::uint32_t given : {0u, 32u, static_cast<std::uint32_t>(regs)}) {
        NativeCompiler compiler(chunk, m.code_start, m.code_end, m.params.size(), given, true, 0, 0);
        EXPECT_EQ(compiler.register_count, std::max<std::uint64_t>(given, least)) << given;
    }
}

}  // namespace
