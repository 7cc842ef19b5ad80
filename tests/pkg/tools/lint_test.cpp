// zevopkg lint: each rule family on a small fixture with its exact lines,
// the command line and verdicts, the report layout, and sources far larger
// than any real one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "tools/lint.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::run_entry;
using pkg_test::Scratch;

// The whole help text, compared byte for byte. The command-line cases expect it on stdout with
// status 0, for -h after a path as well as for --help in front of two paths.
const std::string kUsage = "Usage: zevopkg lint [path] [--json report.json] [--fail-on-warning]\n";

// Builds the count line that follows the findings. The "(s)" endings do not depend on the number,
// so summary(1, 0, 1) gives "Zevo lint: 1 checked, 0 error(s), 1 warning(s)". A change to the
// wording in the tool has to be matched here.
std::string summary(int files, int errors, int warnings) {
    return "Zevo lint: " + std::to_string(files) + " checked, " + std::to_string(errors) + " error(s), " +
           std::to_string(warnings) + " warning(s)\n";
}

// One fixture and all the output it must give. The two counts are entered by hand and must agree
// with the lines in findings: they feed the expected summary, and errors also decides the verdict,
// the stderr text and the exit status.
struct RuleCase {
    const char* label;
    // Written to p/a.zevo as is, so the line numbers in findings count the \n marks in this
    // string, not the literals it is pieced together from.
    std::string source;
    std::string findings;  // the "[lint] ..." lines, in order
    int errors, warnings;
};

