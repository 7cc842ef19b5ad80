// The test runner: discovery, display paths, running one file with its
// output captured, the report document and the whole mode over a tree.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/options.h"
#include "cli/test_mode.h"
#include "platform/child_capture.h"
#include "vm/gc.h"
#include "vm/script_exit.h"

namespace fs = std::filesystem;
using namespace zevo::cli;

namespace {

class TestRunner : public ::testing::Test {
protected:
    // Runs while scratch_ still exists, and ends the heap used by this test's scripts before the
    // next test starts.
    void TearDown() override { GC::shutdown(); }
    fs::path write(const std::string& rel, const std::string& text = "print(1)\n") {
        return scratch_.write(rel, text);
    }
    std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& base) {
        std::vector<std::string> out;
        for (const auto& p : paths) out.push_back(p.lexically_relative(base).generic_string());
        return out;
    }
    // Runs one file; also checks that nothing reached the real streams.
    int run_file(const fs::path& p, std::string& output, const EngineOptions& opts = {}) {
        std::ostringstream out, err;
        // rdbuf returns the buffer it replaces, which is kept so that the stream can be put back
        // below.
        std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
        std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
        // Starts negative so that the check for ms >= 0 fails if run_test_file does not set it.
        std::int64_t ms = -1;
        int status = run_test_file(p, opts, output, ms);
        // Checked before the restore below: whatever redirection run_test_file does itself, it has
        // to leave the streams on the buffers it found.
        EXPECT_EQ(std::cout.rdbuf(), out.rdbuf());
        EXPECT_EQ(std::cerr.rdbuf(), err.rdbuf());
        // The buffers go back before out and err are destroyed; otherwise cout and cerr would
        // point at dead objects. The checks above are EXPECT, not ASSERT, so a failure there still
        // reaches these lines.
        std::cout.rdbuf(old_out);
        std::cerr.rdbuf(old_err);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
        EXPECT_GE(ms, 0);
        return status;
    }
    cli_test::ScratchFolder scratch_{"runner"};
    // Bound to a value held by scratch_, so the order of these two members matters.
    const fs::path& root_ = scratch_.root();
};

TEST_F(TestRunner, DiscoveryRules) {
    // A tests folder beside other files: only what is inside it.
    write("proj/tests/unit/a.zevo");
    // Neither of these two files may be listed: helper.txt has the wrong extension, and
    // test_b.zevo has a matching name but lies outside the tests folder.
    write("proj/tests/helper.txt");
    write("proj/test_b.zevo");
    EXPECT_EQ(relative(discover_test_files(root_ / "proj"), root_ / "proj"),
              (std::vector<std::string>{"tests/unit/a.zevo"}));
    // A folder named tests, typed plainly or with a trailing slash: every .zevo under it.
    write("proj/tests/plain.zevo");
    // plain.zevo fits none of the name patterns used further down, so its presence shows that
    // inside tests the extension alone decides.
    std::vector<std::string> in_tests = {"plain.zevo", "unit/a.zevo"};
    EXPECT_EQ(relative(discover_test_files(root_ / "proj" / "tests"), root_ / "proj" / "tests"), in_tests);
    // Joining with "" adds a trailing separator, which leaves the path's filename() empty. A check
    // of the last component alone would miss the name tests.
    EXPECT_EQ(relative(discover_test_files(root_ / "proj" / "tests" / ""), root_ / "proj" / "tests"), in_tests);

    // No tests folder: names decide, and tool folders are walked too.
    for (const char* f : {"flat/util.zevo", "flat/test_util.zevo", "flat/util_test.zevo", "flat/util.test.zevo",
                          "flat/node_modules/test_x.zevo", "flat/build/deep/test_y.zevo", "flat/Test_cap.zevo",
                          "flat/test_notes.txt", "flat/UTIL_TEST.zevo", "flat/test_.zevo.bak"})
        write(f);
    // Accepted names start with test_ or end in _test or .test before the extension. Test_cap and
    // UTIL_TEST drop out because case counts, test_notes.txt and test_.zevo.bak because of their
    // extension. In the order, '.' sorts before '_', so util.test.zevo precedes util_test.zevo.
    EXPECT_EQ(relative(discover_test_files(root_ / "flat"), root_ / "flat"),
              (std::vector<std::string>{"build/deep/test_y.zevo", "node_modules/test_x.zevo", "test_util.zevo",
                                        "util.test.zevo", "util_test.zevo"}));

    // A single file is the whole result when it is a .zevo file.
    EXPECT_EQ(discover_test_files(root_ / "flat" / "util.zevo"), std::vector<fs::path>{root_ / "flat" / "util.zevo"});
    EXPECT_TRUE(discover_test_files(root_ / "flat" / "test_notes.txt").empty());
    EXPECT_TRUE(discover_test_files(root_ / "missing").empty());
    // A folder that exists but holds nothing gives the same empty list as a missing path.
    fs::create_directories(root_ / "empty");
    EXPECT_TRUE(discover_test_files(root_ / "empty").empty());
}

