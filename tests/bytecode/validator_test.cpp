// The structural validator, rule by rule: each case is a small hand-built
// chunk and the exact message it must give ("" when it must pass).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bytecode/validator.h"
#include "vm/gc.h"

namespace {

// A chunk assembled instruction by instruction.
struct Prog {
    // Open to direct changes: `with_function_body` and some tests push instructions or alter table
    // entries here without going through a builder method.
    JitChunk c;

    // Appends, so an instruction's index is its place in the chain, and jump targets and callable
    // ranges in the cases count on that. The builder methods return a reference to the same
    // object; a case copies the finished `Prog` before the temporary at the head of the chain
    // dies, so do not keep such a reference beyond its statement.
    Prog& op(JitOp o, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t cc = 0, std::int32_t aux = 0,
             std::int32_t str = -1) {
        c.code.emplace_back(o, a, b, cc, aux, str, 1);
        return *this;
    }
    // The range is half-open, [start, end), in instruction indexes, and is stored unchecked so
    // that cases can give bad ones. Parameters and defaults get the same count, which is the most
    // defaults a callable may have; a case that wants too many pushes one more through `edit`. An
    // `nregs` of 0 is stored as 0 and leaves the structural check to use its default frame of 32.
    Prog& func(std::uint64_t start, std::uint64_t end, std::uint16_t nregs = 0, std::size_t nparams = 0,
               std::vector<UpvalueDesc> upvalues = {}) {
        JitFuncInfo fn;
        fn.code_start = start;
        fn.code_end = end;
        fn.nregs = nregs;
        fn.params.assign(nparams, "p");
        fn.defaults.assign(nparams, Value::nil());
        fn.upvalues = std::move(upvalues);
        c.functions.push_back(std::move(fn));
        return *this;
    }
    // A class with fields x0, x1, ... in slots 0, 1, ...
    Prog& cls(const std::string& name, const std::string& parent = "", int nfields = 0) {
        // Slots and defaults are built to agree: `nfields` 2 gives x0 in slot 0, x1 in slot 1 and
        // two nil defaults. Cases about fields then break exactly one side with `edit`, so that
        // the message can come from one rule alone.
        JitClassInfo k;
        k.name = name;
        k.parent = parent;
        for (int i = 0; i < nfields; ++i) k.field_index.emplace("x" + std::to_string(i), i);
        k.field_defaults.assign(static_cast<std::size_t>(nfields), Value::nil());
        c.classes.push_back(std::move(k));
        return *this;
    }
    // Adds to the class named last, so `cls` must come earlier in the chain; with no class yet,
    // `back()` is undefined behaviour. `nparams` leaves out the receiver, which needs a register
    // of its own: two parameters need an `nregs` of at least 3.
    Prog& method(const std::string& key, std::uint64_t start, std::uint64_t end, std::uint16_t nregs,
                 std::size_t nparams = 0) {
        JitMethodInfo m;
        m.name = key;
        m.code_start = start;
        m.code_end = end;
        m.nregs = nregs;
        m.params.assign(nparams, "p");
        m.defaults.assign(nparams, Value::nil());
        c.classes.back().methods.emplace(key, std::move(m));
        return *this;
    }
    // Replaces the whole table, so a second call drops the first list. An instruction refers to a
    // string by its position here.
    Prog& strings(std::vector<std::string> s) {
        c.strings = std::move(s);
        return *this;
    }
    // Replaces the table without removing repeats, which lets a case hold the same name twice.
    Prog& globals(std::vector<std::string> g) {
        c.global_names = std::move(g);
        return *this;
    }
    // Sets the frame size of top-level code. Left at 0, the structural check takes 256 registers,
    // while the check of class-default markers uses the stored 0 as it is.
    Prog& top(std::uint16_t regs) {
        c.top_regs = regs;
        return *this;
    }
    // For damage the other methods cannot express. `fn` runs at once, at its place in the chain,
    // so it sees only what was added before it; an edit of `classes[0]` has to follow `cls`.
    Prog& edit(const std::function<void(JitChunk&)>& fn) {
        fn(c);
        return *this;
    }
};

// Both checks in the loader's order; the message, or "" when both pass.
std::string validate(const JitChunk& c) {
    // Both checks report by throwing, and the first throw ends the run. A case that expects a
    // marker message must therefore satisfy the structural check completely, or that check's
    // message comes back instead. Exceptions not derived from std::runtime_error pass through and
    // fail the test.
    try {
        validate_chunk_structure(c, "p.bc");
        validate_default_markers(c, "p.bc");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Skips the structural check to reach marker messages that it would otherwise preempt, such as the
// one for a callable range outside the code.
std::string markers_only(const JitChunk& c) {
    try {
        validate_default_markers(c, "p.bc");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// `detail` is what follows "Invalid bytecode in p.bc: "; a text that starts
// with "Invalid " is a whole message of its own form; "" means the chunk
// must pass.
struct Case {
    const char* name;
    Prog prog;
    std::string detail;
};

// Uses EXPECT, so one failing case does not hide the ones after it, and prints the case's name as
// the only clue to which row failed.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& k : cases) {
        std::string want = k.detail;
        // `rfind` with position 0 can match only at the start, so this is a prefix test.
        // "duplicate global name 'g'" becomes "Invalid bytecode in p.bc: duplicate global name
        // 'g'", while a text that already starts with "Invalid " and the empty text stay as they
        // are.
        if (!want.empty() && want.rfind("Invalid ", 0) != 0) want = "Invalid bytecode in p.bc: " + want;
        EXPECT_EQ(validate(k.prog.c), want) << k.name;
    }
}

// A function [1, 1 + n) after a top-level JUMP over it, then HALT.
Prog with_function_body(const std::vector<JitInst>& body, std::uint16_t nregs = 0, std::size_t nparams = 0,
                        std::vector<UpvalueDesc> upvalues = {}) {
    // The leading JUMP is needed because falling through into a callable is itself an error. With
    // a body of two, the JUMP goes to 3, the function is [1, 3) and HALT sits at 3. Body
    // instruction 0 is thus instruction 1 in messages, and targets inside the body must be given
    // as indexes of the whole chunk.
    Prog p;
    p.op(JitOp::JUMP, 0, 0, 0, static_cast<std::int32_t>(body.size() + 1));
    for (const JitInst& in : body) p.c.code.push_back(in);
    p.op(JitOp::HALT);
    p.func(1, body.size() + 1, nregs, nparams, std::move(upvalues));
    return p;
}

// Same argument order and defaults as `Prog::op`, but yields a value, for function bodies and for
// replacing an instruction in place.
JitInst I(JitOp o, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0, std::int32_t aux = 0,
          std::int32_t str = -1) {
    return JitInst(o, a, b, c, aux, str, 1);
}

// Shared by the validator tests because their chunks hold `Value` objects.
class ValidatorTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when the chunks and cases local to it are already
    // destroyed, so none of them outlives the shutdown.
    void TearDown() override { GC::shutdown(); }
};

// Most limits appear as a pair, the last value accepted and the first one refused. The section cap
// is 0x100000 entries, so one more fails; an upvalue index may be 65534 but not 65535; an unsized
// function has 32 registers, so 32 parameters fit and 33 do not. An empty range [0, 0) is refused
// like one that runs past the code.
TEST_F(ValidatorTest, TablesNamesAndRanges) {
    run_cases({
        {"empty chunk", Prog(), ""},
        {"too many constants", Prog().edit([](JitChunk& c) { c.constants.assign(0x100001, Value::nil()); }),
         "section count exceeds loader limit"},
        {"constants at the cap", Prog().edit([](JitChunk& c) { c.constants.assign(0x100000, Value::nil()); }), ""},
        {"global twice", Prog().globals({"a", "g", "g"}), "duplicate global name 'g'"},
        {"upvalue index 65535", with_function_body({I(JitOp::RETURN_NONE)}, 0, 0, {{1, 65535}}),
         "upvalue index exceeds VM register/index range in function[0]"},
        {"upvalue index 65534", with_function_body({I(JitOp::RETURN_NONE)}, 0, 0, {{0, 65534}}), ""},
        {"empty range", Prog().op(JitOp::HALT).func(0, 0), "callable range is outside code: function[0]"},
        {"range past the code", Prog().op(JitOp::HALT).func(0, 2), "callable range is outside code: function[0]"},
        {"33 parameters in the default frame", with_function_body({I(JitOp::RETURN_NONE)}, 0, 33),
         "parameter registers exceed frame: function[0]"},
        {"32 parameters in the default frame", with_function_body({I(JitOp::RETURN_NONE)}, 0, 32), ""},
        {"more defaults than parameters",
         with_function_body({I(JitOp::RETURN_NONE)}, 4, 1).edit([](JitChunk& c) {
             // The builder gave one parameter and one default; this makes two defaults for one
             // parameter.
             c.functions[0].defaults.push_back(Value::nil());
         }),
         "too many parameter defaults: function[0]"},
    });
}

TEST_F(ValidatorTest, ClassesAndTheirMethods) {
    // The literal is split after \x1f because a hex escape takes in as many hex digits as follow
    // it, and the "f" of "field_init" is one. Written as a single literal, the escape would
    // swallow that letter.
    const std::string init = std::string("\x1f") + "field_init";
    // Where a row tests one rule, the rest of its chunk is kept valid. The initializer with a
    // parameter has 2 registers, enough for receiver and parameter, so the refusal comes from the
    // parameter alone. A method with two parameters fails in 2 registers and passes in 3, because
    // the receiver takes one. RETURN_NONE after HALT is the method body [1, 2); in the row for a
    // range outside the code it is left out.
    run_cases({
        {"plain class", Prog().op(JitOp::HALT).cls("A", "", 2), ""},
        {"empty class name", Prog().op(JitOp::HALT).cls("A").cls(""), "class[1] has an empty name"},
        // A later definition replaces the earlier one when it runs.
        {"class twice", Prog().op(JitOp::HALT).cls("A").cls("A"), ""},
        {"fewer defaults than fields",
         Prog().op(JitOp::HALT).cls("A", "", 2).edit([](JitChunk& c) { c.classes[0].field_defaults.pop_back(); }),
         "class field index/default counts differ: A"},
        {"slot equal to the default count",
         Prog().op(JitOp::HALT).cls("A", "", 1).edit([](JitChunk& c) { c.classes[0].field_index["x0"] = 1; }),
         "class field index is out of range: A.x0"},
        {"slots 0 and 0",
         Prog().op(JitOp::HALT).cls("A", "", 2).edit([](JitChunk& c) { c.classes[0].field_index["x1"] = 0; }),
         "duplicate class field slot in A"},
        {"field initializer with a parameter",
         Prog().op(JitOp::HALT).op(JitOp::RETURN_NONE).cls("A").method(init, 1, 2, 2, 1),
         "hidden field initializer must not have parameters: A"},
        {"field initializer without parameters",
         Prog().op(JitOp::HALT).op(JitOp::RETURN_NONE).cls("A").method(init, 1, 2, 1), ""},
        {"method range outside", Prog().op(JitOp::HALT).cls("A").method("m", 1, 2, 1),
         "callable range is outside code: class[0].m"},
        {"method without room for its receiver",
         Prog().op(JitOp::HALT).op(JitOp::RETURN_NONE).cls("A").method("m", 1, 2, 2, 2),
         "parameter registers exceed frame: class[0].m"},
        {"method with room for its receiver",
         Prog().op(JitOp::HALT).op(JitOp::RETURN_NONE).cls("A").method("m", 1, 2, 3, 2), ""},
        {"method with too many defaults",
         Prog().op(JitOp::HALT).op(JitOp::RETURN_NONE).cls("A").method("m", 1, 2, 3).edit([](JitChunk& c) {
             // This method was built with no parameters, so a single default is already one too
             // many.
             c.classes[0].methods["m"].defaults.push_back(Value::nil());
         }),
         "too many parameter defaults: class[0].m"},
    });
}

// The interpreter runs programs whose parents loop (its walks of a parent
// chain are bounded), so a file may hold them too.
TEST_F(ValidatorTest, InheritanceCycles) {
    // The expected text is "" throughout, so these rows guard against a rule that refuses loops as
    // much as against a walk that does not end. In "cycle reached from outside", Z is not on the
    // loop: following parents goes Z, B, C, B, and never returns to Z. A parent that names no
    // class passes too.
    run_cases({
        {"own parent", Prog().op(JitOp::HALT).cls("A", "A"), ""},
        {"two-class cycle", Prog().op(JitOp::HALT).cls("A", "B").cls("B", "A"), ""},
        {"cycle reached from outside", Prog().op(JitOp::HALT).cls("Z", "B").cls("B", "C").cls("C", "B"), ""},
        {"cycle through a second definition", Prog().op(JitOp::HALT).cls("A").cls("B", "A").cls("A", "B"), ""},
        {"unknown parent", Prog().op(JitOp::HALT).cls("A", "Missing"), ""},
        {"chain into a finished walk", Prog().op(JitOp::HALT).cls("A", "B").cls("B").cls("C", "A"), ""},
    });
}

// Two callables may be apart, or one may lie inside the other with a later start. Sharing a start
// is refused even when one range holds the other, as [1, 4) and [1, 3) show, and so is the same
// range twice. Functions and methods are compared with each other under the same rule.
TEST_F(ValidatorTest, CallableRangesNestStrictly) {
    // Code: 0 JUMP 4, 1..3 function bodies, 4 HALT.
    auto code = [] {
        // The second JUMP lets the outer function [1, 4) step over a callable at [2, 3): 1 goes to
        // 3, so nothing falls through into 2. Without it the "nested" row would fail on control
        // flow instead of testing the ranges.
        Prog p;
        p.op(JitOp::JUMP, 0, 0, 0, 4).op(JitOp::JUMP, 0, 0, 0, 3).op(JitOp::RETURN_NONE).op(JitOp::RETURN_NONE);
        // The lambda's return type is deduced as `Prog`, not `Prog&`, so the local object is
        // copied out rather than returned by reference.
        return p.op(JitOp::HALT);
    };
    run_cases({
        {"nested", code().func(1, 4).func(2, 3), ""},
        {"same start, one holding the other", code().func(1, 4).func(1, 3),
         "overlapping callable ranges: function[0] and function[1]"},
        {"same range twice", code().func(1, 4).func(1, 4),
         "overlapping callable ranges: function[0] and function[1]"},
        {"crossing", code().func(1, 3).func(2, 4), "overlapping callable ranges: function[0] and function[1]"},
        {"method inside a function", code().func(1, 4).cls("A").method("m", 2, 3, 1), ""},
        {"method crossing a function", code().func(1, 3).cls("A").method("m", 2, 4, 1),
         "overlapping callable ranges: function[0] and class[0].m"},
    });
}

// A field must be below the frame size, but a window may end exactly at it. Three dict pairs from
// R10 take R10 to R15, which fits 16 registers and not 15. An empty array may start at R8 in a
// frame of 8, since it covers nothing, yet not at R9.
TEST_F(ValidatorTest, RegistersAgainstTheFrame) {
    // The receiver counts as part of a method call's window: at R7 of 8 it fits alone, and one
    // argument would need R8. In the rows built by `with_function_body` the fault is at
    // instruction 1, as instruction 0 is the JUMP over the function. Calls that use a name get a
    // string table, so that the name index cannot be the cause of a failure.
    run_cases({
        {"top level default frame is 256", Prog().op(JitOp::MOVE, 0, 300).op(JitOp::HALT),
         "instruction 0: source register R300 exceeds frame size 256"},
        {"top level register 255", Prog().op(JitOp::MOVE, 255, 0).op(JitOp::HALT), ""},
        {"top level sized frame", Prog().top(4).op(JitOp::LOAD_NIL, 4).op(JitOp::HALT),
         "instruction 0: destination register R4 exceeds frame size 4"},
        {"function default frame is 32", with_function_body({I(JitOp::LOAD_NIL, 32), I(JitOp::RETURN_NONE)}),
         "instruction 1: destination register R32 exceeds frame size 32"},
        {"function register 31", with_function_body({I(JitOp::LOAD_NIL, 31), I(JitOp::RETURN_NONE)}), ""},
        {"closing from inside the frame", Prog().top(4).op(JitOp::CLOSE_UPVALS, 3).op(JitOp::HALT), ""},
        {"closing from past the frame", Prog().top(4).op(JitOp::CLOSE_UPVALS, 4).op(JitOp::HALT),
         "instruction 0: first closed register R4 exceeds frame size 4"},
        {"binary right operand", Prog().top(8).op(JitOp::ADD, 0, 1, 8).op(JitOp::HALT),
         "instruction 0: right/key register R8 exceeds frame size 8"},
        {"index set value", Prog().top(8).op(JitOp::INDEX_SET, 0, 1, 9).op(JitOp::HALT),
         "instruction 0: value register R9 exceeds frame size 8"},
        {"foreach iterator", Prog().top(8).op(JitOp::FOREACH_NEXT, 0, 8, 0, 1).op(JitOp::HALT),
         "instruction 0: iterator register R8 exceeds frame size 8"},
        {"dict of 3 pairs from 10 in 16", with_function_body({I(JitOp::MAKE_DICT, 0, 10, 0, 3), I(JitOp::RETURN_NONE)}, 16),
         ""},
        {"dict of 3 pairs from 10 in 15", with_function_body({I(JitOp::MAKE_DICT, 0, 10, 0, 3), I(JitOp::RETURN_NONE)}, 15),
         "instruction 1: dict entry register window exceeds frame"},
        {"empty array at the frame end", Prog().top(8).op(JitOp::MAKE_ARRAY, 0, 8, 0, 0).op(JitOp::HALT), ""},
        {"empty array past the frame end", Prog().top(8).op(JitOp::MAKE_ARRAY, 0, 9, 0, 0).op(JitOp::HALT),
         "instruction 0: array element register window exceeds frame"},
        {"negative argument count", Prog().top(8).op(JitOp::CALL_FUNC, 0, 1, 2, -1).op(JitOp::HALT),
         "instruction 0: argument count is negative"},
        {"arguments past the frame", Prog().top(8).op(JitOp::CALL_FUNC, 0, 1, 6, 3).op(JitOp::HALT),
         "instruction 0: argument register window exceeds frame"},
        {"print window", Prog().top(8).op(JitOp::PRINT, 7, 0, 0, 2).op(JitOp::HALT),
         "instruction 0: print argument register window exceeds frame"},
        {"receiver at the end, no arguments",
         Prog().top(8).strings({"m"}).op(JitOp::METHOD_CALL, 0, 7, 0, 0, 0).op(JitOp::HALT), ""},
        {"receiver at the end, one argument",
         Prog().top(8).strings({"m"}).op(JitOp::METHOD_CALL, 0, 7, 0, 1, 0).op(JitOp::HALT),
         "instruction 0: receiver and method argument register window exceeds frame"},
        {"negative method argument count",
         Prog().top(8).strings({"m"}).op(JitOp::METHOD_CALL, 0, 1, 0, -1, 0).op(JitOp::HALT),
         "instruction 0: method argument count is negative"},
        {"super arguments", Prog().top(8).strings({"m"}).op(JitOp::SUPER_CALL, 0, 4, 0, 5, 0).op(JitOp::HALT),
         "instruction 0: super argument register window exceeds frame"},
        {"constructor arguments", Prog().top(8).strings({"A"}).op(JitOp::NEW_INSTANCE, 0, 8, 0, 1, 0).op(JitOp::HALT),
         "instruction 0: constructor argument register window exceeds frame"},
    });
}

// What `str` means depends on the opcode. For LOAD_GLOBAL it is a flag that may be -1 or 1, but
// not 0. For CALL_FUNC, -1 means no callee name and passes, while DOT_GET and USE_LIB need a real
// string index and refuse -1. DEF_CLASS holds two indexes, the class in `aux` and the global in
// `str`, and the names they lead to must be equal.
TEST_F(ValidatorTest, TableIndexesAndFlags) {
    run_cases({
        {"constant out of range",
         Prog().op(JitOp::LOAD_CONST, 0, 0, 0, 1).op(JitOp::HALT).edit([](JitChunk& c) {
             // One constant makes 0 the sole valid index, so the instruction's 1 is the first one
             // outside the table.
             c.constants.push_back(Value::nil());
         }),
         "instruction 0: constant table index is out of range"},
        {"boolean 2", Prog().op(JitOp::LOAD_BOOL, 0, 0, 0, 2).op(JitOp::HALT),
         "instruction 0: boolean operand must be 0 or 1"},
        {"global out of range", Prog().globals({"g"}).op(JitOp::STORE_GLOBAL, 0, 0, 0, 1).op(JitOp::HALT),
         "instruction 0: global table index is out of range"},
        {"missing-value flag 0", Prog().globals({"g"}).op(JitOp::LOAD_GLOBAL, 0, 0, 0, 0, 0).op(JitOp::HALT),
         "instruction 0: LOAD_GLOBAL missing-value flag is invalid"},
        {"missing-value flags -1 and 1",
         Prog().globals({"g"}).op(JitOp::LOAD_GLOBAL, 0, 0, 0, 0, -1).op(JitOp::LOAD_GLOBAL, 0, 0, 0, 0, 1).op(JitOp::HALT),
         ""},
        {"call without a callee name", Prog().op(JitOp::CALL_FUNC, 0, 1, 2, 0, -1).op(JitOp::HALT), ""},
        {"member read without a name", Prog().op(JitOp::DOT_GET, 0, 1, 0, 0, -1).op(JitOp::HALT),
         "instruction 0: string table index is out of range"},
        {"builtin name past the table", Prog().strings({"print"}).op(JitOp::CALL_BUILTIN, 0, 0, 0, 0, 1).op(JitOp::HALT),
         "instruction 0: string table index is out of range"},
        {"module name missing", Prog().op(JitOp::USE_LIB, 0, 0, 0, 0, -1).op(JitOp::HALT),
         "instruction 0: string table index is out of range"},
        {"DEF_FUNC index", Prog().op(JitOp::DEF_FUNC, 0, 0, 0, 0).op(JitOp::HALT),
         "instruction 0: function table index is out of range"},
        {"DEF_FUNC global", with_function_body({I(JitOp::RETURN_NONE)}).edit([](JitChunk& c) {
             // Inserted before HALT, the new instruction gets index 2, just where the leading JUMP
             // lands, so the function's range [1, 2) stays right. Function index 0 exists but the
             // global table is empty, which leaves `str` 0 as the one fault.
             c.code.insert(c.code.end() - 1, JitInst(JitOp::DEF_FUNC, 0, 0, 0, 0, 0, 1));
         }),
         "instruction 2: global table index is out of range"},
        {"class index", Prog().globals({"A"}).op(JitOp::DEF_CLASS, 0, 0, 0, 0, 0).op(JitOp::HALT),
         "instruction 0: class table index is out of range"},
        {"class global index", Prog().globals({"A"}).cls("A").op(JitOp::DEF_CLASS, 0, 0, 0, 0, 1).op(JitOp::HALT),
         "instruction 0: global table index is out of range"},
        {"class global name", Prog().globals({"B"}).cls("A").op(JitOp::DEF_CLASS, 0, 0, 0, 0, 0).op(JitOp::HALT),
         "instruction 0: class table name does not match its global name"},
        {"class marker", Prog().globals({"A"}).cls("A").op(JitOp::DEF_CLASS, 0, 0, 5, 0, 0).op(JitOp::HALT),
         "instruction 0: class definition marker is invalid"},
        {"plain class definition", Prog().globals({"A"}).cls("A").op(JitOp::DEF_CLASS, 0, 0, 0, 0, 0).op(JitOp::HALT),
         ""},
        {"unknown opcode", Prog().op(static_cast<JitOp>(58)).op(JitOp::HALT), "instruction 0: unknown opcode"},
    });
}

// Each register field is checked before aux and str, and each index by
// what the opcode's aux or str holds.
TEST_F(ValidatorTest, OperandsCheckedInFieldOrderByTheirRoles) {
    // The first five rows hold two faults each, and the message shows which is found first.
    // LOAD_CONST with R4 in a frame of 4 and constant 9 in an empty table must report the
    // register. CALL_FUNC with three arguments from R6 in a frame of 8 must report the window, not
    // callee name 7. Reordering the validator's checks changes these messages even if the same
    // chunks are refused.
    run_cases({
        {"register before constant", Prog().top(4).op(JitOp::LOAD_CONST, 4, 0, 0, 9).op(JitOp::HALT),
         "instruction 0: destination register R4 exceeds frame size 4"},
        {"register before global", Prog().top(4).op(JitOp::STORE_GLOBAL, 5, 0, 0, 9).op(JitOp::HALT),
         "instruction 0: source register R5 exceeds frame size 4"},
        {"register before function", Prog().top(4).op(JitOp::MAKE_LAMBDA, 4, 0, 0, 9).op(JitOp::HALT),
         "instruction 0: destination register R4 exceeds frame size 4"},
        {"catch register before handler", Prog().top(4).op(JitOp::TRY_BEGIN, 4, 0, 0, 9).op(JitOp::HALT),
         "instruction 0: catch value register R4 exceeds frame size 4"},
        {"arguments before callee name", Prog().top(8).op(JitOp::CALL_FUNC, 0, 1, 6, 3, 7).op(JitOp::HALT),
         "instruction 0: argument register window exceeds frame"},
        {"callee name other than -1", Prog().op(JitOp::CALL_FUNC, 0, 1, 2, 0, -2).op(JitOp::HALT),
         "instruction 0: string table index is out of range"},
        {"function defined under no global",
         with_function_body({I(JitOp::RETURN_NONE)}).edit([](JitChunk& c) {
             // A negative `str` means that DEF_FUNC names no global, and -5 serves as well as -1.
             // CALL_FUNC is stricter: there -2 is refused as a string index.
             c.code.insert(c.code.end() - 1, JitInst(JitOp::DEF_FUNC, 0, 0, 0, 0, -5, 1));
         }),
         ""},
        {"negative dict entry count", Prog().top(8).op(JitOp::MAKE_DICT, 0, 1, 0, -1).op(JitOp::HALT),
         "instruction 0: dict entry count is negative"},
        {"member write name", Prog().strings({"x"}).op(JitOp::DOT_SET, 0, 1, 0, 0, 1).op(JitOp::HALT),
         "instruction 0: string table index is out of range"},
        {"constructor name", Prog().op(JitOp::NEW_INSTANCE, 0, 1, 0, 0, -1).op(JitOp::HALT),
         "instruction 0: string table index is out of range"},
        {"loop exit past the end", Prog().op(JitOp::FOREACH_NEXT, 0, 1, 2, 3).op(JitOp::HALT),
         "instruction 0: control-flow target escapes its frame"},
        {"loop exit at the end", Prog().op(JitOp::FOREACH_NEXT, 0, 1, 2, 2).op(JitOp::HALT), ""},
    });
}

// In a descriptor the first number picks the source: 1 is a register of the creating frame, 0 an
// entry in the creating function's own upvalue list. The capture is checked at the MAKE_LAMBDA,
// since the limits are those of the code that creates the lambda.
TEST_F(ValidatorTest, UpvaluesAndCaptures) {
    // Lambda function[1] at [3, 4) is created by function[0] at [1, 6).
    auto outer = [](std::vector<UpvalueDesc> outer_up, std::vector<UpvalueDesc> inner_up, std::uint16_t nregs) {
        // `nregs` and `outer_up` belong to function[0], whose frame and list bound what `inner_up`
        // may name. With 8 registers and one outer upvalue, {1, 7} and {0, 0} are the last that
        // fit; {1, 8} and {0, 1} are each one too far.
        Prog p;
        p.op(JitOp::JUMP, 0, 0, 0, 6)
            .op(JitOp::JUMP, 0, 0, 0, 4)
            .op(JitOp::RETURN_NONE)  // 2: unreachable, keeps 1 -> 3 a jump
            .op(JitOp::RETURN_NONE)  // 3: the lambda
            .op(JitOp::MAKE_LAMBDA, 0, 0, 0, 1)
            .op(JitOp::RETURN_NONE)
            .op(JitOp::HALT);
        // The order of the two calls matters: MAKE_LAMBDA has `aux` 1, so the lambda must be the
        // second record.
        p.func(1, 6, nregs, 0, std::move(outer_up)).func(3, 4, 0, 0, std::move(inner_up));
        return p;
    };
    // Top-level code and methods have no upvalue list, so index 0 is already out of reach there.
    // Captures are checked in list order: with {0, 0} before {1, 99} and no outer upvalues, the
    // message is about the upvalue, not about register 99.
    run_cases({
        {"load in a function", with_function_body({I(JitOp::LOAD_UPVAL, 0, 0, 0, 0), I(JitOp::RETURN_NONE)}, 0, 0, {{1, 0}}),
         ""},
        {"store past the list", with_function_body({I(JitOp::STORE_UPVAL, 0, 0, 0, 1), I(JitOp::RETURN_NONE)}, 0, 0, {{1, 0}}),
         "instruction 1: upvalue access is not valid for this callable frame"},
        {"load at top level", Prog().op(JitOp::LOAD_UPVAL, 0, 0, 0, 0).op(JitOp::HALT),
         "instruction 0: upvalue access is not valid for this callable frame"},
        {"load in a method", Prog().op(JitOp::HALT).op(JitOp::LOAD_UPVAL).op(JitOp::RETURN_NONE).cls("A").method("m", 1, 3, 1),
         "instruction 1: upvalue access is not valid for this callable frame"},
        {"captures fit", outer({{1, 0}}, {{1, 7}, {0, 0}}, 8), ""},
        {"register outside the creating frame", outer({}, {{1, 8}}, 8),
         "instruction 4: lambda captures a register outside the enclosing frame"},
        {"upvalue outside the enclosing closure", outer({{1, 0}}, {{0, 1}}, 8),
         "instruction 4: lambda captures an upvalue outside the enclosing closure"},
        {"first failing capture decides", outer({}, {{0, 0}, {1, 99}}, 8),
         "instruction 4: lambda captures an upvalue outside the enclosing closure"},
        {"outer capture at top level",
         Prog().op(JitOp::JUMP, 0, 0, 0, 2).op(JitOp::RETURN_NONE).op(JitOp::MAKE_LAMBDA, 0, 0, 0, 0).op(JitOp::HALT).func(1, 2, 0, 0, {{0, 0}}),
         "instruction 2: lambda captures an upvalue outside the enclosing closure"},
        {"lambda index", Prog().op(JitOp::MAKE_LAMBDA, 0, 0, 0, 0).op(JitOp::HALT),
         "instruction 0: function table index is out of range"},
    });
}

// A target may equal the end of its own callable: in a function [1, 3) a jump to 3 passes, while 4
// and 0 escape. A target within the range but inside a nested callable gives the other message,
// "enters another callable frame". TRY_BEGIN's handler follows the same rule as a jump.
TEST_F(ValidatorTest, ControlFlowStaysInItsCallable) {
    // In the last row the instructions at 0, 2, 4, 6 and 8 each end the path before a
    // one-instruction function at the next index. Replacing one with an instruction that falls
    // through, as the NOP row does at index 0, must bring the fallthrough message.
    run_cases({
        {"jump to the end of the code", Prog().op(JitOp::JUMP, 0, 0, 0, 1), ""},
        {"jump past the end", Prog().op(JitOp::JUMP, 0, 0, 0, 2), "instruction 0: control-flow target escapes its frame"},
        {"negative target", Prog().op(JitOp::JUMP, 0, 0, 0, -1), "instruction 0: control-flow target escapes its frame"},
        {"top level into a function", with_function_body({I(JitOp::RETURN_NONE)}).edit([](JitChunk& c) { c.code[0].aux = 1; }),
         "instruction 0: control-flow target enters another callable frame"},
        {"function to its own end",
         with_function_body({I(JitOp::JUMP_IF_FALSE, 0, 0, 0, 3), I(JitOp::RETURN_NONE)}), ""},
        {"function past its end",
         with_function_body({I(JitOp::JUMP_IF_TRUE, 0, 0, 0, 4), I(JitOp::RETURN_NONE)}),
         "instruction 1: control-flow target escapes its frame"},
        {"function before its start", with_function_body({I(JitOp::TRY_BEGIN, 0, 0, 0, 0), I(JitOp::RETURN_NONE)}),
         "instruction 1: control-flow target escapes its frame"},
        {"function into a nested function",
         Prog()
             .op(JitOp::JUMP, 0, 0, 0, 5)
             .op(JitOp::JUMP, 0, 0, 0, 3)  // 1: outer body jumps into the lambda
             .op(JitOp::RETURN_NONE)
             .op(JitOp::RETURN_NONE)  // 3: lambda
             .op(JitOp::RETURN_NONE)
             .op(JitOp::HALT)
             .func(1, 5)
             .func(3, 4),
         "instruction 1: control-flow target enters another callable frame"},
        {"falling into a function", with_function_body({I(JitOp::RETURN_NONE)}).edit([](JitChunk& c) { c.code[0] = I(JitOp::NOP); }),
         "instruction 0: fallthrough enters another callable frame"},
        {"each terminator may precede a function",
         Prog()
             .op(JitOp::RETURN_VAL).op(JitOp::RETURN_NONE)
             .op(JitOp::OP_THROW).op(JitOp::RETURN_NONE)
             .op(JitOp::HALT).op(JitOp::RETURN_NONE)
             .op(JitOp::RETURN_NONE).op(JitOp::RETURN_NONE)
             .op(JitOp::JUMP, 0, 0, 0, 10).op(JitOp::RETURN_NONE)
             .op(JitOp::HALT)
             .func(1, 2).func(3, 4).func(5, 6).func(7, 8).func(9, 10),
         ""},
    });
}

// A NOP counts as a marker only when its `aux`, its kind in b and its parameter count in c all
// match the callable. Otherwise it is a plain NOP whose fields are not checked, so the near misses
// carry register 9, outside their frames, and must still pass.
TEST_F(ValidatorTest, DefaultArgumentMarkers) {
    // Kind 0 is for functions and 1 for methods. Register `a` must lie below the callable's stored
    // count: with 3 registers, 2 passes and 3 fails.
    const auto marker = [](std::uint16_t a, std::uint16_t kind, std::uint16_t nparams) {
        return I(JitOp::NOP, a, kind, nparams, kDefaultArgMarker, -1);
    };
    // A method [1, 3) whose code starts with `first`.
    const auto method = [](const JitInst& first, std::uint16_t nregs, std::size_t nparams) {
        // HALT at 0 keeps top-level code from falling into the method; `first` is at 1 and
        // RETURN_NONE at 2.
        Prog p;
        p.op(JitOp::HALT);
        p.c.code.push_back(first);
        return p.op(JitOp::RETURN_NONE).cls("A").method("m", 1, 3, nregs, nparams);
    };
    // Starting with "Invalid ", these are whole messages that `run_cases` compares unchanged.
    const std::string fn_fault = "Invalid default-argument marker register in p.bc: function[0]";
    const std::string method_fault = "Invalid default-argument marker register in p.bc: class[0].m";
    // The rows with a stored count of 0 pass the structural check, which reads 0 as 32 registers,
    // and fail in the marker check, which does not. The two checks must keep their different
    // readings for these messages to appear.
    run_cases({
        {"marker inside the frame", with_function_body({marker(2, 0, 2), I(JitOp::RETURN_NONE)}, 3, 2), ""},
        {"marker register outside", with_function_body({marker(3, 0, 2), I(JitOp::RETURN_NONE)}, 3, 2), fn_fault},
        {"stored count 0 is not read as 32", with_function_body({marker(0, 0, 0), I(JitOp::RETURN_NONE)}, 0, 0),
         fn_fault},
        {"another parameter count is no marker", with_function_body({marker(9, 0, 1), I(JitOp::RETURN_NONE)}, 3, 2),
         ""},
        {"the method kind is no function marker",
         with_function_body({marker(9, 1, 2), I(JitOp::RETURN_NONE)}, 3, 2), ""},
        {"another aux is no marker",
         with_function_body({I(JitOp::NOP, 9, 0, 2, kDefaultArgMarker + 1), I(JitOp::RETURN_NONE)}, 3, 2), ""},
        {"method marker inside", method(marker(3, 1, 2), 4, 2), ""},
        {"method marker register outside", method(marker(4, 1, 2), 4, 2), method_fault},
        {"method stored count 0", method(marker(0, 1, 2), 0, 2), method_fault},
        {"the function kind is no method marker", method(marker(9, 0, 2), 4, 2), ""},
    });
    // Only reachable when the structural check has not run first.
    EXPECT_EQ(markers_only(Prog().op(JitOp::HALT).func(1, 0).c), "Invalid callable bytecode range in p.bc: function[0]");
    // The method claims [0, 2) in a chunk of one instruction, so its end is past the code; the
    // function above has its start after its end.
    EXPECT_EQ(markers_only(Prog().op(JitOp::HALT).cls("A").method("m", 0, 2, 1).c),
              "Invalid callable bytecode range in p.bc: class[0].m");
}

TEST_F(ValidatorTest, ClassDefaultForm) {
    // With this value in field c, DEF_CLASS is read in its class-default form, where a is the
    // first register of the defaults and b their number. Another nonzero value, such as the 5 in
    // the table test, is refused as a marker.
    const std::uint16_t form = 0x5346;
    // The class has two fields, so b must be 2, and a + b may not exceed the stored frame size.
    // With 4 registers, a = 2 ends at 4 and passes, while a = 3 would end at 5.
    auto def = [&](std::uint16_t top_regs, std::uint16_t a, std::uint16_t b) {
        return Prog().top(top_regs).globals({"A"}).cls("A", "", 2).op(JitOp::DEF_CLASS, a, b, form, 0, 0).op(JitOp::HALT);
    };
    EXPECT_EQ(validate(def(4, 2, 2).c), "");
    EXPECT_EQ(validate(def(4, 3, 2).c), "Invalid class-default marker register range in p.bc");
    EXPECT_EQ(validate(def(0, 0, 2).c), "Invalid class-default marker register range in p.bc");  // 0 as stored
    EXPECT_EQ(validate(def(4, 0, 1).c), "Invalid class-default marker field count in p.bc");
    // The structural check already refuses a bad class index; the marker
    // check has its own message for it.
    EXPECT_EQ(markers_only(def(4, 0, 2).edit([](JitChunk& c) { c.code[0].aux = 1; }).c),
              "Invalid class-default marker class index in p.bc");
    // Inside a function the innermost callable's stored count is the frame.
    Prog in_fn = with_function_body({I(JitOp::DEF_CLASS, 1, 2, form, 0, 0), I(JitOp::RETURN_NONE)}, 3)
                     .globals({"A"})
                     .cls("A", "", 2);
    // The top-level count is still 0 here, so passing shows that the function's 3 registers were
    // used: R1 and R2 hold the two defaults.
    EXPECT_EQ(validate(in_fn.c), "");
    // One register fewer leaves no room for R2. The structural check still passes, so the message
    // comes from the marker check.
    in_fn.c.functions[0].nregs = 2;
    EXPECT_EQ(validate(in_fn.c), "Invalid class-default marker register range in p.bc");
}

}  // namespace
