// Check mode: the per-file verdicts, the cap on collected syntax errors, and
// the run over a folder with its summary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/cli_test_support.h"
#include "cli/check_mode.h"
#include "cli/options.h"
#include "vm/gc.h"

namespace fs = std::filesystem;
using namespace zevo::cli;

namespace {

// What one run left behind: its exit status and everything it wrote to the two standard streams,
// so a test can compare all three together.
struct Outcome {
    int status;
    std::string out, err;
};

// Points std::cout and std::cerr at local buffers while f runs, then puts the old buffers back
// before the text is copied out. f must return a value that converts to int, which becomes the
// status.
template <class F>
Outcome captured(F&& f) {
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    int status = f();
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {status, out.str(), err.str()};
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class CheckMode : public ::testing::Test {
protected:
    // Runs after each test body and before the fixture's members are destroyed, so the scratch
    // folder still exists while the GC shuts down.
    void TearDown() override { GC::shutdown(); }
    fs::path write(const std::string& rel, const std::string& text) { return scratch_.write(rel, text); }
    // The lambda holds references to p and opts, which is sound because captured calls it before
    // returning.
    Outcome check(const fs::path& p, const EngineOptions& opts = {}) {
        return captured([&] { return check_source_file(p, opts); });
    }
    cli_test::ScratchFolder scratch_{"check"};
    // Refers to the path held inside scratch_, so scratch_ has to be declared first; members are
    // initialised in declaration order.
    const fs::path& root_ = scratch_.root();
};

TEST_F(CheckMode, SyntaxErrorsStopAtFifty) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "x is )\n";
    fs::path p = write("many.zevo", text);
    Outcome r = check(p);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[FAIL] " + p.generic_string() + "\n");
    EXPECT_EQ(count(r.err, "[Zevo Parse Error] line "), 50u);
    EXPECT_NE(r.err.find("line 50"), std::string::npos);
    EXPECT_EQ(r.err.find("line 51"), std::string::npos);
}

TEST_F(CheckMode, Verdicts) {
    struct Case {
        const char* what;
        const char* source;
        bool strict;
        int status;
        const char* out;  // after the path: the verdict text
        std::size_t type_lines;
    };
    // The last two cases share one source with three mismatched annotations. Only the strict flag
    // differs, which turns the same three findings from a failure with status 1 into a warning
    // with status 0.
    for (const Case& c : std::vector<Case>{
             {"clean", "func f(n) do\n  return n + 1\nend\nprint(f(2))\n", true, 0, "[OK] ", 0},
             {"strict type findings", "a: number is \"x\"\nb: string is 1\nc: bool is 2\n", true, 1, "[FAIL] ", 3},
             {"legacy type findings", "a: number is \"x\"\nb: string is 1\nc: bool is 2\n", false, 0, "[WARN] ", 3},
         }) {
        // Every case reuses the same file name; opening it for writing replaces the previous
        // source.
        fs::path p = write("f.zevo", c.source);
        EngineOptions opts;
        opts.strict_types = c.strict;
        Outcome r = check(p, opts);
        EXPECT_EQ(r.status, c.status) << c.what;
        std::string want = c.out + p.generic_string();
        // The count is part of the verdict line only when there are findings, for example "[FAIL]
        // <path> (3 type diagnostic(s))". The clean case ends right after the path.
        if (c.type_lines) want += " (" + std::to_string(c.type_lines) + " type diagnostic(s))";
        EXPECT_EQ(r.out, want + "\n") << c.what;
        EXPECT_EQ(count(r.err, c.strict ? "[Zevo Type Error] line " : "[Zevo Type Warning] line "), c.type_lines)
            << c.what << r.err;
    }
}

TEST_F(CheckMode, ShadowingWarnsButPasses) {
    fs::path p = write("s.zevo", "count is 0\nfunc inc() do\n  count is count + 1\nend\n");
    Outcome r = check(p);
    EXPECT_EQ(r.status, 0);
    const std::string shown = p.generic_string();
    // An ASSERT, because the next check subtracts from the output's length. A match proves that
    // the output is at least 11 characters longer than the path, so the subtraction cannot wrap
    // around.
    ASSERT_EQ(count(r.out, "[WARN] " + shown + ":3: "), 1u) << r.out;
    // Compares only the last line: 5 characters for "[OK] ", the path, and 1 for the newline make
    // up the 6. The warning before it goes to standard output as well, so standard error stays
    // empty.
    EXPECT_EQ(r.out.substr(r.out.size() - shown.size() - 6), "[OK] " + shown + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CheckMode, StrictSyntaxRejectsCommandCalls) {
    fs::path p = write("c.zevo", "print \"hi\"\n");
    // The same file passes under default options, which shows that the later failure comes from
    // strict_syntax alone.
    EXPECT_EQ(check(p).status, 0);
    EngineOptions strict;
    strict.strict_syntax = true;
    Outcome r = check(p, strict);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[FAIL] " + p.generic_string() + "\n");
}

TEST_F(CheckMode, LexicalErrorFailsTheFile) {
    // The string literal is never closed, so the error carries the lexer's prefix rather than the
    // parser's.
    fs::path p = write("lex.zevo", "x is \"open\n");
    Outcome r = check(p);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[FAIL] " + p.generic_string() + "\n");
    EXPECT_NE(r.err.find("[Zevo lexer error] line "), std::string::npos) << r.err;
}

TEST_F(CheckMode, FolderRunAndUnreadableFile) {
    write("a.zevo", "print(1)\n");
    write("lib/b.zevo", "x is (\n");
    // Has the same broken source as lib/b.zevo, so if the walk entered node_modules the summary
    // would show a second failure.
    write("node_modules/x.zevo", "x is (\n");
    write("README.md", "# not a script\n");
    fs::create_symlink(root_ / "missing_target", root_ / "z.zevo");
    EngineOptions opts;
    opts.check = true;
    opts.script_path = root_.string();
    Outcome r = captured([&] { return run_check_mode(opts); });
    EXPECT_EQ(r.status, 1);
    const std::string base = root_.generic_string();
    const std::string b_fail = "[FAIL] " + base + "/lib/b.zevo\n";
    // Comparing the whole output also fixes the order of the files and shows that the skipped
    // entries leave no line at all.
    EXPECT_EQ(r.out, "[OK] " + base + "/a.zevo\n" + b_fail + "Zevo check: 1 passed, 1 failed\n");
    // A dangling link is not collected; checked directly, it cannot be opened.
    Outcome gone = check(root_ / "z.zevo");
    EXPECT_EQ(gone.status, 1);
    // A file that cannot be opened gets its verdict on standard error, unlike one that was read
    // and rejected.
    EXPECT_EQ(gone.out, "");
    EXPECT_EQ(gone.err, "[FAIL] " + (root_ / "z.zevo").generic_string() + "\n[Error] cannot open file\n");

    // Naming a file directly does not get round the selection: README.md is not a Zevo file, so
    // the run ends with an error and prints no summary.
    opts.script_path = (root_ / "README.md").string();
    r = captured([&] { return run_check_mode(opts); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[Error] no Zevo files found under " + opts.script_path + "\n");
}

TEST_F(CheckMode, DefaultRootIsTheCurrentFolder) {
    // The current folder belongs to the whole process, so it is saved here and restored before the
    // results are checked and before the scratch folder is removed.
    const fs::path saved = fs::current_path();
    fs::create_directories(root_ / "empty");
    fs::current_path(root_ / "empty");
    Outcome r = captured([] { return run_check_mode(EngineOptions{}); });
    // The path is built from the scratch root, not the current folder, so the file lands in the
    // folder that the second run searches.
    write("empty/only.zevo", "print(1)\n");
    Outcome found = captured([] { return run_check_mode(EngineOptions{}); });
    fs::current_path(saved);
    EXPECT_EQ(r.status, 1);
    // The options name no path, yet the message shows the full path of the current folder.
    EXPECT_EQ(r.err, "[Error] no Zevo files found under " + (root_ / "empty").string() + "\n");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, "[OK] " + (root_ / "empty" / "only.zevo").generic_string() + "\nZevo check: 1 passed, 0 failed\n");
}

}  // namespace
