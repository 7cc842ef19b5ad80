// zevopkg test: which files are tests, what each engine run leaves in the
// console and both reports, and the option errors.

#include "tools/test_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/test_discovery.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::expect_run;
using pkg_test::file_record;
using pkg_test::run_pkg_command;
using pkg_test::Scratch;

// Compared whole with stdout, so the indent and the final newline count as much as the words.
const std::string kUsage =
    "Usage:\n  zevopkg test [path] [--json file.json|--report file.json] [--junit file.xml] [--no-jit]\n";

TEST(PkgTestDiscovery, Table) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::string path;
        std::vector<std::string> tests;
    };
    // With a tests folder present, its .zevo files count whatever their names. Without one, the
    // name decides, case-sensitively: test_ in front, or _test or .test before the extension. So
    // _test.zevo matches, while Test_a.zevo, a_TEST.zevo and src/testing.zevo do not. Hidden
    // folders and packages are searched too.
    const std::vector<Case> cases = {
        {"tests folder: every source below it, nothing outside",
         {"pkg/tests/a/x.zevo", "pkg/tests/a-b.zevo", "pkg/tests/any name.zevo", "pkg/tests/n.txt",
          "pkg/test_outside.zevo"},
         "pkg",
         {"pkg/tests/a/x.zevo", "pkg/tests/a-b.zevo", "pkg/tests/any name.zevo"}},
        {"no tests folder: names only, anywhere",
         {"pkg/test_a.zevo", "pkg/a_test.zevo", "pkg/b.test.zevo", "pkg/_test.zevo", "pkg/Test_a.zevo",
          "pkg/a_TEST.zevo", "pkg/main.zevo", "pkg/test_x.txt", "pkg/packages/dep/test_dep.zevo",
          "pkg/.hidden/c_test.zevo", "pkg/src/testing.zevo"},
         "pkg",
         {"pkg/.hidden/c_test.zevo", "pkg/_test.zevo", "pkg/a_test.zevo", "pkg/b.test.zevo",
          "pkg/packages/dep/test_dep.zevo", "pkg/test_a.zevo"}},
        {"an empty tests folder hides the rest", {"pkg/tests/n.txt", "pkg/test_a.zevo"}, "pkg", {}},
        {"one file", {"pkg/main.zevo"}, "pkg/main.zevo", {"pkg/main.zevo"}},
        {"one file of another kind", {"pkg/main.txt"}, "pkg/main.txt", {}},
        {"nothing there", {}, "nowhere", {}},
    };
    for (const Case& c : cases) {
        // A new scratch folder for each case keeps a tests folder of one case from changing the
        // rule that applies in the next.
        Scratch s;
        for (const std::string& f : c.files) s.write(f, "");
        pkg_test::InFolder in(s.root());
        std::vector<std::string> got;
        // The start path is relative and so are the results, each beginning with the path that was
        // passed in. generic_string gives forward slashes for the comparison.
        for (const fs::path& p : ZevoPkg::discover_tests(c.path)) got.push_back(p.generic_string());
        EXPECT_EQ(got, c.tests) << c.label;
    }
}

