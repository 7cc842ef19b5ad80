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
    const JitChunk chunk = compile_program(source);
    std::vector<zevo::vm::LazyWalkLoop> out;
    for (std::size_t i = 0; i < chunk.code.size(); ++i)
        if (chunk.code[i].opcode() == JitOp::DICT_KEYS)
            out.push_back(zevo::vm::lazy_walk_loop(chunk.code.data(), chunk.code.size(), i));
    return out;
}

struct WalkCase {
    const char* label;
    const char* body;  // the loop body, over d with k and v
    bool lazy;
    bool key_read;
};

TEST_F(VmTest, DictWalkLazyOnlyWhenTheBodyLeavesDictionariesAlone) {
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
        const std::string source = std::string("func f(x) do\n return x\nend\nd is {\"a\": 1}\ne is {}\ns is 0\n") +
                                   "for k, v in d do\n" + c.body + "\nend\n";
        const std::vector<zevo::vm::LazyWalkLoop> found = verdicts(source);
        ASSERT_EQ(found.size(), 1u) << c.label;
        EXPECT_EQ(found[0].loop != 0, c.lazy) << c.label;
        if (c.lazy) {
            EXPECT_EQ(found[0].key_read, c.key_read) << c.label;
        }
    }
}

TEST_F(VmTest, DictWalkNestedWalksJudgedEachByItsOwnBody) {
    const std::vector<zevo::vm::LazyWalkLoop> found = verdicts(
        "d is {\"a\": 1}\ns is 0\nfor a, x in d do\n  for b, y in d do\n    s is s + y\n  end\nend\n"
        "for a, x in d do\n  for b, y in d do\n    d[b] is x\n  end\nend\n");
    ASSERT_EQ(found.size(), 4u);
    EXPECT_NE(found[0].loop, 0u);
    EXPECT_FALSE(found[0].key_read);
    EXPECT_NE(found[1].loop, 0u);
    EXPECT_EQ(found[2].loop, 0u);  // its body holds a loop that writes
    EXPECT_EQ(found[3].loop, 0u);
}

TEST_F(VmTest, DictWalkReturnInsideTheBodyKeepsTheKeyArray) {
    const std::vector<zevo::vm::LazyWalkLoop> found =
        verdicts("func first(d) do\n  for k, v in d do\n    return v\n  end\nend\nprint(first({\"a\": 1}))\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].loop, 0u);
}

}  // namespace