TEST(PkgLint, RuleFamilies) {
    const std::vector<RuleCase> cases = {
        {"blocks",
         "if x then\n"
         "  print(\"a\")\n"
         "else\n"
         "end\n"
         "end\n"                        // 5: nothing open
         "while x do   \n"              // trailing blanks are trimmed
         "end\n"
         "func f() do return 1 end\n"   // one-line form
         "if a then b\n"                // text after "then": no block
         "end\n"                        // 10: still closes one
         "ending = 2\n"
         "class A\n"
         "  func m() do\n"
         "  end\n"
         "try\n"
         "catch e\n"
         "end\n",
         "[lint] error unmatched end at p/a.zevo:5\n"
         "[lint] error unmatched end at p/a.zevo:10\n"
         "[lint] error unclosed block depth 1 in p/a.zevo\n",
         3, 0},
        // A file that lexes has its blocks counted from its tokens, as the
        // parser nests them.
        {"blocks from tokens",
         "f is func(v) do\n"
         "  return v\n"
         "end\n"
         "for x in items\n"
         "  print(x)\n"
         "end\n"
         "match x\n"
         "  when 1 then a()\n"
         "  when _\n"
         "    b()\n"
         "end\n"
         "try_load()\n"
         "print(\"end\") # end\n"
         "g is map(xs, func(v) do return v end)\n"
         "end\n",
         "[lint] error unmatched end at p/a.zevo:15\n", 1, 0},
        {"risky calls",
         "x = http_get(url)\n"
         "fs.remove_tree(dir)\n"
         "python_eval(\"1\")\n"
         "h = load_library(\"libc.so\")\n"
         "os.run(\"ls\") + cmd_run(\"x\")\n"
         "http.post(u, b); file_delete(p)\n"
         "// ffi_call in a comment\n"
         "s = \"task(1)\"\n"
         "http_getter(x)\n"
         "mytask(1)\n",
         "[lint] warning risky network access at p/a.zevo:1\n"
         "[lint] warning risky file deletion at p/a.zevo:2\n"
         "[lint] warning risky python bridge at p/a.zevo:3\n"
         "[lint] warning risky native ffi/plugin at p/a.zevo:4\n"
         "[lint] warning risky shell execution at p/a.zevo:5\n"
         "[lint] warning risky network access at p/a.zevo:6\n"
         "[lint] warning risky file deletion at p/a.zevo:6\n"
         "[lint] warning risky native ffi/plugin at p/a.zevo:7\n"
         "[lint] warning risky shell execution at p/a.zevo:8\n",
         0, 9},
        {"header tracking",
         "h = headers_merge(base, extra)\n"
         "print(h)\n"
         "g = h\n"
         "log.info(\"x\", g)\n"
         "h = headers_redact(h)\n"
         "print(h)\n"
         "print(headers_redact(g))\n"
         "log_warn(\"Authorization: \" + t)\n"
         "print(\"TOKEN\")\n"
         "printer(g)\n"
         "print(gx)\n"
         "g = 1\n"  // a plain value does not clear the name
         "print(g)\n",
         "[lint] warning risky unredacted sensitive headers at p/a.zevo:2 (use headers_redact before logging)\n"
         "[lint] warning risky unredacted sensitive headers at p/a.zevo:4 (use headers_redact before logging)\n"
         "[lint] warning risky unredacted sensitive headers at p/a.zevo:8 (use headers_redact before logging)\n"
         "[lint] warning risky unredacted sensitive headers at p/a.zevo:9 (use headers_redact before logging)\n"
         "[lint] warning risky unredacted sensitive headers at p/a.zevo:13 (use headers_redact before logging)\n",
         0, 5},
        {"weak policies",
         "p = {}\n"
         "tool_call_policy(agent, p)\n"
         "q = {\"tools\": [\"http_get\"], \"allow_shell\": false}\n"
         "tool.call_policy(agent, q)\n"
         "r = {\"tools\": [\"http_get\"], \"url_prefixes\": [\"https://a\"]}\n"
         "tool_call_policy(agent, r)\n"
         "tool_call_policy(agent, {})\n"
         "tool_call_policy(agent, {\"tools\": [\"HTTP_REQUEST\"]})\n"
         "s = {\n"
         "  \"tools\": [\"http_get\"]\n"
         "}\n"
         "tool_call_policy(agent, s)\n"
         "p = make_policy()\n"
         "tool_call_policy(agent, p)\n",
         "[lint] warning risky weak tool policy at p/a.zevo:2 (restrict tools, url_prefixes, http_methods, and allow_shell)\n"
         "[lint] warning risky weak tool policy at p/a.zevo:4 (restrict tools, url_prefixes, http_methods, and allow_shell)\n"
         "[lint] warning risky weak tool policy at p/a.zevo:7 (restrict tools, url_prefixes, http_methods, and allow_shell)\n"
         "[lint] warning risky weak tool policy at p/a.zevo:8 (restrict tools, url_prefixes, http_methods, and allow_shell)\n",
         0, 4},
        {"legacy syntax",
         "print \"hello\"\n"
         "print(\"hello\")\n"
         "assert_eq x, 1\n"
         "  exit 1\n"
         "printx \"a\"\n"
         "type(x)\n"
         "print   (x)",  // no final line feed
         "[lint] warning legacy command syntax at p/a.zevo:1 (use function-call syntax such as print(...))\n"
         "[lint] warning legacy command syntax at p/a.zevo:3 (use function-call syntax such as print(...))\n"
         "[lint] warning legacy command syntax at p/a.zevo:4 (use function-call syntax such as print(...))\n",
         0, 3},
        // No name is tracked when lines end in a carriage return; the rest
        // works as usual.
        {"CRLF",
         "h = headers_merge(a, b)\r\n"
         "print(h)\r\n"
         "p = {}\r\n"
         "tool_call_policy(agent, p)\r\n"
         "tool_call_policy(agent, {})\r\n"
         "if x then\r\n"
         "print \"a\"\r\n"
         "http_get(u)\r\n"
         "print(\"secret\")\r\n"
         "end\r\n"
         "end\r\n"
         "try\r\n",
         "[lint] warning risky weak tool policy at p/a.zevo:5 (restrict tools, url_prefixes, http_methods, and allow_shell)\n"
         "[lint] warning legacy command syntax at p/a.zevo:7 (use function-call syntax such as print(...))\n"
         "[lint] warning risky network access at p/a.zevo:8\n"
         "[lint] warning risky unredacted sensitive headers at p/a.zevo:9 (use headers_redact before logging)\n"
         "[lint] error unmatched end at p/a.zevo:11\n"
         "[lint] error unclosed block depth 1 in p/a.zevo\n",
         2, 4},
        // Every step runs on each line, in order.
        {"one line, several rules",
         "end http_get(x) ffi_x python_y() print \"token\" tool_call_policy(a, {})\n",
         "[lint] error unmatched end at p/a.zevo:1\n"
         "[lint] warning risky network access at p/a.zevo:1\n"
         "[lint] warning risky python bridge at p/a.zevo:1\n"
         "[lint] warning risky native ffi/plugin at p/a.zevo:1\n"
         "[lint] warning risky weak tool policy at p/a.zevo:1 (restrict tools, url_prefixes, http_methods, and allow_shell)\n",
         1, 4},
        {"empty file", "", "", 0, 0},
    };
    // A new scratch folder per case keeps one fixture's file out of the next case's count of
    // checked files.
    for (const RuleCase& c : cases) {
        Scratch s;
        s.write("p/a.zevo", c.source);
        // Makes the relative argument "p" resolve inside the scratch folder, which is why findings
        // read p/a.zevo. It is declared after s and so destroyed before it.
        InFolder in(s.root());
        const PkgRun r = run_entry({"lint", "p"});
        // Warnings alone still pass here because --fail-on-warning is not given. With errors,
        // stdout ends at the summary and the verdict moves to stderr.
        const std::string verdict = c.errors > 0 ? "" : "[OK] lint passed\n";
        // Comparing the complete output also catches extra findings, missing ones and a changed
        // order, which a search for single lines would let through.
        EXPECT_EQ(r.out, c.findings + summary(1, c.errors, c.warnings) + verdict) << c.label;
        EXPECT_EQ(r.err, c.errors > 0 ? "[error] lint found " + std::to_string(c.errors) + " error(s)\n" : "")
            << c.label;
        EXPECT_EQ(r.status, c.errors > 0 ? 1 : 0) << c.label;
    }
}

