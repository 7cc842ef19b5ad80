// check and format over real packages, with the engine the project builds.
// What each file's run prints is taken from the engine itself, started the
// same way by the test, so these cases pin the runners and not the
// engine's messages.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"

namespace {

using pkg_test::expect_run;
using pkg_test::file_record;
using pkg_test::files_tail;
using pkg_test::real_engine_env;
using pkg_test::run_pkg_command;
using pkg_test::Scratch;

// What the engine prints for one file started as the runners start it:
// both streams in one, without the engine's own colours.
std::string engine_says(const Scratch& s, const std::vector<std::string>& options, const std::string& file) {
    // The file goes last, after the options, and is named relative to the scratch root, just as
    // the runners pass a relative target. Were it spelled differently here, text in which the
    // engine names the file would no longer match what a runner captured.
    std::vector<std::string> argv = {ZEVO_ENGINE_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    // Only the text is returned. The exit status is dropped, so a caller that relies on a
    // particular outcome has to look for it in the text.
    return pkg_test::run_program(s.root(), argv, {"NO_COLOR=1"}, true).out;
}

// The two programs differ only in the two spaces before print, so write mode has to turn kMessy
// into exactly the bytes of kCanonical.
const char* kCanonical = "if true then\n  print(1)\nend\n";
const char* kMessy = "if true then\nprint(1)\nend\n";

TEST(PkgCheckEngine, StrictAndLegacyTyping) {
    Scratch s;
    s.write("pkg/broken.zevo", "print(1\n");
    s.write("pkg/good.zevo", "print(\"hi\")\n");
    s.write("pkg/lib/util.zevo", kMessy);
    s.write("pkg/types.zevo", "x: int is \"a\"\n");
    s.write("pkg/notes.txt", "not a source\n");
    const std::string broken = engine_says(s, {"--strict", "--check"}, "pkg/broken.zevo");
    const std::string types = engine_says(s, {"--strict", "--check"}, "pkg/types.zevo");
    // The expected output is built from the engine's own words, so a run that found nothing wrong
    // would still give a consistent expectation. This makes sure the fixture really provokes a
    // type error before anything is compared.
    ASSERT_NE(types.find("Type Error"), std::string::npos) << types;

    // The console repeats the engine's text only for failed files, while the report holds text and
    // exit code for passing ones too. One failed file is enough for status 1, but the remaining
    // files are still checked and the report is still written.
    expect_run(s.root(), run_pkg_command(s.root(), {"check", "pkg", "--json", "out/check.json"}, real_engine_env()),
               {1,
                "[FAIL] broken.zevo (N ms)\n" + broken +
                    "[PASS] good.zevo (N ms)\n"
                    "[PASS] lib/util.zevo (N ms)\n"
                    "[FAIL] types.zevo (N ms)\n" +
                    types +
                    "[OK] check report written: out/check.json\n"
                    "Zevo check: 2 passed, 2 failed\n",
                "[error] check failed\n",
                {{"out/check.json",
                  "{\n  \"version\": 1,\n  \"root\": \"pkg\",\n  \"engine\": \"" + std::string(ZEVO_ENGINE_BINARY) +
                      "\",\n  \"strict\": true,\n  \"passed\": 2,\n  \"failed\": 2,\n" +
                      files_tail({file_record("broken.zevo", "fail", 1, broken),
                                  file_record("good.zevo", "pass", 0,
                                              engine_says(s, {"--strict", "--check"}, "pkg/good.zevo")),
                                  file_record("lib/util.zevo", "pass", 0,
                                              engine_says(s, {"--strict", "--check"}, "pkg/lib/util.zevo")),
                                  file_record("types.zevo", "fail", 1, types)})}}},
               "strict");

    // The same assignment is only a warning without strict typing.
    const std::string warned = engine_says(s, {"--legacy-types", "--check"}, "pkg/types.zevo");
    // The looser mode must still say something about the assignment, otherwise the pass expected
    // below would not show that a warning leaves a file passing.
    ASSERT_NE(warned.find("Type Warning"), std::string::npos) << warned;
    // Compared with the strict run, types.zevo moves from failed to passed, giving 3 and 1 instead
    // of 2 and 2. Its warning is not echoed, since it passed. broken.zevo fails in either mode, so
    // the status stays 1.
    expect_run(s.root(), run_pkg_command(s.root(), {"check", "pkg", "--legacy-types"}, real_engine_env()),
               {1,
                "[FAIL] broken.zevo (N ms)\n" + engine_says(s, {"--legacy-types", "--check"}, "pkg/broken.zevo") +
                    "[PASS] good.zevo (N ms)\n"
                    "[PASS] lib/util.zevo (N ms)\n"
                    "[PASS] types.zevo (N ms)\n"
                    "Zevo check: 3 passed, 1 failed\n",
                "[error] check failed\n"},
               "legacy");
}

TEST(PkgCheckEngine, CleanPackageFromItsFolderWithTheEngineBesideZevopkg) {
    Scratch s;
    s.write("a.zevo", "print(1)\n");
    // Sources under packages are walked like the others when the whole folder is the target.
    s.write("packages/dep/lib.zevo", "print(2)\n");
    // No ZEVO_ENGINE and none in the folders above: the engine built next to
    // zevopkg runs.
    expect_run(s.root(), run_pkg_command(s.root(), {"check"}),
               {0, "[PASS] a.zevo (N ms)\n[PASS] packages/dep/lib.zevo (N ms)\nZevo check: 2 passed, 0 failed\n", ""});
}

// The three runs share one scratch folder and depend on their order: check mode must find
// messy.zevo untouched, write mode then repairs it, and the last check sees the repaired file.
TEST(PkgFormatEngine, CheckModeThenWriteMode) {
    Scratch s;
    s.write("pkg/canonical.zevo", kCanonical);
    s.write("pkg/messy.zevo", kMessy);
    // This has to be captured while the file is still messy, because the write run further down
    // changes what the engine says about it.
    const std::string not_formatted = engine_says(s, {"--format-check"}, "pkg/messy.zevo");
    ASSERT_NE(not_formatted.find("is not formatted"), std::string::npos) << not_formatted;

    // In the format report "passed" is a boolean for the whole run, unlike the count in the check
    // report, and a file that needs formatting counts as failed, not as formatted. The last
    // expected file shows that check mode left messy.zevo as it was.
    expect_run(s.root(),
               run_pkg_command(s.root(), {"format", "pkg", "--check", "--json", "format.json"}, real_engine_env()),
               {1,
                "[OK] canonical.zevo (N ms)\n[FAIL] messy.zevo (N ms)\n" + not_formatted +
                    "[OK] format report written: format.json\nZevo format check: 1 passed, 1 failed\n",
                "[error] format check failed\n",
                {{"format.json",
                  "{\n  \"version\": 1,\n  \"root\": \"pkg\",\n  \"engine\": \"" + std::string(ZEVO_ENGINE_BINARY) +
                      "\",\n  \"check\": true,\n  \"passed\": false,\n  \"formatted\": 0,\n  \"unchanged\": 1,\n"
                      "  \"failed\": 1,\n" +
                      files_tail({file_record("canonical.zevo", "unchanged", 0,
                                              engine_says(s, {"--format-check"}, "pkg/canonical.zevo")),
                                  file_record("messy.zevo", "fail", 1, not_formatted)})},
                 {"pkg/messy.zevo", kMessy}}},
               "check mode");

    // Both files are compared in full afterwards: the canonical one must come through unchanged
    // and the messy one must equal it. Needing a rewrite is no failure here, so the status is 0.
    expect_run(
        s.root(), run_pkg_command(s.root(), {"fmt", "pkg"}, real_engine_env()),
        {0,
         "[OK] canonical.zevo (N ms)\n[FORMAT] messy.zevo (N ms)\nZevo format: 1 formatted, 1 unchanged, 0 failed\n",
         "",
         {{"pkg/canonical.zevo", kCanonical}, {"pkg/messy.zevo", kCanonical}}},
        "write mode");

    // Started inside pkg without a path, the command takes the current folder as its target. Both
    // files pass only because the previous run wrote messy.zevo.
    expect_run(s.root() / "pkg", run_pkg_command(s.root() / "pkg", {"format", "--check"}, real_engine_env()),
               {0, "[OK] canonical.zevo (N ms)\n[OK] messy.zevo (N ms)\nZevo format check: 2 passed, 0 failed\n", ""},
               "after writing");
}

// A program whose literals span lines and whose blocks need tokens to be
// seen: formatting re-indents it and what it prints stays byte for byte.
TEST(PkgFormatEngine, FormattingNeverChangesWhatAProgramPrints) {
    Scratch s;
    // Each doubled backslash followed by a newline puts a real backslash at the end of a source
    // line inside the string literal. The spaces that start the next line belong to the literal,
    // so re-indenting them would change the output. Two comments end in "then" and "do" to catch a
    // formatter that reads block words out of comments.
    const std::string program =
        "func greet(name) do\n"
        "print(\"Hello, \\\n"
        "    {name}!   \\\n"
        "  bye\")\n"
        "if name == \"zed\" then # a comment that ends in then\n"
        "print(\"{name}\")\n"
        "end\n"
        "end\n"
        "try_load is func() do\n"
        "return \"loaded\"\n"
        "end\n"
        "items is [1, 2]\n"
        "for x in items\n"
        "print(x) # do\n"
        "end\n"
        "match 2\n"
        "when 1 then print(\"one\")\n"
        "when _\n"
        "print(\"other\")\n"
        "end\n"
        "greet(\"zed\")\n"
        "print(try_load())\n";
    s.write("pkg/prog.zevo", program);
    const std::vector<std::string> run = {ZEVO_ENGINE_BINARY, "pkg/prog.zevo"};
    const pkg_test::CommandResult before = pkg_test::run_program(s.root(), run, {}, true);
    ASSERT_EQ(before.status, 0) << before.out;
    // The loop prints 1 and 2, match 2 passes over the first arm and prints "other", and only then
    // does greet run. The literal's backslashes, line breaks and inner spaces all appear in the
    // output, so any change to them would show.
    EXPECT_EQ(before.out, "1\n2\nother\nHello, \\\n    zed!   \\\n  bye\nzed\nloaded\n");

    const pkg_test::CommandResult formatted = run_pkg_command(s.root(), {"format", "pkg"}, real_engine_env());
    EXPECT_EQ(formatted.status, 0) << formatted.out << formatted.err;
    const std::string after_text = s.read("pkg/prog.zevo");
    // If formatting had done nothing, the comparison of outputs below would hold without proving
    // anything.
    EXPECT_NE(after_text, program);
    // The print call moves in by two spaces, while the literal's continuation lines keep their
    // original four and two.
    EXPECT_NE(after_text.find("  print(\"Hello, \\\n    {name}!   \\\n  bye\")\n"), std::string::npos) << after_text;
    // The word in the trailing comment opens no block: the body sits one level in and "end"
    // returns to the first column.
    EXPECT_NE(after_text.find("\nfor x in items\n  print(x) # do\nend\n"), std::string::npos) << after_text;
    // An arm with its body on the same line adds no level, so the next "when" lines up with it,
    // while the body of the open arm goes one level deeper.
    EXPECT_NE(after_text.find("\nmatch 2\n  when 1 then print(\"one\")\n  when _\n    print(\"other\")\nend\n"),
              std::string::npos)
        << after_text;
    EXPECT_EQ(pkg_test::run_program(s.root(), run, {}, true).out, before.out);
    // Formatted text must itself count as formatted, or repeated runs would never settle.
    EXPECT_EQ(run_pkg_command(s.root(), {"format", "pkg", "--check"}, real_engine_env()).status, 0);
}

// Nesting deeper than the parser accepts is refused with the file left as
// it was, and the engine's memory stays near the size of the input (this
// file once grew to gigabytes of indentation).
TEST(PkgFormatEngine, DeepNestingRefusedWithBoundedMemory) {
    // Openers and ends are balanced, so depth is the only thing to refuse. The source is 480,000
    // bytes, but at two spaces a level its indentation alone would come to about 1.8 GB: roughly
    // 900 MB for the openers and as much again for the ends.
    Scratch s;
    std::string deep;
    for (int i = 0; i < 30000; ++i) deep += "func f() do\n";
    for (int i = 0; i < 30000; ++i) deep += "end\n";
    s.write("pkg/deep.zevo", deep);
    const pkg_test::CommandResult r = run_pkg_command(s.root(), {"format", "pkg"}, real_engine_env());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[Error] blocks nested deeper than 1000 levels at line 1001; the file was left unchanged"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(s.read("pkg/deep.zevo"), deep);
    // RUSAGE_CHILDREN gives the peak of the largest descendant that has been waited for, not a
    // sum. It spans the life of the test process, so a large child started by an earlier test in
    // the same process would count here too.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024L) << "kilobytes";  // under 1 GiB
}

}  // namespace
