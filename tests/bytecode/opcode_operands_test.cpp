// The register roles in the opcode table, and what the liveness passes take
// from them: the fields they read and write, and the irregular runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bytecode/chunk.h"
#include "bytecode/opcodes.h"
#include "jit/window_liveness.h"
#include "vm/exec_liveness.h"

namespace {

using zevo::vm::ExecLiveness;

JitInst inst(JitOp op, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::int32_t aux = 0) {
    return JitInst(op, a, b, c, aux, -1, 1);
}

// Turns the callee's out-array into a vector, so that EXPECT_EQ compares both the number and the
// order of the registers. `jit_op_field_reads` returns how many entries of `regs` it filled; the
// rest stay uninitialised and must not be read. Three entries match the fields a, b and c:
// INDEX_SET 1, 2, 3 fills them completely.
std::vector<std::uint16_t> field_reads(const JitInst& in) {
    std::uint16_t regs[3];
    const int n = jit_op_field_reads(in, regs);
    return std::vector<std::uint16_t>(regs, regs + n);
}

// Register 9 stands in fields that have no role for the opcode, so a field wrongly taken as a
// register shows up as a 9 in the result. A `write` of -1 means that no field is written:
// INDEX_SET reads a and gives -1, while for DIV the same field is the destination.
TEST(OpcodeOperands, FieldReadsAndWritesFollowTheTable) {
    struct Case {
        JitInst in;
        std::vector<std::uint16_t> reads;
        int write;
    };
    const Case cases[] = {
        {inst(JitOp::LOAD_CONST, 4, 9, 9, 2), {}, 4},
        {inst(JitOp::MOVE, 1, 2, 9), {2}, 1},
        {inst(JitOp::DIV, 1, 2, 3), {2, 3}, 1},
        {inst(JitOp::CMP_GTE, 7, 5, 6), {5, 6}, 7},
        {inst(JitOp::STORE_UPVAL, 3, 9, 9), {3}, -1},
        {inst(JitOp::INDEX_SET, 1, 2, 3), {1, 2, 3}, -1},
        {inst(JitOp::DOT_SET, 1, 2, 9), {1, 2}, -1},
        {inst(JitOp::JUMP_IF_TRUE, 6, 9, 9, 0), {6}, -1},
        {inst(JitOp::CALL_FUNC, 1, 2, 3, 2), {2}, 1},  // the argument run is not a field read
        {inst(JitOp::CALL_BUILTIN, 1, 2, 9, 2), {}, 1},
        {inst(JitOp::PRINT, 4, 9, 9, 2), {}, -1},
        {inst(JitOp::TRY_BEGIN, 4, 9, 9, 0), {}, -1},  // the catch register is the handler's
        {inst(JitOp::FOREACH_NEXT, 1, 2, 3, 0), {2, 3}, 1},
        {inst(JitOp::DEF_CLASS, 9, 9, 9, 0), {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(op_to_str(c.in.opcode()));
        EXPECT_EQ(field_reads(c.in), c.reads);
        EXPECT_EQ(jit_op_field_write(c.in), c.write);
    }
}

// The count is not simply `aux`. METHOD_CALL adds the receiver, so aux 2 gives 3, and aux -3 still
// gives 1. MAKE_DICT needs a key and a value per entry, so 3 gives 6. MAKE_ARRAY passes -1
// through, which is why `count` is signed and a caller has to expect values below zero.
TEST(OpcodeOperands, CountedRunsStartAtTheWindowField) {
    struct Case {
        JitInst in;
        std::uint32_t first;
        std::int64_t count;
    };
    const Case cases[] = {
        {inst(JitOp::CALL_FUNC, 1, 2, 5, 3), 5, 3},
        {inst(JitOp::CALL_BUILTIN, 1, 4, 9, 2), 4, 2},
        {inst(JitOp::METHOD_CALL, 1, 4, 9, 2), 4, 3},  // the receiver, then the arguments
        {inst(JitOp::METHOD_CALL, 1, 4, 9, -3), 4, 1},
        {inst(JitOp::MAKE_DICT, 1, 6, 9, 3), 6, 6},
        {inst(JitOp::MAKE_ARRAY, 1, 6, 9, -1), 6, -1},
        {inst(JitOp::PRINT, 3, 7, 9, 2), 3, 2},
        {inst(JitOp::CLOSE_UPVALS, 3, 0, 0, 2), 0, 0},  // runs to the frame's top, not counted
        {inst(JitOp::ADD, 1, 2, 3, 4), 0, 0},
        {inst(JitOp::JUMP, 0, 0, 0, 4), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(op_to_str(c.in.opcode()));
        const RegisterRun run = jit_op_counted_run(c.in);
        EXPECT_EQ(run.first, c.first);
        EXPECT_EQ(run.count, c.count);
    }
}

TEST(OpcodeOperands, OnlyBranchesTakeAuxAsATarget) {
    for (JitOp op : {JitOp::JUMP, JitOp::JUMP_IF_FALSE, JitOp::JUMP_IF_TRUE, JitOp::FOREACH_NEXT})
        EXPECT_TRUE(jit_op_branches(op)) << op_to_str(op);
    // A handler is reached by throwing, a count or index is no place.
    for (JitOp op : {JitOp::TRY_BEGIN, JitOp::CALL_FUNC, JitOp::LOAD_CONST, JitOp::DEF_FUNC, JitOp::NOP})
        EXPECT_FALSE(jit_op_branches(op)) << op_to_str(op);
}

// Tests the successors given to an instruction through a single register: if control can pass from
// instruction 0 to 1, R2 is live after 0. JUMP to 2 skips the read and gives false; JUMP_IF_FALSE
// with the same target may also fall through, so it gives true.
TEST(OpcodeOperands, LivenessFollowsControlOnlyWhereItGoes) {
    struct Case {
        JitInst in;
        bool reaches_next;
    };
    const Case cases[] = {
        {inst(JitOp::JUMP, 0, 0, 0, 2), false},
        {inst(JitOp::RETURN_VAL, 5, 0, 0), false},
        {inst(JitOp::RETURN_NONE, 0, 0, 0), false},
        {inst(JitOp::OP_THROW, 5, 0, 0), false},
        {inst(JitOp::HALT, 0, 0, 0), false},
        {inst(JitOp::JUMP_IF_FALSE, 5, 0, 0, 2), true},
        {inst(JitOp::FOREACH_NEXT, 6, 7, 8, 2), true},
        {inst(JitOp::TRY_BEGIN, 5, 0, 0, 2), true},
        {inst(JitOp::NOP, 0, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(op_to_str(c.in.opcode()));
        // R2 is read only by the instruction after the one tested; the
        // target, 2, reads nothing.
        const std::vector<JitInst> code = {c.in, inst(JitOp::MOVE, 1, 2, 0), inst(JitOp::HALT, 0, 0, 0)};
        // The instructions are a separate argument, so an empty chunk is enough for these opcodes.
        const ExecLiveness live(JitChunk{}, code);
        EXPECT_EQ(live.live_after(0, 2), c.reaches_next);
    }
}

// CALL_FUNC 1, 2, 5 with two arguments reads the callee R2 and the run R5, R6, but not R7.
// NEW_INSTANCE must count as reading even R40, which none of its fields names. FOREACH_NEXT gives
// `written` -1 here, although `jit_op_field_write` gives 1 for it, so the two functions are not
// interchangeable.
TEST(OpcodeOperands, ExecLivenessAddsTheIrregularRuns) {
    struct Case {
        JitInst in;
        std::vector<std::uint32_t> read, unread;
        std::int32_t written;
    };
    const Case cases[] = {
        {inst(JitOp::ADD, 1, 2, 3), {2, 3}, {1, 4}, 1},
        {inst(JitOp::CALL_FUNC, 1, 2, 5, 2), {2, 5, 6}, {1, 7}, 1},
        {inst(JitOp::CALL_BUILTIN, 1, 4, 0, 0), {4}, {5}, 1},  // at least one argument
        {inst(JitOp::METHOD_CALL, 1, 4, 0, 1), {4, 5}, {6}, 1},
        {inst(JitOp::SUPER_CALL, 1, 4, 0, 1), {0, 4}, {5}, 1},
        {inst(JitOp::MAKE_DICT, 1, 4, 0, 2), {4, 7}, {8}, 1},
        {inst(JitOp::PRINT_NO_NL, 3, 0, 0, 2), {3, 4}, {5}, -1},
        {inst(JitOp::FOREACH_NEXT, 1, 2, 3, 0), {2, 3}, {1}, -1},
        {inst(JitOp::NEW_INSTANCE, 1, 2, 0, 0), {1, 40}, {}, -1},
        {inst(JitOp::CLOSE_UPVALS, 2, 0, 0, 0), {}, {2, 3}, -1},
        {inst(JitOp::MAKE_LAMBDA, 2, 0, 0, 0), {}, {2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(op_to_str(c.in.opcode()));
        for (std::uint32_t r : c.read) EXPECT_TRUE(ExecLiveness::reads(c.in, r)) << r;
        for (std::uint32_t r : c.unread) EXPECT_FALSE(ExecLiveness::reads(c.in, r)) << r;
        EXPECT_EQ(ExecLiveness::written(c.in), c.written);
    }
}

// An opcode this analysis does not know has to look as if it reads everything and writes nothing:
// that may keep a dead value, but cannot drop a live one. DIV 1, 2, 3 therefore reads R0 and R9
// and has write -1, although the opcode table gives it destination R1.
TEST(OpcodeOperands, WindowAnalysisKnowsOnlyTheNativeOpcodes) {
    struct Case {
        JitInst in;
        std::vector<std::uint32_t> read, unread;
        int write;
    };
    const Case cases[] = {
        {inst(JitOp::SUB, 1, 2, 3), {2, 3}, {1, 4}, 1},
        {inst(JitOp::RETURN_VAL, 5, 0, 0), {5}, {4}, -1},
        {inst(JitOp::CALL_FUNC, 1, 2, 5, 2), {2, 5, 6}, {1, 7}, 1},
        {inst(JitOp::METHOD_CALL, 1, 4, 0, 1), {4, 5}, {6}, 1},
        {inst(JitOp::MAKE_LAMBDA, 2, 0, 0, 0), {0, 9}, {}, -1},
        {inst(JitOp::DIV, 1, 2, 3), {0, 1, 9}, {}, -1},  // not known: reads anything
        {inst(JitOp::INDEX_GET, 1, 2, 3), {0, 9}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(op_to_str(c.in.opcode()));
        for (std::uint32_t r : c.read) EXPECT_TRUE(jit_instruction_reads(c.in, r)) << r;
        for (std::uint32_t r : c.unread) EXPECT_FALSE(jit_instruction_reads(c.in, r)) << r;
        EXPECT_EQ(jit_instruction_write(c.in), c.write);
    }
}

}  // namespace