TEST(PkgTestCommand, OptionErrors) {
    Scratch s;
    s.write("tests/a.zevo", "");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The two spellings fail with different texts: "--json=" names the command as well, a bare
    // "--json" only the option. An empty word after -r counts as a missing path, and the message
    // repeats the spelling that was used. Help wins with status 0 even among other arguments,
    // where y would otherwise be a second path.
    const std::vector<Case> cases = {
        {{"test", "--json="}, 1, "", "[error] test --json requires a path\n"},
        {{"test", "--json"}, 1, "", "[error] --json requires a path\n"},
        {{"test", ".", "--report"}, 1, "", "[error] --report requires a path\n"},
        {{"test", "-r", ""}, 1, "", "[error] -r requires a path\n"},
        {{"test", "--junit"}, 1, "", "[error] --junit requires a path\n"},
        {{"test", "--verbose"}, 1, "", "[error] unexpected test argument: --verbose\n"},
        {{"test", "a", "b"}, 1, "", "[error] unexpected test argument: b\n"},
        {{"test", "-h"}, 0, kUsage, ""},
        {{"test", "x", "--no-jit", "--help", "y"}, 0, kUsage, ""},
    };
    for (const Case& c : cases) {
        // The lambda ends the life of the InFolder object as soon as the command returns, before
        // the results are compared.
        const pkg_test::PkgRun r = [&] {
            pkg_test::InFolder in(s.root());
            return pkg_test::run_entry(c.args);
        }();
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
    // tests/a.zevo was there to be run, so the absence of the default report shows that none of
    // these command lines got as far as a test run.
    EXPECT_FALSE(fs::exists(s.root() / "zevo-test-report.json"));
}

// Parses the JUnit file as XML and lists what a CI server would read.
std::string junit_digest(const fs::path& xml) {
    // The first line printed holds the test and failure totals and the property values after the
    // first. Then comes one line for each case: name, failure message or '-', output or '-', and
    // True unless the failure text differs from system-out. ascii() turns newlines and non-ASCII
    // characters into visible escapes, so callers search for a backslash and an n. XML that does
    // not parse prints none of this, and the searches fail.
    const pkg_test::CommandResult r = pkg_test::run_program(
        xml.parent_path(),
        {"/usr/bin/python3", "-c",
         "import sys, xml.etree.ElementTree as E\n"
         "s = E.parse(sys.argv[1]).getroot()\n"
         "print(s.get('tests'), s.get('failures'), [p.get('value') for p in s.iter('property')][1:])\n"
         "for c in s.iter('testcase'):\n"
         "    f = c.find('failure'); o = c.find('system-out')\n"
         "    print(c.get('name'), f.get('message') if f is not None else '-', ascii(o.text) if o is not None else "
         "'-',\n"
         "          f is None or o is None or f.text == o.text)\n",
         xml.string()},
        {}, true);
    return r.out;
}

// The expected output is taken from the engine itself, run directly on the same files, so the test
// checks what zevopkg does with the text and not the engine's exact wording.
TEST(PkgTestCommand, RealEngineWithBothReports) {
    Scratch s;
    // The failing test prints escape bytes of its own before the error.
    s.write("pkg/tests/fail.zevo",
            "print(\"before\")\nesc is hex_decode(\"1b\")\nprint(\"A\" + esc + \"[31mred\" + esc + \"[0mB\")\n"
            "missing_function(1)\n");
    s.write("pkg/tests/pass.zevo", "print(\"hello\")\n");
    s.write("pkg/tests/sub/quiet.zevo", "x is 1\n");
    // It would fail if it were run. The totals of 3 tests and 1 failure below therefore also show
    // that names outside the tests folder are ignored.
    s.write("pkg/test_ignored.zevo", "missing_function()\n");
    // Uses the same argument order as zevopkg, with --jit before the file. NO_COLOR keeps colours
    // out, to match a captured run.
    const auto engine_says = [&](const std::string& file, bool jit) {
        std::vector<std::string> argv = {ZEVO_ENGINE_BINARY};
        if (jit) argv.push_back("--jit");
        argv.push_back(file);
        return pkg_test::run_program(s.root(), argv, {"NO_COLOR=1"}, true);
    };
    const std::string failed = engine_says("pkg/tests/fail.zevo", true).out;
    const std::string hello = engine_says("pkg/tests/pass.zevo", true).out;
    const std::string quiet = engine_says("pkg/tests/sub/quiet.zevo", true).out;
    // Guards for the comparisons below: if the engine had printed nothing, they would hold without
    // proving anything. The [JIT] marker has to show up here for its absence under --no-jit to
    // mean something later.
    ASSERT_NE(failed.find("before\n"), std::string::npos);
    ASSERT_NE(failed.find("missing_function"), std::string::npos) << failed;
    ASSERT_NE(hello.find("[JIT]"), std::string::npos) << hello;

    // The default report lands in the current folder, not in the package, and is announced by its
    // absolute path. A path given as an option is announced as it was typed.
    const std::string report = (s.root() / "zevo-test-report.json").string();
    // Test names are relative to the package, not to the current folder. Only a failing test has
    // its output echoed to the console; the JSON records hold the output of passing tests as well.
    // The out folder does not exist beforehand, so the command has to make it.
    expect_run(s.root(),
               run_pkg_command(s.root(), {"test", "pkg", "--junit", "out/junit.xml"}, pkg_test::real_engine_env()),
               {1,
                "[FAIL] tests/fail.zevo (N ms)\n" + failed +
                    "[PASS] tests/pass.zevo (N ms)\n[PASS] tests/sub/quiet.zevo (N ms)\n"
                    "Zevo tests: 2 passed, 1 failed\n[OK] wrote " +
                    report + "\n[OK] wrote out/junit.xml\n",
                "[error] test run failed\n",
                {{"zevo-test-report.json",
                  "{\n  \"schema\": \"zevo.package.test.v1\",\n  \"version\": 1,\n  \"engine\": \"" +
                      std::string(ZEVO_ENGINE_BINARY) +
                      "\",\n  \"jit\": true,\n  \"ok\": false,\n  \"total\": 3,\n  \"passed\": 2,\n  \"failed\": 1,\n"
                      "  \"tests\": [\n    " +
                      file_record("tests/fail.zevo", "fail", 1, failed) + ",\n    " +
                      file_record("tests/pass.zevo", "pass", 0, hello) + ",\n    " +
                      file_record("tests/sub/quiet.zevo", "pass", 0, quiet) + "\n  ]\n}\n"}}});
    // The report holds the test's own bytes (ESC as \u001b) and none of
    // the engine's colours, which it leaves out of a captured run.
    ASSERT_NE(failed.find("A\x1b[31mred\x1b[0mB\n"), std::string::npos) << failed;
    // The engine's colours are told from the test's own by their "1;" part: the test prints
    // ESC[31m, which this search does not match.
    ASSERT_EQ(failed.find("\x1b[1;"), std::string::npos) << failed;
    EXPECT_NE(pkg_test::read_file(s.root() / "zevo-test-report.json").find("A\\u001b[31mred\\u001b[0mB\\n"),
              std::string::npos);
    // The JUnit file parses as XML, the failing test's text is in both of
    // its elements, and no engine colour is in it (XML cannot hold the ESC
    // byte itself: the test's own become U+FFFD).
    const std::string digest = junit_digest(s.root() / "out/junit.xml");
    EXPECT_NE(digest.find("3 1 ['true', '2']\n"), std::string::npos) << digest;
    EXPECT_NE(digest.find("tests/fail.zevo exit code 1 \"before\\nA\\ufffd[31mred\\ufffd[0mB\\n"),
              std::string::npos)
        << digest;
    // Searched without the escape byte, because a colour that got through would have its ESC
    // replaced by U+FFFD.
    EXPECT_EQ(digest.find("[1;31m"), std::string::npos) << digest;
    // A passing test has '-' for its failure but still carries its output.
    EXPECT_NE(digest.find("tests/sub/quiet.zevo - '\\n[JIT]"), std::string::npos) << digest;
    // False in the last column would mean that a failure element and its system-out hold different
    // text.
    EXPECT_EQ(digest.find("False"), std::string::npos) << digest;

    // Without the native compiler, inside the package, a report named.
    const pkg_test::CommandResult nojit =
        run_pkg_command(s.root() / "pkg", {"test", "--no-jit", "--json", "r.json"}, pkg_test::real_engine_env());
    EXPECT_EQ(nojit.status, 1);
    // Durations change from run to run, so they are masked before the record is compared.
    const std::string r = pkg_test::mask_durations(pkg_test::read_file(s.root() / "pkg/r.json"));
    EXPECT_NE(r.find("  \"jit\": false,\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("[JIT]"), std::string::npos) << r;
    EXPECT_NE(r.find(file_record("tests/pass.zevo", "pass", 0, engine_says("pkg/tests/pass.zevo", false).out)),
              std::string::npos)
        << r;
}

TEST(PkgTestCommand, EnginesThatExitOddlyOrNotAtAll) {
    Scratch s;
    s.write("tests/code3.zevo", "#fake out three\n#fake exit 3\n");
    s.write("tests/killed.zevo", "#fake signal 15\n");
    // \xff and \xfe are never valid in UTF-8, and XML 1.0 cannot hold \x01 or ESC. The output also
    // has no final newline, so on the console the next [PASS] follows it directly.
    s.write("tests/noisy.zevo", "#fake raw bad \xff\xfe bytes \x01 and \x1b[0m\n#fake exit 2\n");
    // Were this name to pass through a shell, the substitutions would run and leave a PWNED file
    // behind.
    s.write("tests/x$(touch PWNED) `touch PWNED`.zevo", "");
    const fs::path log = s.root() / "engine.log";
    const pkg_test::CommandResult run =
        run_pkg_command(s.root(), {"test", "--junit", "j.xml", "--json", "r.json"}, pkg_test::fake_engine_env(log));
    const std::string noisy = "bad \xff\xfe bytes \x01 and \x1b[0m";
    // The console gets the noisy bytes unchanged. A death by signal is reported as 128 plus its
    // number, so signal 15 gives 143.
    expect_run(
        s.root(), run,
        {1,
         "[FAIL] tests/code3.zevo (N ms)\nthree\n[FAIL] tests/killed.zevo (N ms)\n[FAIL] tests/noisy.zevo (N ms)\n" +
             noisy +
             "[PASS] tests/x$(touch PWNED) `touch PWNED`.zevo (N ms)\n"
             "Zevo tests: 1 passed, 3 failed\n[OK] wrote r.json\n[OK] wrote j.xml\n",
         "[error] test run failed\n",
         {{"r.json", "{\n  \"schema\": \"zevo.package.test.v1\",\n  \"version\": 1,\n  \"engine\": \"" +
                         std::string(FAKE_ENGINE_BINARY) +
                         "\",\n  \"jit\": true,\n  \"ok\": false,\n  \"total\": 4,\n  \"passed\": 1,\n"
                         "  \"failed\": 3,\n  \"tests\": [\n    " +
                         file_record("tests/code3.zevo", "fail", 3, "three\n") + ",\n    " +
                         file_record("tests/killed.zevo", "fail", 143, "") + ",\n    " +
                         file_record("tests/noisy.zevo", "fail", 2, noisy) + ",\n    " +
                         file_record("tests/x$(touch PWNED) `touch PWNED`.zevo", "pass", 0, "") + "\n  ]\n}\n"}}});
    const std::vector<pkg_test::EngineStart> starts = pkg_test::take_engine_starts(log);
    // An assertion, not an expectation, because starts[3] is read next.
    ASSERT_EQ(starts.size(), 4u);
    // The odd file name arrives as one argument, unsplit and unexpanded, behind the absolute path
    // of the folder.
    EXPECT_EQ(starts[3].args,
              (std::vector<std::string>{"--jit", s.root().string() + "/tests/x$(touch PWNED) `touch PWNED`.zevo"}));
    EXPECT_EQ(starts[3].cwd, s.root().string());
    EXPECT_FALSE(fs::exists(s.root() / "PWNED"));
    EXPECT_FALSE(fs::exists(s.root() / "tests/PWNED"));

    const std::string digest = junit_digest(s.root() / "j.xml");
    EXPECT_NE(digest.find("4 3 ['true', '1']\n"), std::string::npos) << digest;
    // No output means no system-out element, so '-' is printed and the last column is True.
    EXPECT_NE(digest.find("tests/killed.zevo exit code 143 - True\n"), std::string::npos) << digest;
    // Each byte XML cannot take becomes its own U+FFFD: two for the bad UTF-8, one for \x01 and
    // one for ESC.
    EXPECT_NE(digest.find("tests/noisy.zevo exit code 2 'bad \\ufffd\\ufffd bytes \\ufffd and \\ufffd[0m' True\n"),
              std::string::npos)
        << digest;

    // The JSON report is strict JSON: U+FFFD for the bad bytes, the control
    // bytes escaped, the engine's own escape sequence kept as it wrote it.
    const pkg_test::CommandResult parsed = pkg_test::run_program(
        s.root(),
        {"/usr/bin/python3", "-c",
         "import json, sys\n"
         "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
         "print(ascii(d['tests'][2]['output']))\n",
         "r.json"},
        {}, true);
    EXPECT_EQ(parsed.status, 0) << parsed.out;
    // Unlike XML, JSON can escape control characters, so \x01 and ESC survive the round trip and
    // only the two invalid bytes are replaced.
    EXPECT_EQ(parsed.out, "'bad \\ufffd\\ufffd bytes \\x01 and \\x1b[0m'\n");
    EXPECT_NE(pkg_test::read_file(s.root() / "r.json")
                  .find("\"output\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD bytes \\u0001 and \\u001b[0m\"}"),
              std::string::npos);

    // An engine that cannot start fails every test with the reason.
    const pkg_test::CommandResult missing =
        run_pkg_command(s.root(), {"test", "tests/code3.zevo", "--json", "m.json"}, {"ZEVO_ENGINE=/no/such/ZevoFinal"});
    EXPECT_EQ(missing.status, 1);
    // When the path is a file, the test is named by its file name alone, without "tests/".
    EXPECT_EQ(pkg_test::mask_durations(missing.out),
              "[FAIL] code3.zevo (N ms)\ncannot start /no/such/ZevoFinal: No such file or directory\n"
              "Zevo tests: 0 passed, 1 failed\n[OK] wrote m.json\n");
    // -1 marks an engine that never started.
    EXPECT_NE(pkg_test::read_file(s.root() / "m.json").find("\"exitCode\":-1"), std::string::npos);
}

// The tests folder exists but holds no .zevo file, so test_root.zevo is not picked up in its place
// and the run is an error that writes no report.
TEST(PkgTestCommand, EmptyTestsFolderAndReportFailures) {
    Scratch s;
    s.write("tests/readme.txt", "");
    s.write("test_root.zevo", "");
    const std::vector<std::string> env = pkg_test::fake_engine_env(s.root() / "log");
    expect_run(s.root(), run_pkg_command(s.root(), {"test"}, env),
               {1, "", "[error] no Zevo tests found under " + s.root().string() + "\n"});
    EXPECT_FALSE(fs::exists(s.root() / "zevo-test-report.json"));

    s.write("tests/a.zevo", "");
    // A folder with the report's name makes the write fail.
    fs::create_directories(s.root() / "taken");
    expect_run(s.root(), run_pkg_command(s.root(), {"test", "--json", "taken"}, env),
               {1, "[PASS] tests/a.zevo (N ms)\n", "[error] failed to write taken\n"});
    // The JSON report is written before the JUnit file, so it remains on disk when the second
    // write fails. The summary and the [OK] lines are absent in both failures, even for the report
    // that was written.
    expect_run(s.root(), run_pkg_command(s.root(), {"test", "--junit", "taken", "-r", "deep/r.json"}, env),
               {1, "[PASS] tests/a.zevo (N ms)\n", "[error] failed to write taken\n"});
    EXPECT_TRUE(fs::is_regular_file(s.root() / "deep/r.json"));
}

TEST(PkgTestCommand, InProcessForThePipelines) {
    Scratch s;
    s.write("pkg/tests/a.zevo", "");
    s.write("pkg/tests/b.zevo", "#fake exit 1\n");
    pkg_test::clear_zevo_environment();
    pkg_test::EnvVar engine("ZEVO_ENGINE", FAKE_ENGINE_BINARY);
    pkg_test::InFolder in(s.root());
    // The second round meets the report of the first and must replace it, and it would show any
    // state a call leaves behind in the process.
    for (int round = 0; round < 2; ++round) {
        const pkg_test::CommandResult r = pkg_test::run_in_process(
            [] { return ZevoPkg::run_package_tests("pkg", "artifacts/ci-test.json", "", true); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(pkg_test::mask_durations(r.out),
                  "[PASS] tests/a.zevo (N ms)\n[FAIL] tests/b.zevo (N ms)\nZevo tests: 1 passed, 1 failed\n"
                  "[OK] wrote artifacts/ci-test.json\n");
        EXPECT_EQ(r.err, "[error] test run failed\n");
        // The caller shares the process, so its current folder must be the same after the call.
        EXPECT_EQ(fs::current_path(), s.root());
    }
}

}  // namespace
