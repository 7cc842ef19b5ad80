/*
 * Pins down which findings the Zevo linter prints and how it counts them. Most tests write a
 * source into a scratch folder, run lint_source_file on it and compare both the packed error and
 * warning counts and the exact text on standard output. Others cover unreadable files, megabyte
 * lines, the name matcher on its own and the folder summary of run_lint_mode, where errors fail
 * the run and warnings do not.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>

#include "cli/cli_test_support.h"
#include "cli/lint_mode.h"

namespace fs = std::filesystem;
using zevo::cli::lint_source_file;
using zevo::cli::mentions_tracked_name;

namespace {

class LintTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) { return scratch_.write(name, bytes); }
    // Returns what was printed since the last call and empties the buffer, so each case is
    // compared with its own output only.
    std::string take_out() {
        std::string s = cap_.out.str();
        cap_.out.str("");
        return s;
    }
    cli_test::ScratchFolder scratch_{"lint"};
    // Refers to the folder owned by scratch_, which therefore has to be declared first.
    const fs::path& dir_ = scratch_.root();
    cli_test::StreamCapture cap_;
};

// One source with the findings it must print and the two counts it must return. Text and counts
// are checked separately, so a finding printed but counted under the wrong severity is caught.
struct LintCase {
    const char* name;
    const char* source;
    const char* findings;  // "@" stands for the file's path
    std::uint32_t errors;
    std::uint32_t warnings;
};

std::string with_path(std::string text, const std::string& path) {
    // The search resumes after the inserted path, so an "@" inside the path itself is not replaced
    // again and the loop ends. For "@:1" and the 9-character path "/t/a.zevo", the next search
    // starts at index 9, on the colon.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + path.size()))
        text.replace(at, 1, path);
    return text;
}

TEST_F(LintTest, FindingsPerRule) {
    const LintCase cases[] = {
        {"balanced block", "if x then\nprint(x)\nend\n", "", 0, 0},
        {"unclosed block", "if x then\nprint(x)\n", "[lint] unclosed block depth 1 in @\n", 1, 0},
        {"unmatched end keeps depth 0", "end\nif a then\nend\nend\n",
         "[lint] unmatched end at @:1\n[lint] unmatched end at @:4\n", 2, 0},
        {"a header missing its do still opens its block", "while x\nend\n", "", 0, 0},
        {"function expression, for without do, match",
         "f is func(v) do\nreturn v\nend\nfor x in items\nprint(x)\nend\nmatch x\nwhen 1 then a()\nwhen _\nb()\nend\n"
         "m is map(xs, func(v) do return v end)\n",
         "", 0, 0},
        {"words in strings, comments and names are not blocks",
         "print(\"end\")\n# end\ntry_load()\nx.end()\nif a then b()\n", "", 0, 0},
        {"an end too many after correct blocks", "g is func() do\nend\nend\n", "[lint] unmatched end at @:3\n", 1, 0},
        {"text that does not lex",
         "x is \"open\nend\n",
         "[lint] @: [Zevo lexer error] line 1: 문자열이 닫히지 않았습니다.\n",
         1, 0},
        {"all openers", "func f() do\nclass A\nstruct B\nenum C\ntry\nfor i in x do\nend\nend\nend\nend\nend\nend\n",
         "", 0, 0},
        {"two risks on one line in table order", "x is file_delete(http_get(u))\n",
         "[lint] risky network access at @:1\n[lint] risky file deletion at @:1\n", 0, 2},
        {"every risk label",
         "cmd_run_checked(\"ls\")\nos.run(\"x\")\nhttp.request_retry_json(u)\nfs.remove_tree(d)\npython_eval(s)\n"
         "ffi.load_manifest(m)\ntool.call(t)\ntask (f)\n",
         "[lint] risky shell execution at @:1\n[lint] risky shell execution at @:2\n"
         "[lint] risky network access at @:3\n[lint] risky file deletion at @:4\n"
         "[lint] risky python bridge at @:5\n[lint] risky native ffi at @:6\n"
         "[lint] risky unpolicyed tool call at @:7\n[lint] risky shell execution at @:8\n",
         0, 8},
        {"sensitive value tracked through a name",
         "h is auth_bearer(key)\nprint(h)\nh is headers_redact(h)\nprint(h)\n",
         "[lint] risky unredacted sensitive headers at @:2 (use headers_redact before logging)\n", 0, 1},
        {"sensitive word without tracking, any case", "print(token)\nlog_info(\"X-Api-Key\")\nprint(tokens)\n",
         "[lint] risky unredacted sensitive headers at @:1 (use headers_redact before logging)\n"
         "[lint] risky unredacted sensitive headers at @:2 (use headers_redact before logging)\n",
         0, 2},
        {"tracking spreads to names built from marked ones", "a is auth_basic(u, p)\nb is merge(a)\nb is 1\nprint(b)\n",
         "[lint] risky unredacted sensitive headers at @:4 (use headers_redact before logging)\n", 0, 1},
        {"redacted logging line passes", "print(headers_redact(token))\n", "", 0, 0},
        {"weak policy through a name", "policy is {}\ntool_call_policy(t, args, policy)\n",
         "[lint] risky weak tool policy at @:2 (restrict tools, url_prefixes, http_methods, and allow_shell)\n", 0, 1},
        {"policy with url_prefixes is not weak",
         "p is {\"tools\": [\"http_get\"], \"url_prefixes\": [\"https://a\"]}\ntool_call_policy(t, a, p)\n", "", 0, 0},
        {"weak inline policy literal", "tool.call_policy(t, {\"Tools\": [\"HTTP_GET\"]})\n",
         "[lint] risky weak tool policy at @:1 (restrict tools, url_prefixes, http_methods, and allow_shell)\n", 0, 1},
        {"reassignment clears weak name", "p is {}\np is load()\ntool_call_policy(t, a, p)\n", "", 0, 0},
        {"legacy command syntax", "print \"hello\"\nprint(\"hello\")\nrandom is 5\n  exit 1\n",
         "[lint] legacy command syntax at @:1 (use function-call syntax such as print(...))\n"
         "[lint] legacy command syntax at @:3 (use function-call syntax such as print(...))\n"
         "[lint] legacy command syntax at @:4 (use function-call syntax such as print(...))\n",
         0, 3},
        {"no space before equals is not tracked (and does not lex)", "t=auth_bearer(k)\nprint(t)\n",
         "[lint] @: [Zevo lexer error] line 1: '=' 단독 사용 불가. 할당은 'is', 비교는 '==' 을 사용하세요.\n",
         1, 0},
        {"crlf lines are not tracked", "h is auth_bearer(k)\r\nprint(h)\r\n", "", 0, 0},
        {"byte order mark on line 1", "\xEF\xBB\xBFprint \"x\"\n",
         "[lint] legacy command syntax at @:1 (use function-call syntax such as print(...))\n", 0, 1},
    };
    int n = 0;
    for (const LintCase& c : cases) {
        // Each case gets a file of its own, and that file's path is what replaces "@" in the
        // expected text.
        const fs::path p = write("case" + std::to_string(n++) + ".zevo", c.source);
        const std::uint64_t counts = lint_source_file(p);
        // Both counts share one 64-bit value: errors in the low 32 bits, warnings in the high 32.
        // Two warnings and no errors come back as 0x200000000, so the cast gives 0 and the shift
        // gives 2.
        EXPECT_EQ(static_cast<std::uint32_t>(counts), c.errors) << c.name;
        EXPECT_EQ(static_cast<std::uint32_t>(counts >> 32), c.warnings) << c.name;
        EXPECT_EQ(take_out(), with_path(c.findings, p.generic_string())) << c.name;
    }
    // Findings, including lexer errors, belong on standard output; standard error must stay empty
    // through the whole table.
    EXPECT_EQ(cap_.err.str(), "");
}

TEST_F(LintTest, UnreadableFileIsOneError) {
    // The whole packed value is compared, so 1 means one error and also no warnings.
    EXPECT_EQ(lint_source_file(dir_ / "none.zevo"), 1u);
    EXPECT_EQ(cap_.err.str(), "[lint] cannot open " + (dir_ / "none.zevo").generic_string() + "\n");
}

// One huge line with many partial matches must end (matched or reported),
// never overflow the stack.
TEST_F(LintTest, MegabyteLineDoesNotCrash) {
    std::string line;
    while (line.size() < (1u << 20)) line += "tools http_ tool_call_policy(a, b ";
    const fs::path p = write("big.zevo", "x is {" + line + "\nprint(1)\n");
    const std::uint64_t counts = lint_source_file(p);
    // Either outcome is accepted, no error or a single one; the test is mainly that the call
    // returns. The warning half is not checked.
    EXPECT_LE(static_cast<std::uint32_t>(counts), 1u);
    // A megabyte name followed by a megabyte of blanks stresses long repeats on both sides of " is
    // {". It must come out with neither errors nor warnings.
    const fs::path q = write("big2.zevo", std::string(1 << 20, 'a') + " is {" + std::string(1 << 20, ' ') + "\n");
    EXPECT_EQ(lint_source_file(q), 0u);

    // A line the matcher gives up on fails the file instead of passing it.
    std::string policy = "tool_call_policy(";
    // Adds 4 bytes 250000 times, so the call has a million bytes of "{}" arguments and no closing
    // parenthesis.
    for (int i = 0; i < 250000; ++i) policy += ", {}";
    const fs::path r = write("big3.zevo", policy + "\nprint(1)\n");
    // The earlier files may have written to standard error too, and the check below compares the
    // whole stream.
    cap_.err.str("");
    EXPECT_EQ(lint_source_file(r), 1u);
    EXPECT_EQ(cap_.err.str(), "[lint] cannot check " + r.generic_string() + ":1 (match limit exceeded)\n");
}

TEST(LintNames, MentionsWholeWordsOnly) {
    // Letters, digits and underscores all extend a word, so "h" is not found in hh, _h or h2, nor
    // "tok_1" in tok_12. A dot ends a word, which is why "x.tok_1" counts as a mention.
    const std::unordered_set<std::string> names = {"h", "tok_1"};
    EXPECT_TRUE(mentions_tracked_name(names, "print(h)"));
    EXPECT_TRUE(mentions_tracked_name(names, "x.tok_1"));
    EXPECT_TRUE(mentions_tracked_name(names, "h"));
    EXPECT_FALSE(mentions_tracked_name(names, "print(hh, tok_12, _h, h2)"));
    EXPECT_FALSE(mentions_tracked_name({}, "h"));
}

}  // namespace

namespace {

TEST_F(LintTest, FolderSummaryCountsFilesAndWarnings) {
    write("a.zevo", "print(1)\n");
    write("b.zevo", "http_get(u)\n");
    write("c.zevo", "print \"x\"\n");
    zevo::cli::EngineOptions opts;
    opts.lint = true;
    opts.script_path = dir_.string();
    // b.zevo gives a network warning and c.zevo a legacy syntax warning, yet all three files pass
    // and the status is 0.
    EXPECT_EQ(zevo::cli::run_lint_mode(opts), 0);
    const std::string out = take_out();
    EXPECT_NE(out.find("[OK] lint passed (2 warning(s))\nZevo lint: 3 passed, 0 failed, 2 warning(s)\n"),
              std::string::npos)
        << out;
    write("d.zevo", "end\n");
    // The added file holds an unmatched "end", which is an error. One such file turns the status
    // to 1 and suppresses the "[OK]" line, while the two warnings are still counted.
    EXPECT_EQ(zevo::cli::run_lint_mode(opts), 1);
    const std::string failed = take_out();
    EXPECT_EQ(failed.find("[OK]"), std::string::npos);
    EXPECT_NE(failed.find("Zevo lint: 3 passed, 1 failed, 2 warning(s)\n"), std::string::npos) << failed;
}

}  // namespace