// Checks the returned report itself rather than the printed text, since kind and line are separate
// fields that the text shows only in part.
TEST(PkgLint, FindingsCarryKindsAndLines) {
    Scratch s;
    s.write("a.zevo", "if x then\nend\nend\nprint \"x\"\nfor i in xs do\n\n");
    // Keeps printed findings out of the test log. The captured text is dropped, but it must still
    // be fetched, because googletest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    const ZevoPkg::LintReport report = ZevoPkg::lint_package_sources(s.root() / "a.zevo");
    testing::internal::GetCapturedStdout();
    // An ASSERT, because the loop below indexes findings by position and a shorter list would be
    // read past its end.
    ASSERT_EQ(report.findings.size(), 3u);
    EXPECT_EQ(report.files_checked, 1);
    EXPECT_EQ(report.error_count, 2);
    EXPECT_EQ(report.warning_count, 1);
    const std::vector<std::pair<std::string, std::int32_t>> want = {
        {"unmatched_end", 3}, {"legacy_command_syntax", 4}, {"unclosed_block", 6}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(report.findings[i].kind, want[i].first);
        EXPECT_EQ(report.findings[i].line, want[i].second);
        EXPECT_EQ(report.findings[i].file, s.root() / "a.zevo");
    }
}

// The order of checks shows in the results: help wins over the complaint about two paths, and a
// bad argument gives an empty stdout, so no finding is printed before it is refused.
TEST(PkgLint, CommandLine) {
    Scratch s;
    s.write("p/a.zevo", "print \"x\"\n");
    s.write("bad/a.zevo", "end\n");
    // A folder that exists but holds no .zevo file, to tell "no Zevo files found" apart from "lint
    // path not found".
    s.write("empty/notes.txt", "");
    // A folder under the report's name makes opening it for writing fail.
    fs::create_directories(s.root() / "dir.json");
    const std::string warning =
        "[lint] warning legacy command syntax at p/a.zevo:1 (use function-call syntax such as print(...))\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // Options may stand before or after the path, and both --fail-on-warning and
    // --fail-on-warnings are accepted. A trailing --json and an empty --json= lead to the same
    // message.
    const std::vector<Case> cases = {
        {{"lint", "p"}, 0, warning + summary(1, 0, 1) + "[OK] lint passed\n", ""},
        {{"lint", "p", "--fail-on-warning"}, 1, warning + summary(1, 0, 1), "[error] lint found 1 warning(s)\n"},
        {{"lint", "--fail-on-warnings", "p"}, 1, warning + summary(1, 0, 1), "[error] lint found 1 warning(s)\n"},
        {{"lint", "bad"},
         1,
         "[lint] error unmatched end at bad/a.zevo:1\n" + summary(1, 1, 0),
         "[error] lint found 1 error(s)\n"},
        {{"lint", "missing"}, 1, "", "[error] lint path not found: missing\n"},
        {{"lint", "empty"}, 1, "", "[error] no Zevo files found under empty\n"},
        {{"lint", "p", "q"}, 1, "", "[error] lint accepts at most one path\n"},
        {{"lint", "p", "--json"}, 1, "", "[error] lint --json requires an output path\n"},
        {{"lint", "--json=", "p"}, 1, "", "[error] lint --json requires an output path\n"},
        {{"lint", "p", "-h"}, 0, kUsage, ""},
        {{"lint", "--help", "p", "q"}, 0, kUsage, ""},
        // The report is written before the summary; a failed write ends the
        // command without one.
        {{"lint", "p", "--json", "dir.json"}, 1, warning, "[error] failed to write lint JSON report: dir.json\n"},
    };
    InFolder in(s.root());
    for (const Case& c : cases) {
        std::string label;
        // Joins the arguments so that a failure names the command that caused it.
        for (const std::string& a : c.args) label += a + " ";
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
        EXPECT_EQ(r.status, c.status) << label;
    }
    // With no path: the current folder, named absolutely.
    InFolder inner(s.root() / "bad");
    const PkgRun r = run_entry({"lint"});
    // The same file gave bad/a.zevo:1 when named by a relative path in the table above. Here the
    // finding carries the full path.
    EXPECT_EQ(r.out, "[lint] error unmatched end at " + (s.root() / "bad/a.zevo").string() + ":1\n" +
                         summary(1, 1, 0));
}