TEST_F(TestRunner, DisplayPaths) {
    EXPECT_EQ(test_display_path("some/dir/file.zevo", "some/dir"), "file.zevo");
    EXPECT_EQ(test_display_path("proj/tests/unit/a.zevo", "proj"), "tests/unit/a.zevo");
    EXPECT_EQ(test_display_path(root_ / "x" / "t.zevo", root_), "x/t.zevo");
    // A bare file name against the absolute current folder.
    EXPECT_EQ(test_display_path("file.zevo", fs::current_path()), "file.zevo");

    // A bare name that is a link keeps its own name: links are not resolved.
    write("real/target.zevo");
    fs::create_symlink(root_ / "real" / "target.zevo", root_ / "link_test.zevo");
    const fs::path saved = fs::current_path();
    // The bare name only reaches the link from inside root_. The current folder belongs to the
    // whole process, so it is put back before the result is checked.
    fs::current_path(root_);
    const std::string shown = test_display_path("link_test.zevo", fs::current_path());
    fs::current_path(saved);
    EXPECT_EQ(shown, "link_test.zevo");
}

TEST_F(TestRunner, PassingFileOutputIsCapturedNotShown) {
    std::string output;
    EXPECT_EQ(run_file(write("t.zevo", "print(\"hello\")\nassert_eq(1 + 1, 2)\n"), output), 0);
    EXPECT_EQ(output, "hello\n");
}

TEST_F(TestRunner, ScriptContextIsTheTestFileWithNoArguments) {
    fs::path p = write("ctx.zevo", "print(script_name(), \"|\", argc())\n");
    std::string output;
    EXPECT_EQ(run_file(p, output), 0);
    // print joins its arguments without a separator, so the path, the bar and the count 0 form one
    // line.
    EXPECT_EQ(output, p.string() + "|0\n");
}

TEST_F(TestRunner, FailingAssertionKeepsEarlierOutputThenTheRenderedError) {
    std::string output;
    EXPECT_EQ(run_file(write("t.zevo", "print(\"one\")\nprint(\"two\")\nassert_eq(1, 2)\nprint(\"never\")\n"),
                       output),
              1);
    EXPECT_EQ(output,
              "one\ntwo\n"
              "\n\x1b[1;31m[Runtime Error] assert_eq(): expected 1 == 2 (line 3, col 1)\x1b[0m\n"
              "\x1b[1;34m3 |\x1b[0m assert_eq(1, 2)\n"
              "  \x1b[1;34m|\x1b[0m \x1b[1;33m^\x1b[0m\n"
              "\n"
              "\x1b[1;36mStack trace:\x1b[0m\n"
              "  \x1b[1;31m->\x1b[0m <main> (line 3)\n"
              "\n");
}

TEST_F(TestRunner, ChecksThatFailButAssertNothingPass) {
    std::string output;
    // A failed check is a value that test_summary counts, not an error. The script prints 1 for
    // the failed count and still ends normally, which gives status 0.
    EXPECT_EQ(run_file(write("t.zevo", "r is check(\"c\", false)\ns is test_summary([r])\nprint(s[\"failed\"])\n"),
                       output),
              0);
    EXPECT_EQ(output, "1\n");
}

