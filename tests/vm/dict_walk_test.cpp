// Which `for k, v in d` loops take their keys as they go: only those whose
// body can neither change a dictionary nor run code of its own; whatever
// else a body holds makes the loop walk a key array made up front.
#include "vm/vm_test_support.h"

#include <vector>

#include "vm/dict_walk.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::VmTest;

// The verdict for every DICT_KEYS of the program, in code order.
std::vector<zevo::vm::LazyWalkLoop> verdicts(const std::string& source) {
    // The scan covers the whole code array, so loops inside function bodies are found too; the
    // test with first() relies on that. The index of each DICT_KEYS is what lazy_walk_loop takes
    // as the start of the loop to judge.
    const JitChunk chunk = compile_program(source);
    std::vector<zevo::vm::LazyWalkLoop> out;
    for (std::size_t i = 0; i < chunk.code.size(); ++i)
        if (chunk.code[i].opcode() == JitOp::DICT_KEYS)
            out.push_back(zevo::vm::lazy_walk_loop(chunk.code.data(), chunk.code.size(), i));
    return out;
}

// One loop body and the verdict expected for it. Where lazy is false, key_read is a filler that
// the test doesn't compare.
struct WalkCase {
    const char* label;
    const char* body;  // the loop body, over d with k and v
    bool lazy;
    bool key_read;
};

TEST_F(VmTest, DictWalkLazyOnlyWhenTheBodyLeavesDictionariesAlone) {
    // Neighbouring rows differ in one respect: `print v` as a statement stays lazy while
    // `print(v)` compiles to a call and does not. Writing to e counts as much as writing to d, so
    // the rule doesn't depend on which dictionary is written.
    const WalkCase cases[] = {
        {"values only", "s is s + v", true, false},
        {"the key read", "s is s + k", true, true},
        {"the key compared", "if k == \"a\" then\n s is s + 1\n end", true, true},
        {"other reads and a print statement", "print d[\"a\"], v, [v, 1], {\"x\": v}", true, false},
        {"a call of print", "print(v)", false, false},
        {"break and continue", "if v > 1 then\n break\n end\n if v < 0 then\n continue\n end\n s is s + v", true,
         false},
        {"a one-variable loop inside", "for x in [1, 2] do\n s is s + x + v\n end", true, false},
        {"an entry written", "d[k] is v + 1", false, false},
        {"another dictionary written", "e[k] is v", false, false},
        {"a field set", "d.x is v", false, false},
        {"a method call", "d.delete(k)", false, false},
        {"a function call", "f(v)", false, false},
        {"a builtin call", "s is s + len(k)", false, false},
        {"a throw", "throw v", false, false},
        {"a try", "try\n s is s + v\n catch e\n s is 0\n end", false, false},
    };
    for (const WalkCase& c : cases) {
        // The prelude defines every name the bodies use, so that each one compiles. The only
        // dictionary loop is the one wrapped around the body; the inner loop over [1, 2] adds no
        // DICT_KEYS, which is why exactly one verdict is expected.
        const std::string source = std::string("func f(x) do\n return x\nend\nd is {\"a\": 1}\ne is {}\ns is 0\n") +
                                   "for k, v in d do\n" + c.body + "\nend\n";
        const std::vector<zevo::vm::LazyWalkLoop> found = verdicts(source);
        // This has to be an ASSERT, since the next checks index found[0].
        ASSERT_EQ(found.size(), 1u) << c.label;
        // A loop field of 0 means the walk needs the key array; any other value means it is lazy.
        EXPECT_EQ(found[0].loop != 0, c.lazy) << c.label;
        if (c.lazy) {
            EXPECT_EQ(found[0].key_read, c.key_read) << c.label;
        }
    }
}

// The compiler's loop shape around a body of one instruction: the keys in
// R8, the dictionary in R1, the position in R2, the key in R3, the value in
// R4.
std::vector<JitInst> one_instruction_walk(const JitInst& body) {
    // The slots are 0 to 5 with the body at 4. The JUMP at 5 goes back to the head at 2, and
    // FOREACH_NEXT leaves for 6, one past the last slot unless the caller appends something there.
    // Rows that give jump targets or registers depend on these numbers.
    return {
        JitInst(JitOp::DICT_KEYS, 8, 1, 0, 0, -1, 1),    JitInst(JitOp::LOAD_CONST, 2, 0, 0, 0, -1, 1),
        JitInst(JitOp::FOREACH_NEXT, 3, 2, 8, 6, -1, 1), JitInst(JitOp::INDEX_GET, 4, 1, 3, 0, -1, 1),
        body,                                             JitInst(JitOp::JUMP, 0, 0, 0, 2, -1, 1),
    };
}