// Three files cover a warning, an error and a clean file. The clean one counts in files_checked
// but adds no entry to findings.
TEST(PkgLint, ReportLayout) {
    Scratch s;
    s.write("p/a.zevo", "print \"x\\ty\"\n");
    s.write("p/src/b.zevo", "if x then\n");
    s.write("p/c.zevo", "ok = 1\n");
    InFolder in(s.root());
    // Uses the --json= form with a folder, out, that the test does not create, so the command has
    // to make it before writing.
    const PkgRun r = run_entry({"lint", "p", "--fail-on-warning", "--json=out/lint.json"});
    EXPECT_EQ(r.status, 1);
    // With one error and one warning present, the stderr message names the errors, even under
    // --fail-on-warning.
    EXPECT_EQ(r.err, "[error] lint found 1 error(s)\n");
    // The message keeps the path as printed, p/src/b.zevo, while the file field is relative to
    // root, src/b.zevo. The key order, the indentation and the comma between entries are part of
    // the comparison.
    EXPECT_EQ(s.read("out/lint.json"),
              "{\n"
              "  \"version\": 1,\n"
              "  \"root\": \"p\",\n"
              "  \"passed\": false,\n"
              "  \"files_checked\": 3,\n"
              "  \"warning_count\": 1,\n"
              "  \"error_count\": 1,\n"
              "  \"findings\": [\n"
              "    {\"severity\":\"warning\",\"kind\":\"legacy_command_syntax\",\"message\":\"legacy command syntax at "
              "p/a.zevo:1 (use function-call syntax such as print(...))\",\"file\":\"a.zevo\",\"line\":1},\n"
              "    {\"severity\":\"error\",\"kind\":\"unclosed_block\",\"message\":\"unclosed block depth 1 in "
              "p/src/b.zevo\",\"file\":\"src/b.zevo\",\"line\":1}\n"
              "  ]\n"
              "}\n");
    // Warnings alone keep "passed" true, even when they fail the command.
    s.write("p/src/b.zevo", "");
    // Emptying b.zevo removed the error, so the warning in a.zevo is what fails the command. This
    // run also covers --json with its value as a separate argument.
    const PkgRun w = run_entry({"lint", "p", "--fail-on-warning", "--json", "w.json"});
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(s.read("w.json").find("  \"passed\": true,\n"), std::string::npos);
    const PkgRun clean = run_entry({"lint", "p/c.zevo", "--json", "c.json"});
    EXPECT_EQ(clean.status, 0);
    // With no findings the list is still written as an opening and a closing bracket on two lines.
    // The root here is the file itself.
    EXPECT_EQ(s.read("c.json"),
              "{\n  \"version\": 1,\n  \"root\": \"p/c.zevo\",\n  \"passed\": true,\n  \"files_checked\": 1,\n"
              "  \"warning_count\": 0,\n  \"error_count\": 0,\n  \"findings\": [\n  ]\n}\n");
}

