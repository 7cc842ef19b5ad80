// Arrays, dictionaries and strings: building, indexing, membership, keys
// and for-each iteration.
#include "vm/vm_test_support.h"

namespace {

using zevo_vm_test::run_source;
using zevo_vm_test::VmTest;

// Runs short scripts through run_source and compares everything they print with one exact string.
// A table row passes only when the run raises no error and r.out matches; the script text goes
// into the failure message so that the row can be found. The last test skips the compiler and runs
// hand-built instructions through run_chunk.
struct OutputCase {
    const char* source;
    const char* out;
};

TEST_F(VmTest, IndexingArraysDictsAndStrings) {
    // print joins its arguments without a separator, so a[0], a[-1] and a[2.9] give 1, 3 and 3:
    // the fraction is dropped and negative indexes count from the end. A store past the end of an
    // array is ignored. With duplicate keys the last one wins, and d[1] and d["1"] name the same
    // entry.
    const OutputCase cases[] = {
        {"a is [1, 2, 3]\nprint(a[0], a[-1], a[2.9])", "133\n"},
        {"a is [1, 2, 3]\na[5] is 9\na[-1] is 7\nprint(a)", "[1, 2, 7]\n"},
        {"d is {\"k\": 1, \"k\": 2}\nprint(d[\"k\"], d[\"missing\"], d.k)", "2nil2\n"},
        {"d is {}\nd[1] is \"one\"\nd.x is 5\nprint(d[\"1\"], d[\"x\"])", "one5\n"},
        {"s is \"hello\"\nprint(s[0], s[-1], s[99])", "honil\n"},
        {"x is 5\nprint(x[0])", "nil\n"},
        {"x is nil\nx[0] is 1\nx.f is 2\nprint(\"ok\")", "ok\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST_F(VmTest, MembershipAndKeys) {
    // `in` on a number gives nil, not false.
    const OutputCase cases[] = {
        {"print(2 in [1, 2], 5 in [1, 2])", "truefalse\n"},
        {"print(\"a\" in {\"a\": 1}, \"b\" in {\"a\": 1})", "truefalse\n"},
        {"print(\"ell\" in \"hello\", \"\" in \"x\", \"z\" in \"x\")", "truetruefalse\n"},
        {"print(1 in 5)", "nil\n"},
        {"for k, v in {\"only\": 3} do\n  print(k, \"=\", v)\nend", "only=3\n"},
        {"for i, v in [\"a\", \"b\"] do\n  print(i, v)\nend", "0a\n1b\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST_F(VmTest, ForEachWalksArraysAndStringsButNotDicts) {
    const OutputCase cases[] = {
        {"for v in [1, 2, 3] do\n  print(v)\nend", "1\n2\n3\n"},
        {"for c in \"ab\" do\n  print(c)\nend", "a\nb\n"},
        {"for v in [] do\n  print(v)\nend\nprint(\"done\")", "done\n"},
        // A one-variable loop over a dictionary ends at once.
        {"for v in {\"a\": 1} do\n  print(v)\nend\nprint(\"done\")", "done\n"},
        {"for v in 5 do\n  print(v)\nend\nprint(\"done\")", "done\n"},
    };
    for (const OutputCase& c : cases) {
        const auto r = run_source(c.source);
        EXPECT_FALSE(r.threw) << c.source << ": " << r.message;
        EXPECT_EQ(r.out, c.out) << c.source;
    }
}

TEST_F(VmTest, HandMadeForEachWithANegativeCounterEndsTheLoop) {
    // Register 0 holds an empty array and register 1 the counter -1. A single pass through PRINT
    // would write at least a newline, so empty output shows the body never ran.
    JitChunk chunk;
    chunk.constants = {Value::number(-1)};
    chunk.code = {
        JitInst(JitOp::MAKE_ARRAY, 0, 0, 0, 0, -1, 1),
        JitInst(JitOp::LOAD_CONST, 1, 0, 0, 0, -1, 1),
        JitInst(JitOp::FOREACH_NEXT, 2, 1, 0, 4, -1, 1),
        JitInst(JitOp::PRINT, 2, 0, 0, 1, -1, 1),
        JitInst(JitOp::HALT, 0, 0, 0, 0, -1, 0),
    };
    chunk.top_regs = 3;
    auto vm = std::make_unique<JitVM>();
    const auto r = zevo_vm_test::run_chunk(*vm, chunk);
    EXPECT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "");
}

}  // namespace
