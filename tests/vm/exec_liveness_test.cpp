// The run copy's folds trust ExecLiveness to call a register dead only when
// no path reads it again; every doubtful case must come out live.
#include <gtest/gtest.h>

#include "vm/exec_liveness.h"

namespace {

// Fixes the last two constructor arguments for every instruction, so the cases differ only in
// opcode, operands and aux.
JitInst inst(JitOp op, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::int32_t aux) {
    return JitInst(op, a, b, c, aux, -1, 1);
}

// One question put to the analysis: once code[after] has run, may some path still read reg before
// it is overwritten?
struct LiveCase {
    const char* label;
    // Jump and handler targets in aux are absolute indexes into this vector, so inserting an
    // instruction means adjusting them and after as well.
    std::vector<JitInst> code;
    std::size_t after;
    std::uint32_t reg;
    // A wrong true only costs a fold, while a wrong false would let a value still in use be
    // dropped.
    bool live;
};

TEST(ExecLiveness, DeadOnlyWhenNoPathReadsTheRegister) {
    // Operand windows come from a start register and a count in aux. CALL_FUNC with c = 3 and aux
    // = 2 reads registers 3 and 4, so 4 is live and 5 is dead; MAKE_DICT with b = 1 and two pairs
    // reads 1 to 4. In the catch case the straight path overwrites register 1 at index 2, yet the
    // handler at index 4 prints it, so it must stay live.
    const LiveCase cases[] = {
        {"read by the next instruction",
         {inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::MOVE, 2, 1, 0, 0), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 1, true},
        {"overwritten before any read",
         {inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::MOVE, 2, 1, 0, 0),
          inst(JitOp::HALT, 0, 0, 0, 0)},
         0, 1, false},
        {"read and written by one instruction",
         {inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::ADD, 1, 1, 2, 0), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 1, true},
        {"never read before the frame ends",
         {inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::RETURN_NONE, 0, 0, 0, 0), inst(JitOp::MOVE, 2, 1, 0, 0)}, 0, 1,
         false},
        {"read on the branch not taken",
         {inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::JUMP_IF_FALSE, 3, 0, 0, 4), inst(JitOp::MOVE, 2, 1, 0, 0),
          inst(JitOp::HALT, 0, 0, 0, 0), inst(JitOp::HALT, 0, 0, 0, 0)},
         0, 1, true},
        {"read after a back edge",
         {inst(JitOp::MOVE, 2, 1, 0, 0), inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::LOAD_NIL, 3, 0, 0, 0),
          inst(JitOp::JUMP, 0, 0, 0, 0)},
         1, 1, true},
        {"a jump past the end ends the frame",
         {inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::JUMP, 0, 0, 0, 99), inst(JitOp::MOVE, 2, 1, 0, 0)}, 0, 1, false},
        {"inside a call's argument window",
         {inst(JitOp::LOAD_NIL, 4, 0, 0, 0), inst(JitOp::CALL_FUNC, 0, 1, 3, 2), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 4,
         true},
        {"just past a call's argument window",
         {inst(JitOp::LOAD_NIL, 5, 0, 0, 0), inst(JitOp::CALL_FUNC, 0, 1, 3, 2), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 5,
         false},
        {"a method call reads its receiver and arguments",
         {inst(JitOp::LOAD_NIL, 3, 0, 0, 0), inst(JitOp::METHOD_CALL, 0, 1, 0, 2), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 3,
         true},
        {"a super call reads register 0",
         {inst(JitOp::LOAD_NIL, 0, 0, 0, 0), inst(JitOp::SUPER_CALL, 1, 5, 0, 0), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 0,
         true},
        {"an instruction of unknown reads reads everything",
         {inst(JitOp::LOAD_NIL, 7, 0, 0, 0), inst(JitOp::DEF_CLASS, 0, 0, 0, 0), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 7,
         true},
        {"a dictionary reads its pairs",
         {inst(JitOp::LOAD_NIL, 4, 0, 0, 0), inst(JitOp::MAKE_DICT, 0, 1, 0, 2), inst(JitOp::HALT, 0, 0, 0, 0)}, 0, 4,
         true},
        {"read by the catch handler",
         {inst(JitOp::TRY_BEGIN, 9, 0, 0, 4), inst(JitOp::LOAD_NIL, 1, 0, 0, 0), inst(JitOp::LOAD_NIL, 1, 0, 0, 0),
          inst(JitOp::HALT, 0, 0, 0, 0), inst(JitOp::PRINT, 1, 0, 0, 1), inst(JitOp::HALT, 0, 0, 0, 0)},
         1, 1, true},
    };
    for (const LiveCase& c : cases) {
        JitChunk chunk;
        chunk.code = c.code;
        // The chunk has no functions here, so no capture can keep a register live and the
        // instructions alone decide.
        const zevo::vm::ExecLiveness liveness(chunk, chunk.code);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label
        // tells which row failed.
        EXPECT_EQ(liveness.live_after(c.after, c.reg), c.live) << c.label;
    }
}

TEST(ExecLiveness, RegisterAClosureCapturesIsLiveEverywhere) {
    JitChunk chunk;
    JitFuncInfo fn;
    fn.name = "f";
    // The upvalue has to be added before push_back, which copies fn into the chunk.
    fn.upvalues.push_back(UpvalueDesc{1, 2});
    chunk.functions.push_back(fn);
    chunk.code = {inst(JitOp::MAKE_LAMBDA, 0, 0, 0, 0), inst(JitOp::LOAD_NIL, 2, 0, 0, 0),
                  inst(JitOp::LOAD_NIL, 2, 0, 0, 0), inst(JitOp::HALT, 0, 0, 0, 0)};
    const zevo::vm::ExecLiveness liveness(chunk, chunk.code);
    // Index 2 overwrites register 2 with no read in between, so flow alone would call it dead; the
    // capture is what keeps it live.
    EXPECT_TRUE(liveness.live_after(1, 2));
    // Register 3 is neither captured nor read, which shows that a capture doesn't make every
    // register live.
    EXPECT_FALSE(liveness.live_after(1, 3));
    // Far registers are never called dead.
    EXPECT_TRUE(liveness.live_after(1, 4000));
}

}  // namespace
