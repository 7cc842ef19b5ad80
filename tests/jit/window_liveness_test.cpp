// Which window registers native code may still read before each
// instruction: what lets it leave out the stores of constants, copies and
// branched-on comparisons.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytecode/chunk.h"
#include "jit/window_liveness.h"

namespace {

// What the operands mean depends on the opcode. In a CALL_FUNC, a is the result, b the callee, c
// the first argument and aux the argument count; in a jump, aux is the index of the target
// instruction.
JitInst op(JitOp o, std::uint16_t a, std::uint16_t b = 0, std::uint16_t c = 0, std::int32_t aux = 0) {
    return JitInst(o, a, b, c, aux, -1, 1);
}

struct Case {
    std::string name;
    std::vector<JitInst> code;
    std::uint32_t nregs;
    std::vector<std::vector<std::uint16_t>> live;  // per instruction: live before it
};

// Registers are collected in ascending order, so the lists in the tables have to be sorted too.
std::vector<std::uint16_t> live_before(const WindowLiveness& l, std::uint64_t index, std::uint32_t nregs) {
    std::vector<std::uint16_t> live;
    for (std::uint32_t r = 0; r < nregs; ++r)
        if (l.live_before(index, r)) live.push_back(static_cast<std::uint16_t>(r));
    return live;
}

// The sets are easiest to follow from the end. In the first case RETURN_VAL needs {1}, the load of
// 1 before it leaves {}, CMP_LT reads 0 and 1 for {0, 1}, and the first load removes 1 again,
// leaving {0}.
TEST(WindowLiveness, RegistersReadBeforeTheirNextWrite) {
    // In the loop case register 2 is live before the jump only because the jump leads back to the
    // ADD. In the printing case register 1 is missing from the first set although PRINT needs
    // everything, as the load writes it in between.
    const std::vector<Case> cases = {
        {"straight line: a constant read once, then overwritten",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::CMP_LT, 2, 0, 1), op(JitOp::LOAD_CONST, 1), op(JitOp::RETURN_VAL, 1)},
         3, {{0}, {0, 1}, {}, {1}}},
        {"a call reads its callee and exactly its arguments",
         {op(JitOp::MOVE, 3, 0), op(JitOp::CALL_FUNC, 1, 2, 3, 1), op(JitOp::RETURN_VAL, 1)},
         5, {{0, 2}, {2, 3}, {1}}},
        {"a method call reads its receiver and arguments",
         {op(JitOp::METHOD_CALL, 0, 1, 0, 2), op(JitOp::RETURN_VAL, 0)},
         5, {{1, 2, 3}, {0}}},
        {"both branches count",
         {op(JitOp::JUMP_IF_FALSE, 0, 0, 0, 3), op(JitOp::MOVE, 2, 1), op(JitOp::RETURN_VAL, 2),
          op(JitOp::RETURN_VAL, 3)},
         4, {{0, 1, 3}, {1}, {2}, {3}}},
        {"a loop keeps what the next round reads",
         {op(JitOp::ADD, 1, 1, 2), op(JitOp::JUMP_IF_TRUE, 0, 0, 0, 0), op(JitOp::RETURN_VAL, 1)},
         3, {{0, 1, 2}, {0, 1, 2}, {1}}},
        {"printing hands the window over: everything is live",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::PRINT, 0, 0, 0, 1), op(JitOp::RETURN_NONE, 0)},
         3, {{0, 2}, {0, 1, 2}, {}}},
        {"falling off the end reads nothing",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::MOVE, 2, 1)},
         3, {{}, {1}}},
    };
    for (const Case& c : cases) {
        JitChunk chunk;
        chunk.code = c.code;
        const WindowLiveness l(chunk, 0, chunk.code.size(), c.nregs);
        // An analysis that is not valid reports every register as live, so the sets below would
        // mean nothing.
        ASSERT_TRUE(l.valid()) << c.name;
        for (std::size_t i = 0; i < c.code.size(); ++i)
            EXPECT_EQ(live_before(l, i, c.nregs), c.live[i]) << c.name << " before " << i;
    }
}

// Without an analysis every register counts as live.
TEST(WindowLiveness, UnfollowedCodeKeepsEverythingLive) {
    const std::vector<std::pair<std::string, std::vector<JitInst>>> cases = {
        {"an instruction the analysis does not know",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::TRY_BEGIN, 0, 0, 0, 2), op(JitOp::RETURN_VAL, 0)}},
        {"a jump out of the range", {op(JitOp::LOAD_CONST, 1), op(JitOp::JUMP, 0, 0, 0, 9)}},
    };
    // The analysis must report failure and also give the cautious answer, as a caller that asks
    // without checking valid() would otherwise drop stores that are still needed.
    for (const auto& [name, code] : cases) {
        JitChunk chunk;
        chunk.code = code;
        const WindowLiveness l(chunk, 0, chunk.code.size(), 3);
        EXPECT_FALSE(l.valid()) << name;
        for (std::size_t i = 0; i < code.size(); ++i)
            for (std::uint32_t r = 0; r < 3; ++r) EXPECT_TRUE(l.live_before(i, r)) << name;
    }
    // Instruction 1 jumps over instruction 2, the body of the inner function with range [2, 3).
    // Each instruction is one the analysis knows, so the function entry alone makes it give up.
    JitChunk nested;
    nested.code = {op(JitOp::LOAD_CONST, 1), op(JitOp::JUMP, 0, 0, 0, 3), op(JitOp::RETURN_VAL, 0),
                   op(JitOp::RETURN_VAL, 1)};
    JitFuncInfo inner;
    inner.code_start = 2;
    inner.code_end = 3;
    nested.functions.push_back(inner);
    EXPECT_FALSE(WindowLiveness(nested, 0, 4, 3).valid());
    // Arguments that wrap past the last register index may read any register.
    JitChunk wrap;
    // Two arguments from register 65535 would need 65536 next, which does not fit 16 bits. The
    // analysis stays valid here but counts all three window registers as read.
    wrap.code = {op(JitOp::CALL_FUNC, 0, 0, 65535, 2), op(JitOp::RETURN_NONE, 0)};
    const WindowLiveness l(wrap, 0, 2, 3);
    ASSERT_TRUE(l.valid());
    EXPECT_EQ(live_before(l, 0, 3), (std::vector<std::uint16_t>{0, 1, 2}));
}

// The call has callee 1 and two arguments from 4, so it reads 1, 4 and 5; 6 is one past the
// arguments and 0 is only its result. DEF_CLASS and TRY_BEGIN say yes even for registers they do
// not name, which keeps stores before them.
TEST(WindowLiveness, InstructionReadsAndWrites) {
    EXPECT_TRUE(jit_instruction_reads(op(JitOp::CALL_FUNC, 0, 1, 4, 2), 5));
    EXPECT_FALSE(jit_instruction_reads(op(JitOp::CALL_FUNC, 0, 1, 4, 2), 6));
    EXPECT_FALSE(jit_instruction_reads(op(JitOp::CALL_FUNC, 0, 1, 4, 2), 0));
    EXPECT_TRUE(jit_instruction_reads(op(JitOp::DEF_CLASS, 0), 9));
    EXPECT_TRUE(jit_instruction_reads(op(JitOp::TRY_BEGIN, 0), 1));
    EXPECT_EQ(jit_instruction_write(op(JitOp::CALL_FUNC, 3, 1, 4, 2)), 3);
    // A result of -1 means that no register is written: DOT_SET changes a field of an object, and
    // its operand 3 is not a destination.
    EXPECT_EQ(jit_instruction_write(op(JitOp::DOT_SET, 3, 1)), -1);
}

}  // namespace
