/*
 * Runs whole interactive sessions from a string and compares the transcript. The run helper
 * redirects the standard streams, feeds the input to run_repl_session and returns both outputs
 * with the status. Input is not echoed, so the prompts stand directly next to each other: "ZEVO> "
 * asks for a new entry and "...> " for another line of an open block. The tests then check that
 * definitions survive between entries and that a failing entry harms neither the session nor
 * earlier work.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/repl.h"
#include "vm/gc.h"

namespace {

using zevo::cli::EngineOptions;
using zevo::cli::opens_block;
using zevo::cli::run_repl_session;
using zevo::cli::starts_with_word;

const char kBanner[] = "=== Zevo Language REPL 1.10.0 ===\nType 'exit' or 'quit' to exit.\n";
// Expected after the banner whenever a test keeps the default options; tests that switch
// strict_types off leave it out.
const char kStrict[] = "[STRICT MODE] Type errors will stop execution.\n";

struct Session {
    std::string out, err;
    int status = -1;
};

Session run(const std::string& input, EngineOptions opts = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    std::streambuf* o = std::cout.rdbuf(out.rdbuf());
    std::streambuf* e = std::cerr.rdbuf(err.rdbuf());
    Session s;
    s.status = run_repl_session(opts, in);
    // The buffers are local to this function, so the streams are restored before it returns.
    std::cout.rdbuf(o);
    std::cerr.rdbuf(e);
    s.out = out.str();
    s.err = err.str();
    GC::shutdown();  // the session's heap objects
    return s;
}

TEST(ReplWords, FirstWordDecides) {
    EXPECT_TRUE(starts_with_word("if", "if"));
    EXPECT_TRUE(starts_with_word("if\tx", "if"));
    EXPECT_FALSE(starts_with_word("iffy", "if"));
    EXPECT_FALSE(starts_with_word("i", "if"));
    // The first word alone decides, whether or not "do" or "then" follows. A leading blank, a
    // longer word such as "foreach" or a trailing "then" does not open a block.
    for (const char* line : {"if x then", "while x do", "repeat", "for i in a do", "func f(a)", "class A", "try"})
        EXPECT_TRUE(opens_block(line)) << line;
    for (const char* line : {"  if x then", "else", "foreach x in a do", "x is 1 then", "end", "tryx"})
        EXPECT_FALSE(opens_block(line)) << line;
}

TEST(Repl, GathersBlocksAndKeepsGlobals) {
    const Session s = run(
        "x is 5\n"
        "\n"
        "if x > 1 then\n"
        "print(x)\n"
        "end\n"
        "func f(a) do\n"
        "  if a then\n"
        "    print(a + 1)\n"
        "  end\n"
        "end\n"
        "f(x)\n"
        "exit\n"
        "print(99)\n");
    EXPECT_EQ(s.status, 0);
    // The blank line at the prompt just brings a new prompt. In the function, the inner "if"
    // raises the depth, so its "end" does not submit the entry; the fourth "...> " reads the "end"
    // that does. print(99) follows "exit" and must not run.
    EXPECT_EQ(s.out, std::string(kBanner) + kStrict +
                         "\nZEVO> ZEVO> ZEVO> ...> ...> 5\nZEVO> ...> ...> ...> ...> ZEVO> 6\nZEVO> ");
    EXPECT_EQ(s.err, "");
}

TEST(Repl, EmptyContinuationLineEndsEntryAndEndOfInputEndsSession) {
    // The empty line ends the open block early: the entry then fails to
    // parse, is reported, and the session goes on.
    const Session s = run("while true do\nprint(1)\n\nprint(2)\nif 1 then\nprint(3)");
    // The loop would run forever if it were executed, so printing 2 next shows that the cut-off
    // entry was dropped. In the last block, one "...> " reads print(3) and a second meets the end
    // of input; the final "ZEVO> " then ends the session.
    EXPECT_EQ(s.out, std::string(kBanner) + kStrict + "\nZEVO> ...> ...> ZEVO> 2\nZEVO> ...> ...> ZEVO> ");
    EXPECT_NE(s.err.find("[Zevo Parse Error]"), std::string::npos) << s.err;
    EXPECT_EQ(s.status, 0);
}

TEST(Repl, LeadingBlanksDoNotOpenAtThePromptButNestInsideABlock) {
    const Session s =
        run("  if 1 then\nprint(1)\nif 1 then\n  if 1 then\n    print(2)\n  end\n  print(3)\nend\nquit\n");
    // The indented "if" at the first prompt is submitted as a single line and fails, so print(1)
    // is an entry of its own. Inside the later block the same indented "if" does count, and the
    // five "...> " prompts run up to the outer "end".
    EXPECT_EQ(s.out, std::string(kBanner) + kStrict +
                         "\nZEVO> ZEVO> 1\nZEVO> ...> ...> ...> ...> ...> 2\n3\nZEVO> ");
    EXPECT_NE(s.err.find("\033[1;34m1 |\033[0m   if 1 then\n"), std::string::npos) << s.err;
}

// Functions defined by earlier entries must keep working when later entries
// add functions of their own: every entry's records stay valid.
TEST(Repl, FunctionsFromEarlierEntriesStayCallable) {
    EngineOptions opts;
    opts.strict_types = false;
    // h("x") gives "xf", so the first print shows "f" + "g" + "xf". k("!") calls h("g"), giving
    // "gf", and adds "!"; print then writes its second argument without a separator, hence "gf!f".
    // Each call reaches functions compiled in other entries.
    const Session s = run(
        "func f() do\nreturn \"f\"\nend\n"
        "func g() do\nreturn \"g\"\nend\n"
        "h is func(x) do return x + f() end\n"
        "print(f() + g() + h(\"x\"))\n"
        "func k(n) do\nreturn h(g()) + n\nend\n"
        "print(k(\"!\"), f())\n",
        opts);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.out, std::string(kBanner) + "\nZEVO> ...> ...> ZEVO> ...> ...> ZEVO> ZEVO> fgxf\n"
                                            "ZEVO> ...> ...> ZEVO> gf!f\nZEVO> ");
}

TEST(Repl, ClassesFromEarlierEntriesStayUsable) {
    EngineOptions opts;
    opts.strict_types = false;
    // p is created before class Q exists and is used after it, so both the class P and an existing
    // object of it must outlive a later class definition. The output joins "q", 4 and 3.
    const Session s = run(
        "class P do\nn is 0\nfunc init(n) do\nself.n is n\nend\nfunc get() do\nreturn self.n\nend\nend\n"
        "p is P(3)\n"
        "class Q do\nfunc hi() do\nreturn \"q\"\nend\nend\n"
        "print(Q().hi(), P(4).get(), p.get())\n",
        opts);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.out, std::string(kBanner) + "\nZEVO> ...> ...> ...> ...> ...> ...> ...> ...> ZEVO> "
                                            "ZEVO> ...> ...> ...> ...> ZEVO> q43\nZEVO> ");
}

TEST(Repl, ErrorsAreReportedPerEntry) {
    // The type error stops the second entry before it runs, so x is still 1 and x + 1 prints 2.
    const Session s = run("x is 1\nx: number is \"a\"\nprint(x)\nprint(nope)\nprint(x + 1)\n");
    EXPECT_EQ(s.out, std::string(kBanner) + kStrict + "\nZEVO> ZEVO> ZEVO> 1\nZEVO> ZEVO> 2\nZEVO> ");
    EXPECT_NE(s.err.find("\033[1;31m[strict] 1 type error(s) found. Execution stopped.\033[0m\n"), std::string::npos)
        << s.err;
    EXPECT_NE(s.err.find("\033[1;34m1 |\033[0m print(nope)\n"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("<main> (line 1)\n"), std::string::npos) << s.err;
}

TEST(Repl, CompileFailureKeepsEarlierEntries) {
    EngineOptions opts;
    opts.strict_types = false;
    // The second entry defines a function and then fails to compile (a
    // missing import): none of it may remain, and the first entry's function
    // and later definitions keep working.
    const Session s = run(
        "func f() do\nreturn 4\nend\n"
        "if true then\nfunc h() do\nreturn 9\nend\nimport \"zevo_repl_missing_file.zevo\"\nend\n"
        "print(f())\n"
        "func k() do\nreturn f() + 1\nend\n"
        "print(k())\n"
        "print(h())\n",
        opts);
    EXPECT_EQ(s.out, std::string(kBanner) + "\nZEVO> ...> ...> ZEVO> ...> ...> ...> ...> ...> ZEVO> 4\n"
                                            "ZEVO> ...> ...> ZEVO> 5\nZEVO> ZEVO> ");
    EXPECT_NE(s.err.find("[Internal Error]"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("'h'"), std::string::npos) << s.err;
}

// The listing shows the entry's own chunk: two equal entries give equal
// listings, however much the session has compiled before.
TEST(Repl, DumpListsOnlyTheEntry) {
    EngineOptions opts;
    opts.strict_types = false;
    opts.dump = true;
    // The function in the middle adds compiled code to the session, which would show up in the
    // third listing if a dump covered more than its own entry.
    const Session s = run("x is 1\nfunc f() do\nreturn 2\nend\nx is 1\n", opts);
    EXPECT_EQ(s.err, "");
    const std::string header = "--- bytecode dump ---\n";
    const std::size_t first = s.out.find(header);
    // These checks stop the test at once, because the substr calls below would throw if a header
    // had not been found.
    ASSERT_NE(first, std::string::npos) << s.out;
    const std::size_t second = s.out.find(header, first + 1);
    ASSERT_NE(second, std::string::npos) << s.out;
    const std::size_t third = s.out.find(header, second + 1);
    ASSERT_NE(third, std::string::npos) << s.out;
    // A listing runs from its header to the next prompt, so the prompt text serves as the end
    // marker.
    const std::string one = s.out.substr(first, s.out.find("ZEVO> ", first) - first);
    const std::string three = s.out.substr(third, s.out.find("ZEVO> ", third) - third);
    EXPECT_EQ(one, three);
    // Offsets must start at 0 for the entry, with no jump across code from earlier entries and a
    // HALT of its own.
    EXPECT_EQ(one.compare(header.size(), 4, "[0] "), 0) << one;
    EXPECT_EQ(one.find("JUMP"), std::string::npos) << one;
    EXPECT_NE(one.find("HALT"), std::string::npos) << one;
}

}  // namespace
