// Which registers a native callee clears at entry: every register its code
// could show (at a call, a loop's safepoint, a return, or a read) before
// writing it, and none that the caller filled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytecode/chunk.h"
#include "jit/window_clear.h"

namespace {

JitInst op(JitOp o, std::uint16_t a, std::uint16_t b = 0, std::uint16_t c = 0, std::int32_t aux = 0) {
    return JitInst(o, a, b, c, aux, -1, 1);
}

struct Case {
    std::string name;
    std::vector<JitInst> code;
    std::uint32_t nregs;
    std::vector<std::uint8_t> written;  // filled by the caller
    std::vector<std::uint16_t> cleared;
};

TEST(WindowClear, RegistersShownBeforeTheirFirstWrite) {
    const std::vector<Case> cases = {
        {"straight line: the never-written register only",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::ADD, 2, 0, 1), op(JitOp::RETURN_VAL, 2)},
         4, {1}, {3}},
        {"a call shows every register not yet written, its result included",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::CALL_FUNC, 2, 1, 1, 0), op(JitOp::LOAD_CONST, 3),
          op(JitOp::RETURN_VAL, 3)},
         4, {1}, {2, 3}},
        {"a read before the write",
         {op(JitOp::MOVE, 1, 2), op(JitOp::LOAD_CONST, 2), op(JitOp::RETURN_VAL, 1)},
         3, {1}, {2}},
        {"written on one branch only",
         {op(JitOp::JUMP_IF_FALSE, 0, 0, 0, 2), op(JitOp::LOAD_CONST, 1), op(JitOp::RETURN_VAL, 0)},
         2, {1}, {1}},
        {"a loop's back edge is a safepoint",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::JUMP_IF_FALSE, 0, 0, 0, 3), op(JitOp::JUMP, 0, 0, 0, 0),
          op(JitOp::LOAD_CONST, 2), op(JitOp::RETURN_VAL, 2)},
         3, {1}, {2}},
        {"falling off the end returns",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::DOT_SET, 0, 1)},
         3, {1}, {2}},
        {"registers the caller filled are never cleared",
         {op(JitOp::CALL_FUNC, 3, 0, 0, 0), op(JitOp::RETURN_VAL, 3)},
         4, {1, 0, 1}, {1, 3}},
        {"control flow the analysis does not follow clears everything",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::TRY_BEGIN, 0, 0, 0, 2), op(JitOp::RETURN_VAL, 1)},
         3, {1}, {1, 2}},
        {"a jump out of the range clears everything",
         {op(JitOp::LOAD_CONST, 1), op(JitOp::JUMP, 0, 0, 0, 9), op(JitOp::RETURN_VAL, 1)},
         2, {1}, {1}},
    };
    for (const Case& c : cases) {
        JitChunk chunk;
        chunk.code = c.code;
        EXPECT_EQ(jit_window_registers_to_clear(chunk, 0, chunk.code.size(), c.nregs, c.written), c.cleared)
            << c.name;
    }
}

// Writes the code leaves out (constants and copies read from elsewhere, a
// comparison only branched on) do not count: those registers are cleared
// where they would otherwise be shown unwritten.
TEST(WindowClear, OmittedWritesDoNotCount) {
    JitChunk chunk;
    chunk.code = {op(JitOp::LOAD_CONST, 1), op(JitOp::MOVE, 2, 0), op(JitOp::ADD, 3, 2, 1),
                  op(JitOp::CALL_FUNC, 4, 3, 3, 1), op(JitOp::RETURN_VAL, 4)};
    const std::vector<std::uint8_t> none(5, 0), omitted = {1, 1, 0, 0, 0};
    EXPECT_EQ(jit_window_registers_to_clear(chunk, 0, 5, 5, {1}, &none), (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(jit_window_registers_to_clear(chunk, 0, 5, 5, {1}, &omitted), (std::vector<std::uint16_t>{1, 2, 4}));
}

// A function defined inside the range is placed there behind a jump; its
// registers are not the window's, so nothing is kept.
TEST(WindowClear, NestedBodiesClearEverything) {
    JitChunk chunk;
    chunk.code = {op(JitOp::LOAD_CONST, 1), op(JitOp::JUMP, 0, 0, 0, 3), op(JitOp::RETURN_VAL, 0),
                  op(JitOp::RETURN_VAL, 1)};
    JitFuncInfo inner;
    inner.code_start = 2;
    inner.code_end = 3;
    chunk.functions.push_back(inner);
    EXPECT_EQ(jit_window_registers_to_clear(chunk, 0, 4, 3, {1}), (std::vector<std::uint16_t>{1, 2}));
}

}  // namespace