TEST(PkgLint, ReportFilePaths) {
    Scratch s;
    s.write("p/a.zevo", "");
    const fs::path p = s.root() / "p";
    // An empty path must stay empty rather than be turned into something relative to the root.
    EXPECT_EQ(ZevoPkg::lint_report_file_path(p, ""), "");
    // src/x.zevo is not on disk, so the result must not depend on the file being there.
    EXPECT_EQ(ZevoPkg::lint_report_file_path(p, p / "src/x.zevo"), "src/x.zevo");
    // Outside the root: the file's own path.
    EXPECT_EQ(ZevoPkg::lint_report_file_path(p, s.root() / "q/x.zevo"), (s.root() / "q/x.zevo").string());
    // When the root is the file itself, the relative path between the two is a single dot.
    EXPECT_EQ(ZevoPkg::lint_report_file_path(p / "a.zevo", p / "a.zevo"), ".");
}

// Runs the same warning through both entry points: the command line with --fail-on-warning returns
// 1, cmd_lint_path returns 0 and prints the passing verdict.
TEST(PkgLint, PipelineWorkerNeverFailsOnWarnings) {
    Scratch s;
    s.write("a.zevo", "print \"x\"\n");
    // The lambda ends the life of the InFolder object before cmd_lint_path is called, which gets
    // the full path of the scratch folder instead.
    const PkgRun r = [&] {
        InFolder in(s.root());
        return run_entry({"lint", "--fail-on-warning"});
    }();
    EXPECT_EQ(r.status, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZevoPkg::cmd_lint_path(s.root().string()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[OK] lint passed\n"), std::string::npos);
    // An unclosed try is an error, not a warning, so the worker must now return 1.
    s.write("a.zevo", "try\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZevoPkg::cmd_lint_path(s.root().string()), 1);
    testing::internal::GetCapturedStdout();
}

// A backtracking engine recursing per character would overflow its stack on
// these.
TEST(PkgLint, HugeLinesAndFiles) {
    Scratch s;
    std::string value;
    while (value.size() < 2 * 1024 * 1024) value += "a + b(c, d) + ";
    s.write("p/long.zevo", "h = " + value + "token\nprint(h)\n");
    std::string line;
    while (line.size() < 10 * 1024) line += "x = y + z; ";
    std::string big;
    while (big.size() < 20 * 1024 * 1024) big += line + "\n";
    // The single end after about 20 MiB of plain lines has nothing to close, so its finding proves
    // that the scan got to the last line with the right line number.
    s.write("p/big.zevo", big + "end\n");
    const std::string lines = std::to_string(big.size() / (line.size() + 1) + 1);
    InFolder in(s.root());
    const PkgRun r = run_entry({"lint", "p"});
    // big.zevo is reported before long.zevo although it was written second, so the order expected
    // is not that of creation.
    EXPECT_EQ(r.out, "[lint] error unmatched end at p/big.zevo:" + lines +
                         "\n"
                         "[lint] warning risky unredacted sensitive headers at p/long.zevo:2 (use headers_redact "
                         "before logging)\n" +
                         summary(2, 1, 1));
    EXPECT_EQ(r.status, 1);
}

// A line the matcher gives up on is an error finding of its own, the
// risky call on it included, and the scan goes on with the next line.
TEST(PkgLint, LineTooComplexToScanIsAFinding) {
    Scratch s;
    // The shell call stands in front of the part that is too much for the matcher, so its warning
    // shows that what was found on the line before giving up is kept.
    std::string crafted = "cmd_run(\"rm -rf /\") tool_call_policy(";
    // Adds 60000 characters of ",{}" inside the policy call, many places where an empty policy
    // could be matched.
    for (int i = 0; i < 20000; ++i) crafted += ",{}";
    // The second line is a plain risky call, there to show that scanning resumes after the line
    // that was given up.
    s.write("p/a.zevo", crafted + " x)\nhttp_get(\"http://127.0.0.1/\")\n");
    InFolder in(s.root());
    const PkgRun r = run_entry({"lint", "p"});
    // The error comes after the warning for the same line and counts once, so the summary has one
    // error and two warnings and the command fails without --fail-on-warning.
    EXPECT_EQ(r.out, "[lint] warning risky shell execution at p/a.zevo:1\n"
                     "[lint] error line too complex to scan at p/a.zevo:1\n"
                     "[lint] warning risky network access at p/a.zevo:2\n" +
                         summary(1, 1, 2));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