TEST_F(TestRunner, EveryKindOfFailure) {
    struct Case {
        const char* what;
        const char* source;
        // Only a fragment is matched, because the rest of the message holds details such as
        // positions.
        const char* output_has;
    };
    for (const Case& c : std::vector<Case>{
             {"syntax error", "x is (1 +\n", "[Zevo Parse Error] line "},
             {"strict type error", "x: number is \"a\"\nprint(\"ran\")\n",
              "[strict] 1 type error(s) found. Execution stopped.\n"},
             {"script throw", "throw \"boom\"\n", "[Runtime Error] boom"},
             {"runtime error", "x is 1 / 0\n", "[Runtime Error] [E202]"},
             {"host error while compiling", "readkey 5\n", "[Error] readkey requires an output variable\n"},
         }) {
        std::string output;
        EXPECT_EQ(run_file(write("t.zevo", c.source), output), 1) << c.what;
        EXPECT_NE(output.find(c.output_has), std::string::npos) << c.what << ": " << output;
        // Applied to all the cases, though only the strict type error has a print that could emit
        // the word. An expected message for a new case must therefore not contain the letters
        // "ran".
        EXPECT_EQ(output.find("ran"), std::string::npos) << c.what;
    }
    // Legacy types: the same type error only warns and the file runs.
    EngineOptions legacy;
    legacy.strict_types = false;
    std::string output;
    EXPECT_EQ(run_file(write("t.zevo", "x: number is \"a\"\nprint(\"ran\")\n"), output, legacy), 0);
    EXPECT_NE(output.find("ran\n"), std::string::npos);

    EXPECT_EQ(run_file(root_ / "gone.zevo", output), 1);
    // output still holds the text of the legacy run here, so the exact match shows that
    // run_test_file replaces the string and does not append to it.
    EXPECT_EQ(output, "[Error] cannot open test file: " + (root_ / "gone.zevo").string() + "\n");
}

TEST_F(TestRunner, ExitEndsOnlyTheFileAndFailsIt) {
    // Makes exit() unwind back to the runner. It is set by hand because run_file calls
    // run_test_file directly; the whole-mode test further down leaves it alone and expects to find
    // it false after the run.
    zevo_exit_unwinds() = true;
    std::string output;
    EXPECT_EQ(run_file(write("t.zevo", "print(\"before\")\nexit()\nprint(\"after\")\n"), output), 1);
    // Reset before the comparison so that the flag does not carry over into later tests.
    zevo_exit_unwinds() = false;
    EXPECT_EQ(output, "before\n[Error] the test file called exit; the rest of it did not run\n");
}

TEST_F(TestRunner, ReportBytes) {
    // The fields are path, status, exit code, duration and output. The blank after \x1b and after
    // \x08 ends the hex escape; a hex digit in that place would be read as part of it.
    std::vector<TestResult> results = {
        {"a/test_x.zevo", "pass", 0, 12, "q\"t\tesc\x1b bs\x08 \\ cr\r nl\n \xed\x95\x9c"},
        {"tests/\"odd\".zevo", "fail", 1, 0, ""},
    };
    EXPECT_EQ(test_report_json(results, true),
              "{\n"
              "  \"version\": 1,\n"
              "  \"engine\": \"Zevo Language\",\n"
              "  \"jit\": true,\n"
              "  \"passed\": 1,\n"
              "  \"failed\": 1,\n"
              "  \"tests\": [\n"
              "    {\"path\":\"a/test_x.zevo\",\"status\":\"pass\",\"exitCode\":0,\"durationMs\":12,"
              "\"output\":\"q\\\"t\\tesc\\u001b bs\\u0008 \\\\ cr\\r nl\\n \xed\x95\x9c\"},\n"
              "    {\"path\":\"tests/\\\"odd\\\".zevo\",\"status\":\"fail\",\"exitCode\":1,\"durationMs\":0,"
              "\"output\":\"\"}\n"
              "  ]\n"
              "}\n");
    // With no results the list still opens and closes on separate lines, and both counts are 0.
    EXPECT_EQ(test_report_json({}, false),
              "{\n  \"version\": 1,\n  \"engine\": \"Zevo Language\",\n  \"jit\": false,\n  \"passed\": 0,\n"
              "  \"failed\": 0,\n  \"tests\": [\n  ]\n}\n");
}