TEST_F(VmTest, DictWalkLazyOnlyOverOpcodesThatKeepDictionaries) {
    struct Case {
        JitOp op;
        std::uint16_t a, b, c;
        std::int32_t aux;
        bool lazy;
    };
    // The operands stay clear of R1 and R8, so that the opcode alone decides the verdict.
    // MAKE_DICT, for instance, takes one pair from R6 and R7 and stops just short of the keys in
    // R8.
    const Case cases[] = {
        {JitOp::MOVE, 5, 4, 0, 0, true},
        {JitOp::STORE_GLOBAL, 4, 0, 0, 0, true},
        {JitOp::MUL, 5, 4, 4, 0, true},
        {JitOp::DOT_GET, 5, 4, 0, 0, true},
        {JitOp::MAKE_DICT, 5, 6, 0, 1, true},
        {JitOp::PRINT, 4, 0, 0, 1, true},
        {JitOp::NOP, 0, 0, 0, 0, true},
        {JitOp::CLOSE_UPVALS, 5, 0, 0, 0, true},
        // Each of these may change a dictionary, run script code or leave
        // the loop another way.
        {JitOp::CALL_FUNC, 5, 4, 6, 0, false},
        {JitOp::CALL_BUILTIN, 5, 6, 0, 1, false},
        {JitOp::METHOD_CALL, 5, 6, 0, 0, false},
        {JitOp::SUPER_CALL, 5, 6, 0, 0, false},
        {JitOp::NEW_INSTANCE, 5, 6, 0, 0, false},
        {JitOp::INDEX_SET, 5, 4, 4, 0, false},
        {JitOp::DOT_SET, 5, 4, 0, 0, false},
        {JitOp::USE_LIB, 0, 0, 0, 0, false},
        {JitOp::DEF_CLASS, 0, 0, 0, 0, false},
        {JitOp::MAKE_LAMBDA, 5, 0, 0, 0, false},
        {JitOp::RETURN_VAL, 4, 0, 0, 0, false},
        {JitOp::OP_THROW, 4, 0, 0, 0, false},
        {JitOp::TRY_BEGIN, 5, 0, 0, 5, false},
        {JitOp::HALT, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The walk starts at slot 0, where the helper puts DICT_KEYS.
        const std::vector<JitInst> code = one_instruction_walk(JitInst(c.op, c.a, c.b, c.c, c.aux, -1, 1));
        EXPECT_EQ(zevo::vm::lazy_walk_loop(code.data(), code.size(), 0).loop != 0, c.lazy) << op_to_str(c.op);
    }
}

// Here the opcodes are mostly ones allowed above, and the operands decide: which registers the
// body touches and where its jumps land.
TEST_F(VmTest, DictWalkBodyMustLeaveTheKeysAndTheDictionaryAlone) {
    struct Case {
        const char* label;
        JitInst body;
        bool lazy;
    };
    // Operand ranges count in full, not just their first register. MAKE_DICT with one pair from R7
    // uses R7 and R8, and a print of two values from R7 does the same, so both reach the keys.
    // Reading or printing R1 is fine, but overwriting it is not. For jumps, 6 is the loop's own
    // exit, 7 lies beyond it and 1 lies before the head at 2.
    const Case cases[] = {
        {"the dictionary read", JitInst(JitOp::INDEX_GET, 5, 1, 4, 0, -1, 1), true},
        {"the dictionary overwritten", JitInst(JitOp::MOVE, 1, 4, 0, 0, -1, 1), false},
        {"the dictionary printed", JitInst(JitOp::PRINT, 1, 0, 0, 1, -1, 1), true},
        {"the keys in an array", JitInst(JitOp::MAKE_ARRAY, 5, 8, 0, 1, -1, 1), false},
        {"the keys as a dict value", JitInst(JitOp::MAKE_DICT, 5, 7, 0, 1, -1, 1), false},
        {"the keys printed second", JitInst(JitOp::PRINT_NO_NL, 7, 0, 0, 2, -1, 1), false},
        {"a jump to the exit", JitInst(JitOp::JUMP_IF_TRUE, 4, 0, 0, 6, -1, 1), true},
        {"a jump out past the exit", JitInst(JitOp::JUMP_IF_TRUE, 4, 0, 0, 7, -1, 1), false},
        {"a jump before the head", JitInst(JitOp::JUMP_IF_FALSE, 4, 0, 0, 1, -1, 1), false},
    };
    for (const Case& c : cases) {
        std::vector<JitInst> code = one_instruction_walk(c.body);
        // The HALT fills slot 6, so the loop's exit is a real instruction and target 7 is the one
        // just past the code.
        code.push_back(JitInst(JitOp::HALT, 0, 0, 0, 0, -1, 1));
        EXPECT_EQ(zevo::vm::lazy_walk_loop(code.data(), code.size(), 0).loop != 0, c.lazy) << c.label;
    }
}

TEST_F(VmTest, DictWalkNestedWalksJudgedEachByItsOwnBody) {
    // Code order gives the outer loop of the first pair, its inner loop, then the outer and inner
    // loops of the second pair.
    const std::vector<zevo::vm::LazyWalkLoop> found = verdicts(
        "d is {\"a\": 1}\ns is 0\nfor a, x in d do\n  for b, y in d do\n    s is s + y\n  end\nend\n"
        "for a, x in d do\n  for b, y in d do\n    d[b] is x\n  end\nend\n");
    ASSERT_EQ(found.size(), 4u);
    // A nested lazy walk doesn't spoil the outer one, even over the same dictionary. Nothing reads
    // a in the body, so key_read is false as well.
    EXPECT_NE(found[0].loop, 0u);
    EXPECT_FALSE(found[0].key_read);
    EXPECT_NE(found[1].loop, 0u);
    EXPECT_EQ(found[2].loop, 0u);  // its body holds a loop that writes
    EXPECT_EQ(found[3].loop, 0u);
}

// The body changes nothing, but the return leaves the loop without passing its exit, and that
// alone is enough to rule out the lazy walk.
TEST_F(VmTest, DictWalkReturnInsideTheBodyKeepsTheKeyArray) {
    const std::vector<zevo::vm::LazyWalkLoop> found =
        verdicts("func first(d) do\n  for k, v in d do\n    return v\n  end\nend\nprint(first({\"a\": 1}))\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].loop, 0u);
}

}  // namespace
