// Instruction set, chunk tables and the listing format.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "bytecode/chunk.h"
#include "bytecode/dump.h"
#include "bytecode/opcodes.h"

namespace {

// The numbers are written out as literals instead of taken from JitOp, so moving an opcode fails
// here even when the enum and the name table still agree with each other.
TEST(OpcodeNames, NumbersAndMnemonicsAreFixed) {
    struct Case {
        int op;
        const char* name;
    };
    // 58, 200 and 255 have no mnemonic, so op_to_str builds OP_ plus the number, up to the largest
    // byte value.
    const Case cases[] = {
        {0, "LOAD_CONST"},    {4, "LOAD_GLOBAL"},  {8, "ADD"},          {12, "MOD"},
        {13, "BIT_AND"},      {17, "RSHIFT"},      {18, "CMP_EQ"},      {23, "CMP_GTE"},
        {26, "LOGICAL_NOT"},  {27, "JUMP"},        {29, "JUMP_IF_TRUE"}, {30, "CALL_FUNC"},
        {33, "SUPER_CALL"},   {35, "RETURN_NONE"}, {37, "MAKE_DICT"},   {42, "OP_IN"},
        {44, "DEF_FUNC"},     {46, "DEF_CLASS"},   {48, "TRY_END"},     {49, "OP_THROW"},
        {50, "FOREACH_NEXT"}, {53, "PRINT_NO_NL"}, {54, "USE_LIB"},     {55, "HALT"},
        {56, "NOP"},          {57, "CLOSE_UPVALS"}, {58, "OP_58"},       {200, "OP_200"},     {255, "OP_255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(op_to_str(static_cast<JitOp>(c.op)), c.name) << c.op;
    }
    for (int op = 0; op < kJitOpCount; ++op) {
        EXPECT_NE(jit_op_name(static_cast<std::uint8_t>(op)), nullptr) << op;
    }
    // The first number after CLOSE_UPVALS gives null here, while op_to_str turns the same number
    // into OP_58. Code that calls jit_op_name directly has to handle the null.
    EXPECT_EQ(jit_op_name(58), nullptr);
}

TEST(JitInstRecord, StartsWithTheRuntimeCacheDefaults) {
    // Six different operand values make a swapped pair of constructor arguments visible.
    const JitInst in(JitOp::ADD, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(in.op, 8);
    EXPECT_EQ(in.a, 1);
    EXPECT_EQ(in.b, 2);
    EXPECT_EQ(in.c, 3);
    EXPECT_EQ(in.aux, 4);
    EXPECT_EQ(in.str, 5);
    EXPECT_EQ(in.line, 6);
    // From here on the fields are not constructor arguments. Their defaults are not all zero: the
    // slot starts at -1 and two register fields at 0xFFFF, so a zero-filled record would not be
    // equal to a fresh one.
    EXPECT_EQ(in.ic_slot, -1);
    EXPECT_EQ(in.ic_class, nullptr);
    EXPECT_EQ(in.ic_method, nullptr);
    EXPECT_EQ(in.ic_native, nullptr);
    EXPECT_EQ(in.ic_native_regs, 0);
    EXPECT_EQ(in.escape_flag, 0);
    EXPECT_EQ(in.reuse_guard_reg, 0xFFFF);
    EXPECT_EQ(in.reuse_record_reg, 0xFFFF);
    EXPECT_EQ(in.numeric_flag, 0);
    EXPECT_EQ(in.proven_instance, 0);
    EXPECT_EQ(in.field_num_guard, 0);
    EXPECT_EQ(kDefaultArgMarker, 0x53444654);
}

TEST(ChunkTables, InterningReturnsTheFirstEqualEntry) {
    JitChunk chunk;
    EXPECT_EQ(chunk.add_string("abc"), 0);
    EXPECT_EQ(chunk.add_string("ab"), 1);  // shares a prefix: its own entry
    EXPECT_EQ(chunk.add_string(""), 2);
    EXPECT_EQ(chunk.add_string("abc"), 0);
    EXPECT_EQ(chunk.add_string(""), 2);
    // The explicit length keeps the embedded zero byte. A plain literal would stop at "a", which
    // the next line shows to be a separate entry.
    EXPECT_EQ(chunk.add_string(std::string("a\0b", 3)), 3);  // length, then bytes
    EXPECT_EQ(chunk.add_string("a"), 4);
    EXPECT_EQ(chunk.strings.size(), 5u);

    // Entries appended behind the index's back are still found first.
    chunk.strings.push_back("late");
    // "late" was pushed straight into the vector as its sixth entry, so the lookup must return 5
    // and not append a duplicate at 6.
    EXPECT_EQ(chunk.add_string("late"), 5);
    // A table rebuilt from scratch is searched afresh.
    chunk.strings = {"x", "y"};
    EXPECT_EQ(chunk.add_string("y"), 1);
    // "abc" had index 0 in the old table. A stale index would still answer 0, which now holds "x";
    // the right result is a new entry after "x" and "y".
    EXPECT_EQ(chunk.add_string("abc"), 2);

    // Globals are numbered apart from strings: the first is 0 although the string table already
    // has three entries.
    EXPECT_EQ(chunk.add_global("g"), 0);
    EXPECT_EQ(chunk.add_global("h"), 1);
    EXPECT_EQ(chunk.add_global("g"), 0);
    EXPECT_EQ(chunk.global_names.size(), 2u);
}

TEST(ChunkTables, ConstantsAreNeverShared) {
    JitChunk chunk;
    // Equal numbers get separate slots, so two different constant indexes do not imply two
    // different values.
    EXPECT_EQ(chunk.add_const(Value::number(1.0)), 0);
    EXPECT_EQ(chunk.add_const(Value::number(1.0)), 1);
    EXPECT_EQ(chunk.constants.size(), 2u);
}

TEST(ChunkTables, GetStringOutOfRangeIsEmpty) {
    JitChunk chunk;
    chunk.add_string("a");
    EXPECT_EQ(chunk.get_string(0), "a");
    EXPECT_EQ(chunk.get_string(-1), "");
    // With one entry, 1 is the first index past the end.
    EXPECT_EQ(chunk.get_string(1), "");
    EXPECT_EQ(chunk.get_string(1 << 30), "");
}

TEST(ChunkTables, CopiesOwnTheirTables) {
    JitChunk a;
    a.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
    a.add_string("s");
    a.functions.emplace_back();
    JitChunk b(a);
    b.code[0].a = 7;
    b.add_string("t");
    b.functions[0].name = "f";
    EXPECT_EQ(a.code[0].a, 0);
    EXPECT_EQ(a.strings.size(), 1u);
    EXPECT_EQ(a.functions[0].name, "");
    // "s" came over with the copy, so b finds it at 0 even after adding its own "t".
    EXPECT_EQ(b.add_string("s"), 0);
}

TEST(DumpFormat, LinesAreExact) {
    JitChunk chunk;
    chunk.add_string("name");
    struct Case {
        JitInst inst;
        int ic;
        const char* line;
    };
    // The tail is printed only where it says something: op is left out at 0, and str and ic are
    // left out at -1. An opcode without a name is still listed, as OP_99.
    const Case cases[] = {
        {{JitOp::HALT, 0, 0, 0, 0, -1, 0}, -1, "[0] HALT R0 R0 R0\n"},
        {{JitOp::ADD, 3, 1, 2, 0, -1, 5}, -1, "[1] ADD R3 R1 R2\n"},
        {{JitOp::CALL_FUNC, 0, 1, 2, 2, 0, 1}, -1, "[2] CALL_FUNC R0 R1 R2 op=2 str='name'\n"},
        {{JitOp::JUMP, 0, 0, 0, -5, -1, 1}, -1, "[3] JUMP R0 R0 R0 op=-5\n"},
        // str is looked up in the string table whatever the opcode means by it.
        {{JitOp::LOAD_GLOBAL, 1, 0, 0, 0, 1, 1}, -1, "[4] LOAD_GLOBAL R1 R0 R0 str=''\n"},
        {{JitOp::DOT_GET, 65535, 65534, 0, 0, 0, 1}, 3, "[5] DOT_GET R65535 R65534 R0 str='name' ic=3\n"},
        {{static_cast<JitOp>(99), 0, 0, 0, 0, -1, 0}, -1, "[6] OP_99 R0 R0 R0\n"},
    };
    std::string expected = "--- bytecode dump ---\n";
    for (const Case& c : cases) {
        chunk.code.push_back(c.inst);
        // The constructor takes no cache slot, so it is set on the stored copy. The array order
        // matters too, since each expected line contains its own index.
        chunk.code.back().ic_slot = c.ic;
        expected += c.line;
    }
    std::ostringstream out;
    dump_chunk(chunk, out);
    EXPECT_EQ(out.str(), expected);

    std::ostringstream one;
    // A single instruction is printed without the header line but keeps its index in the chunk.
    dump_instruction(chunk, 1, one);
    EXPECT_EQ(one.str(), "[1] ADD R3 R1 R2\n");
}

TEST(DumpFormat, HaltAtIndexNineHasNoTail) {
    JitChunk chunk;
    for (int i = 0; i < 10; ++i) chunk.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
    std::ostringstream out;
    dump_instruction(chunk, 9, out);
    EXPECT_EQ(out.str(), "[9] HALT R0 R0 R0\n");
}

}  // namespace