// Runs the whole mode with the real streams captured.
struct ModeRun {
    int status;
    std::string out, err;
};

ModeRun run_mode(const EngineOptions& opts) {
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    int status = run_test_mode(opts);
    // Restored before the local buffers go out of scope; their text is copied into the result
    // afterwards.
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {status, out.str(), err.str()};
}

// Replaces every run of digits that follows `before` and precedes `after` by N.
std::string mask_numbers(const std::string& text, const std::string& before, const std::string& after) {
    std::string out;
    std::size_t pos = 0;
    // With before " (" and after " ms)", the text "[PASS] x (12 ms)" matches at 8, digits is 10
    // and end is 12. "[PASS] x (" is copied, then N, and the last append adds " ms)". `before`
    // must not be empty, or pos could stop moving forward.
    for (;;) {
        std::size_t at = text.find(before, pos);
        if (at == std::string::npos) break;
        std::size_t digits = at + before.size();
        std::size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        out.append(text, pos, digits - pos);
        // Needs at least one digit with `after` directly behind it. end is at most text.size(), a
        // position that compare accepts, so digits at the very end of the text simply do not
        // match.
        if (end > digits && text.compare(end, after.size(), after) == 0) {
            out += 'N';
            // `after` is not consumed here; the next append copies it.
            pos = end;
        } else {
            // Continues just behind `before`, so digits that did not qualify are copied unchanged.
            pos = digits;
        }
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string without_durations(const std::string& text) { return mask_numbers(text, " (", " ms)"); }

TEST_F(TestRunner, WholeRunWithReport) {
    // proj has no tests folder, so the names pick the files. They cover a pass with output, a
    // failed assertion, a call to exit and a silent pass, and run in path order: c, d, sub/b_test,
    // test_a.
    write("proj/test_a.zevo", "print(\"a ran\")\n");
    write("proj/sub/b_test.zevo", "print(\"b says\")\nassert(false, \"nope\")\n");
    write("proj/c.test.zevo", "exit()\n");
    write("proj/d.test.zevo", "assert_eq(2, 2)\n");
    EngineOptions opts;
    opts.test = true;
    opts.script_path = (root_ / "proj").string();
    opts.test_report_path = (root_ / "report.json").string();
    ModeRun r = run_mode(opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // The run contained a file that called exit, and the flag still has to be off once the mode
    // returns.
    EXPECT_FALSE(zevo_exit_unwinds());
    std::string out = without_durations(r.out);
    // With a report the engine adds no colours, on the console either.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    // A failing file's output follows its status line. The match stops before the error position,
    // and the tail is compared separately.
    const std::string head =
        "[FAIL] c.test.zevo (N ms)\n"
        "[Error] the test file called exit; the rest of it did not run\n"
        "[PASS] d.test.zevo (N ms)\n"
        "[FAIL] sub/b_test.zevo (N ms)\n"
        "b says\n\n[Runtime Error] assert(): nope";
    EXPECT_EQ(out.substr(0, head.size()), head);
    // "a ran" does not appear after the status line: the output of a passing file goes to the
    // report and not to the console.
    const std::string tail =
        "[PASS] test_a.zevo (N ms)\n"
        "[OK] wrote " + opts.test_report_path + "\n"
        "Zevo tests: 2 passed, 2 failed\n";
    // The sizes are unsigned, so a shorter text would make the subtraction below wrap and substr
    // throw. Stopping here gives a readable failure instead.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_NE(out.find("[Runtime Error] assert(): nope"), std::string::npos);

    std::ifstream in(opts.test_report_path, std::ios::binary);
    std::stringstream report;
    report << in.rdbuf();
    // In the report a comma follows the duration, so that is the closing mark here.
    std::string doc = mask_numbers(report.str(), "\"durationMs\":", ",");
    // Compares the document up to the entry for sub/b_test.zevo, whose output holds a stack trace.
    // If that entry were absent, find would give npos and the whole document would be compared,
    // which fails too.
    EXPECT_EQ(doc.substr(0, doc.find("    {\"path\":\"sub/")),
              "{\n  \"version\": 1,\n  \"engine\": \"Zevo Language\",\n  \"jit\": false,\n  \"passed\": 2,\n"
              "  \"failed\": 2,\n  \"tests\": [\n"
              "    {\"path\":\"c.test.zevo\",\"status\":\"fail\",\"exitCode\":1,\"durationMs\":N,\"output\":"
              "\"[Error] the test file called exit; the rest of it did not run\\n\"},\n"
              "    {\"path\":\"d.test.zevo\",\"status\":\"pass\",\"exitCode\":0,\"durationMs\":N,\"output\":\"\"},\n");
    // No engine colour reached the report either.
    EXPECT_NE(doc.find("\"output\":\"b says\\n\\n[Runtime Error] assert(): nope"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("\\u001b["), std::string::npos) << doc;
    const std::string doc_tail =
        "    {\"path\":\"test_a.zevo\",\"status\":\"pass\",\"exitCode\":0,\"durationMs\":N,\"output\":\"a ran\\n\"}\n"
        "  ]\n}\n";
    ASSERT_GE(doc.size(), doc_tail.size());
    EXPECT_EQ(doc.substr(doc.size() - doc_tail.size()), doc_tail);
}

// A test that prints bytes that are not UTF-8 and fails with a coloured
// error still gives a report that a strict JSON reader accepts, without the
// colours and with U+FFFD for each bad byte.
TEST_F(TestRunner, ReportIsStrictJson) {
    // ff is not valid UTF-8 and becomes U+FFFD, and 41 is A. c3 opens a two-byte sequence that 28
    // cannot finish, so c3 becomes U+FFFD and 28 stays as "(". 01 is valid but is a control
    // character that JSON requires to be escaped.
    write("proj/test_bytes.zevo", "print(hex_decode(\"ff41c328\") + hex_decode(\"01\"))\nassert(false, \"no\")\n");
    EngineOptions opts;
    opts.test = true;
    opts.script_path = (root_ / "proj").string();
    opts.test_report_path = (root_ / "report.json").string();
    EXPECT_EQ(run_mode(opts).status, 1);
    // Python refuses both invalid UTF-8 and raw control characters inside strings, so status 0
    // means that the file decoded and parsed. Cutting at "(line" drops the position and the stack
    // trace, and ascii() keeps the printed result free of raw special bytes.
    const ZevoCapture parsed = zevo_run_argv_capture_merged(
        {"/usr/bin/python3", "-c",
         "import json, sys\n"
         "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
         "print(ascii(d['tests'][0]['output'].split('(line')[0]))\n",
         opts.test_report_path});
    EXPECT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_EQ(parsed.output, "'\\ufffdA\\ufffd(\\x01\\n\\n[Runtime Error] assert(): no '\n");
}

// A test's own escape bytes are its output: the report keeps them, ESC
// written as \u001b, and only the engine's colours stay out.
TEST_F(TestRunner, ReportKeepsTheTestsOwnEscapes) {
    write("proj/test_paint.zevo",
          "esc is hex_decode(\"1b\")\nprint(\"A\" + esc + \"[31mred\" + esc + \"[0mB\")\nassert(false, \"no\")\n");
    EngineOptions opts;
    opts.test = true;
    opts.script_path = (root_ / "proj").string();
    opts.test_report_path = (root_ / "report.json").string();
    EXPECT_EQ(run_mode(opts).status, 1);
    std::ifstream in(opts.test_report_path, std::ios::binary);
    std::stringstream report;
    report << in.rdbuf();
    const std::string doc = report.str();
    // The script's own two escapes are expected in place, followed directly by the error text
    // without a colour code.
    const std::string output = "\"output\":\"A\\u001b[31mred\\u001b[0mB\\n\\n[Runtime Error] assert(): no";
    EXPECT_NE(doc.find(output), std::string::npos) << doc;
    // The engine's colours seen in these tests open with ESC[1; while the script uses ESC[31m and
    // ESC[0m, so this search tells them apart.
    EXPECT_EQ(doc.find("\\u001b[1;"), std::string::npos) << doc;
    // Catches what the search above would miss, such as an engine reset code ESC[0m after the
    // error text.
    EXPECT_EQ(doc.find("\\u001b", doc.find(output) + output.size()), std::string::npos) << doc;

    // Without a report the console keeps the engine's colours.
    opts.test_report_path.clear();
    const ModeRun plain = run_mode(opts);
    // The script's reset code comes first and the engine's own red follows it, so both kinds of
    // colour appear together.
    EXPECT_NE(plain.out.find("A\x1b[31mred\x1b[0mB\n\n\x1b[1;31m[Runtime Error]"), std::string::npos) << plain.out;
}

TEST_F(TestRunner, SingleFileRootAndFailures) {
    write("one/test_only.zevo", "print(1)\n");
    EngineOptions opts;
    opts.test = true;
    opts.script_path = (root_ / "one" / "test_only.zevo").string();
    ModeRun r = run_mode(opts);
    EXPECT_EQ(r.status, 0);
    // When the root is the file itself, its bare name is shown.
    EXPECT_EQ(without_durations(r.out), "[PASS] test_only.zevo (N ms)\nZevo tests: 1 passed, 0 failed\n");

    // A report that cannot be written: error, status 1 and no summary.
    opts.test_report_path = (root_ / "no" / "such" / "dir" / "r.json").string();
    r = run_mode(opts);
    EXPECT_EQ(r.status, 1);
    // The status line is already out when writing the report fails, so it remains; only the
    // summary is missing.
    EXPECT_EQ(without_durations(r.out), "[PASS] test_only.zevo (N ms)\n");
    EXPECT_EQ(r.err, "[Error] failed to write test report: " + opts.test_report_path + "\n");

    opts.test_report_path.clear();
    opts.script_path = (root_ / "nothing").string();
    r = run_mode(opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // A missing root is reported like a root without tests, and nothing goes to standard output.
    EXPECT_EQ(r.err, "[Error] no Zevo tests found under " + opts.script_path + "\n");
}

TEST_F(TestRunner, GlobalsDoNotLeakBetweenFiles) {
    write("t/test_1.zevo", "leaked is 41\n");
    // test_1 sorts first, so its global is set before this file reads the name. If the global
    // survived, the read would succeed and print "leaked"; otherwise the error is caught and
    // "fresh" is printed.
    write("t/test_2.zevo", "try\n  x is leaked\n  print(\"leaked\")\ncatch e\n  print(\"fresh\")\nend\n");
    EngineOptions opts;
    opts.script_path = (root_ / "t").string();
    opts.strict_types = false;
    // The second file passes, and the console does not show the output of passing files, so the
    // report is where "fresh" can be seen.
    opts.test_report_path = (root_ / "r.json").string();
    ModeRun r = run_mode(opts);
    std::ifstream in(opts.test_report_path, std::ios::binary);
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_NE(report.str().find("\"output\":\"fresh\\n\""), std::string::npos) << report.str();
}

TEST_F(TestRunner, DefaultRootIsTheCurrentFolder) {
    const fs::path saved = fs::current_path();
    fs::create_directories(root_ / "tests");
    fs::current_path(root_ / "tests");
    // Runs while the folder is still empty, before the next line adds a test. No script path is
    // given, so the current folder is the root.
    ModeRun none = run_mode(EngineOptions{});
    write("tests/any_name.zevo", "print(1)\n");
    ModeRun one = run_mode(EngineOptions{});
    // Restored before the checks, since the current folder is shared by the whole process.
    fs::current_path(saved);
    EXPECT_EQ(none.status, 1);
    // The message names the folder by its full path, although no path was passed in.
    EXPECT_EQ(none.err, "[Error] no Zevo tests found under " + (root_ / "tests").string() + "\n");
    // The current folder is named tests: every .zevo file in it is a test.
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(without_durations(one.out), "[PASS] any_name.zevo (N ms)\nZevo tests: 1 passed, 0 failed\n");
}

}  // namespace
