// check and format against the scripted stand-in engine: the command lines,
// what reaches the engine, and how failed, killed and missing engines are
// reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/source_tools.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::expect_run;
using pkg_test::fake_engine_env;
using pkg_test::file_record;
using pkg_test::files_tail;
using pkg_test::run_pkg_command;
using pkg_test::Scratch;
using pkg_test::take_engine_starts;

// Help is compared as the complete standard output with status 0, so any change to the usage
// wording has to be made here as well.
const std::string kCheckUsage = "Usage: zevopkg check [path] [--json report.json] [--strict|--legacy-types]\n";
const std::string kFormatUsage = "Usage: zevopkg format [path] [--check] [--json report.json]\n";

// Words are joined by single spaces without quoting, which is fine for labels and for the table's
// simple arguments. It cannot tell one word containing a space from two words, so tests with such
// names compare the vectors themselves.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Every row runs in the same scratch folder, so the loop below clears what a row leaves behind:
// the engine log is taken after each run and an expected report is deleted.
TEST(PkgSourceToolOptions, Table) {
    Scratch s;
    // An empty source gives the scripted engine no instructions: it prints nothing and exits with
    // 0.
    s.write("p/a.zevo", "");
    fs::create_directories(s.root() / "empty");
    const fs::path log = s.root() / "engine.log";
    // With no path given, the engine receives an absolute file name, whereas a relative target
    // such as "p" reaches it as p/a.zevo.
    const std::string abs_a = (s.root() / "p/a.zevo").string();
    // The last two members have defaults so that rows refused before an engine starts can stop
    // after the error text. For those rows an empty engine_args is itself a check: any engine
    // start fails the row.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::string engine_args = {};  // the one engine start expected; empty: none
        std::string report = {};       // a report that must now exist
    };
    // Names are shown relative to the target, so "p" gives a.zevo, while a run over the whole
    // scratch folder gives p/a.zevo.
    const std::string pass_a = "[PASS] a.zevo (N ms)\nZevo check: 1 passed, 0 failed\n";
    // Words are handled from left to right. Of two opposing switches the later one wins, and
    // strict is the default. Help ends the parsing where it stands, so "--help p q" prints the
    // usage, while "p q -h" fails at q before help is reached. A word that is no known option,
    // such as -x, is taken as the path.
    const std::vector<Case> cases = {
        {{"check"}, 0, "[PASS] p/a.zevo (N ms)\nZevo check: 1 passed, 0 failed\n", "", "--strict --check " + abs_a},
        {{"check", "p", "--legacy-types"}, 0, pass_a, "", "--legacy-types --check p/a.zevo"},
        {{"check", "p", "--legacy-types", "--strict"}, 0, pass_a, "", "--strict --check p/a.zevo"},
        {{"check", "--strict", "p", "--legacy-types"}, 0, pass_a, "", "--legacy-types --check p/a.zevo"},
        // "--json" takes the next word whatever it is.
        {{"check", "p", "--json", "--strict"},
         0,
         "[PASS] a.zevo (N ms)\n[OK] check report written: --strict\nZevo check: 1 passed, 0 failed\n",
         "",
         "--strict --check p/a.zevo",
         "--strict"},
        {{"check", "--json=r.json", "p"},
         0,
         "[PASS] a.zevo (N ms)\n[OK] check report written: r.json\nZevo check: 1 passed, 0 failed\n",
         "",
         "--strict --check p/a.zevo",
         "r.json"},
        {{"check", "p", "--json"}, 1, "", "[error] check --json requires an output path\n"},
        {{"check", "--json=", "p"}, 1, "", "[error] check --json requires an output path\n"},
        {{"check", "p", "--json", ""}, 1, "", "[error] check --json requires an output path\n"},
        {{"check", "p", "-h"}, 0, kCheckUsage, ""},
        {{"check", "--help", "p", "q"}, 0, kCheckUsage, ""},
        {{"check", "p", "q", "-h"}, 1, "", "[error] check accepts at most one path\n"},
        {{"check", "--json", "-h", "p"},
         0,
         "[PASS] a.zevo (N ms)\n[OK] check report written: -h\nZevo check: 1 passed, 0 failed\n",
         "",
         "--strict --check p/a.zevo",
         "-h"},
        {{"check", "-x"}, 1, "", "[error] check path not found: -x\n"},
        {{"check", "nowhere"}, 1, "", "[error] check path not found: nowhere\n"},
        {{"check", "empty"}, 1, "", "[error] no Zevo files found under empty\n"},
        // A format run that prints no summary changed the file, as far as
        // anyone can tell.
        {{"format", "p"},
         0,
         "[FORMAT] a.zevo (N ms)\nZevo format: 1 formatted, 0 unchanged, 0 failed\n",
         "",
         "--format p/a.zevo"},
        {{"fmt", "p", "--check", "--write"},
         0,
         "[FORMAT] a.zevo (N ms)\nZevo format: 1 formatted, 0 unchanged, 0 failed\n",
         "",
         "--format p/a.zevo"},
        {{"format", "p", "--write", "--format-check"},
         0,
         "[OK] a.zevo (N ms)\nZevo format check: 1 passed, 0 failed\n",
         "",
         "--format-check p/a.zevo"},
        {{"fmt", "--check", "p"},
         0,
         "[OK] a.zevo (N ms)\nZevo format check: 1 passed, 0 failed\n",
         "",
         "--format-check p/a.zevo"},
        {{"fmt", "-h"}, 0, kFormatUsage, ""},
        {{"format", "p", "--check", "--help"}, 0, kFormatUsage, ""},
        {{"format", "p", "q"}, 1, "", "[error] format accepts at most one path\n"},
        {{"fmt", "--json"}, 1, "", "[error] format --json requires an output path\n"},
        {{"format", "--json="}, 1, "", "[error] format --json requires an output path\n"},
        {{"format", "nowhere"}, 1, "", "[error] format path not found: nowhere\n"},
        {{"fmt", "empty", "--check"}, 1, "", "[error] no Zevo files found under empty\n"},
    };
    for (const Case& c : cases) {
        const std::string label = joined(c.args);
        expect_run(s.root(), run_pkg_command(s.root(), c.args, fake_engine_env(log)), {c.status, c.out, c.err}, label);
        // The log is taken for refused rows too, both to prove that nothing started and to keep
        // one row's start from being counted in the next.
        const std::vector<pkg_test::EngineStart> starts = take_engine_starts(log);
        if (c.engine_args.empty()) {
            EXPECT_TRUE(starts.empty()) << label;
        } else {
            // A wrong count is recorded without leaving the test, so the remaining rows still run.
            // That is why the first start is only read after checking that there is one.
            EXPECT_EQ(starts.size(), 1u) << label;
            if (!starts.empty()) {
                EXPECT_EQ(joined(starts[0].args), c.engine_args) << label;
                // The engine must run in the folder zevopkg was started in, since the relative
                // file names it is given are resolved from there.
                EXPECT_EQ(starts[0].cwd, s.root().string()) << label;
            }
        }
        if (!c.report.empty()) {
            EXPECT_TRUE(fs::is_regular_file(s.root() / c.report)) << label;
            // Several rows could reuse a report name, and a leftover would let a later row pass
            // without having written anything.
            fs::remove(s.root() / c.report);
        }
    }
}

// Each source scripts its own engine run through "#fake" lines, so one command covers an odd exit
// code, a death by signal, mixed streams and a success with output. None of the failures keeps the
// files after it from running.
TEST(PkgSourceToolRuns, FailedKilledAndChattyEngines) {
    Scratch s;
    s.write("p/exit3.zevo", "#fake out three\n#fake exit 3\n");
    // The raw text has no line break, so the next file's line follows it directly as
    // "partial[FAIL] mixed.zevo". Death by signal 9 is recorded as 128 + 9 = 137.
    s.write("p/killed.zevo", "#fake raw partial\n#fake signal 9\n");
    // Output and error lines alternate so that the recorded text, one, two, three, shows both
    // streams captured together in the order they were written.
    s.write("p/mixed.zevo", "#fake out one\n#fake err two\n#fake out three\n#fake exit 1\n");
    // Text on the error stream does not make a file fail; the exit code of 0 does the deciding.
    // The note shows up in the report but not on the console.
    s.write("p/ok.zevo", "#fake err note\n");
    fs::create_directories(s.root() / "tmp");
    std::vector<std::string> env = fake_engine_env(s.root() / "engine.log");
    // Pointing TMPDIR at a new, empty folder means a temporary file left there by the run would be
    // noticed at the end.
    env.push_back("TMPDIR=" + (s.root() / "tmp").string());

    const std::string records = files_tail(
        {file_record("exit3.zevo", "fail", 3, "three\n"), file_record("killed.zevo", "fail", 137, "partial"),
         file_record("mixed.zevo", "fail", 1, "one\ntwo\nthree\n"), file_record("ok.zevo", "pass", 0, "note\n")});
    // The engine's own codes 3, 137 and 1 are kept in the report, while zevopkg itself exits with
    // 1 whatever the cause.
    expect_run(
        s.root(), run_pkg_command(s.root(), {"check", "p", "--json", "r.json"}, env),
        {1,
         // A failed file's text follows its line as it came, with no
         // line break added.
         "[FAIL] exit3.zevo (N ms)\nthree\n[FAIL] killed.zevo (N ms)\npartial[FAIL] mixed.zevo (N ms)\n"
         "one\ntwo\nthree\n[PASS] ok.zevo (N ms)\n[OK] check report written: r.json\n"
         "Zevo check: 1 passed, 3 failed\n",
         "[error] check failed\n",
         {{"r.json", "{\n  \"version\": 1,\n  \"root\": \"p\",\n  \"engine\": \"" + std::string(FAKE_ENGINE_BINARY) +
                         "\",\n  \"strict\": true,\n  \"passed\": 1,\n  \"failed\": 3,\n" + records}}},
        "check");

    // Only ok.zevo differs from the check records. It exits with 0 but prints no format summary,
    // so it is counted as formatted.
    const std::string format_records = files_tail(
        {file_record("exit3.zevo", "fail", 3, "three\n"), file_record("killed.zevo", "fail", 137, "partial"),
         file_record("mixed.zevo", "fail", 1, "one\ntwo\nthree\n"), file_record("ok.zevo", "formatted", 0, "note\n")});
    // Failures do not cancel the report: it is written before the summary, and the error line
    // comes in addition to both.
    expect_run(
        s.root(), run_pkg_command(s.root(), {"format", "p", "--json=f.json"}, env),
        {1,
         "[FAIL] exit3.zevo (N ms)\nthree\n[FAIL] killed.zevo (N ms)\npartial[FAIL] mixed.zevo (N ms)\n"
         "one\ntwo\nthree\n[FORMAT] ok.zevo (N ms)\n[OK] format report written: f.json\n"
         "Zevo format: 1 formatted, 0 unchanged, 3 failed\n",
         "[error] format failed\n",
         {{"f.json", "{\n  \"version\": 1,\n  \"root\": \"p\",\n  \"engine\": \"" + std::string(FAKE_ENGINE_BINARY) +
                         "\",\n  \"check\": false,\n  \"passed\": false,\n  \"formatted\": 1,\n"
                         "  \"unchanged\": 0,\n  \"failed\": 3,\n" +
                         format_records}}},
        "format");
    // The engine's text never went through a file.
    EXPECT_TRUE(fs::is_empty(s.root() / "tmp"));
}

// Exit code 0 alone does not say whether a file was rewritten, so the engine's text decides. Three
// of the wordings must be read as unchanged and only c.zevo as formatted, which gives the 1 and 3
// in the summary.
TEST(PkgSourceToolRuns, WriteModeReadsTheEnginesSummary) {
    Scratch s;
    s.write("p/a.zevo", "#fake out Zevo format: 0 formatted, 1 unchanged, 0 failed\n");
    // A summary in the check wording has no "unchanged" in it, yet it still means the file needed
    // no rewrite.
    s.write("p/b.zevo", "#fake out Zevo format check: 1 passed, 0 failed\n");
    s.write("p/c.zevo", "#fake out Zevo format: 1 formatted, 0 unchanged, 0 failed\n");
    // A bare "11 unchanged" is accepted as well, without the usual start of the summary line.
    s.write("p/d.zevo", "#fake out 11 unchanged\n#fake exit 0\n");
    expect_run(s.root(), run_pkg_command(s.root(), {"fmt", "p"}, fake_engine_env(s.root() / "log")),
               {0,
                "[OK] a.zevo (N ms)\n[OK] b.zevo (N ms)\n[FORMAT] c.zevo (N ms)\n[OK] d.zevo (N ms)\n"
                "Zevo format: 1 formatted, 3 unchanged, 0 failed\n",
                ""});
}

// An engine that cannot be started is reported file by file, like any other failure, rather than
// ending the command early, so the report is still written.
TEST(PkgSourceToolRuns, EngineThatCannotStart) {
    Scratch s;
    s.write("p/a.zevo", "");
    fs::create_directories(s.root() / "bin");
    // PATH is narrowed to an empty folder so that an engine installed on the machine cannot be
    // found by accident.
    const std::string path = "PATH=" + (s.root() / "bin").string();
    // A name with a slash is used as a path and not searched for. No process ever ran, so the
    // recorded exit code is -1, and the start error stands where the engine's output would be.
    expect_run(s.root(),
               run_pkg_command(s.root(), {"check", "p", "--json", "r.json"}, {"ZEVO_ENGINE=/no/such/ZevoFinal", path}),
               {1,
                "[FAIL] a.zevo (N ms)\ncannot start /no/such/ZevoFinal: No such file or directory\n"
                "[OK] check report written: r.json\nZevo check: 0 passed, 1 failed\n",
                "[error] check failed\n",
                {{"r.json",
                  "{\n  \"version\": 1,\n  \"root\": \"p\",\n  \"engine\": \"/no/such/ZevoFinal\",\n"
                  "  \"strict\": true,\n  \"passed\": 0,\n  \"failed\": 1,\n" +
                      files_tail({file_record("a.zevo", "fail", -1,
                                              "cannot start /no/such/ZevoFinal: No such file or directory\n")})}}});
    // A bare name is looked up along PATH, which holds no engine here.
    expect_run(s.root(), run_pkg_command(s.root(), {"format", "p", "--check"}, {"ZEVO_ENGINE=NoSuchEngine", path}),
               {1,
                "[FAIL] a.zevo (N ms)\ncannot start NoSuchEngine: not found on PATH\n"
                "Zevo format check: 0 passed, 1 failed\n",
                "[error] format check failed\n"});
}

// The names carry shell syntax. If any of them went through a shell, a touch command would run and
// leave a file behind, so the test looks both at the arguments received and for those files.
TEST(PkgSourceToolRuns, FileNamesAreOnlyFileNames) {
    Scratch s;
    // The quote and the backslash serve a second purpose: they have to be escaped in the JSON
    // report, while the console shows them as they are.
    const std::vector<std::string> names = {"x$(touch PWNED).zevo", "a`touch PWNED2`.zevo", "q\"uote.zevo",
                                            "sp ace; touch PWNED3.zevo", "back\\slash.zevo"};
    for (const std::string& n : names) s.write("p/" + n, "print(1)\n");
    std::vector<fs::path> sorted;
    for (const std::string& n : names) sorted.push_back(fs::path("p") / n);
    // The expected order is that of path comparison, the same one the walk has to follow. Output
    // lines, report records and engine starts are all matched against this one list.
    std::sort(sorted.begin(), sorted.end());

    const fs::path log = s.root() / "engine.log";
    const pkg_test::CommandResult run =
        run_pkg_command(s.root(), {"check", "p", "--json", "r.json"}, fake_engine_env(log));
    std::string out;
    std::vector<std::string> records;
    // The console text is kept apart from the summary so that the run with the real engine can
    // reuse it.
    for (const fs::path& p : sorted) {
        out += "[PASS] " + p.filename().string() + " (N ms)\n";
        records.push_back(file_record(p.filename().string(), "pass", 0, ""));
    }
    expect_run(
        s.root(), run,
        {0,
         out + "[OK] check report written: r.json\nZevo check: 5 passed, 0 failed\n",
         "",
         {{"r.json", "{\n  \"version\": 1,\n  \"root\": \"p\",\n  \"engine\": \"" + std::string(FAKE_ENGINE_BINARY) +
                         "\",\n  \"strict\": true,\n  \"passed\": 5,\n  \"failed\": 0,\n" + files_tail(records)}}});
    const std::vector<pkg_test::EngineStart> starts = take_engine_starts(log);
    // The loop below indexes both lists, so a differing count has to stop the test here.
    ASSERT_EQ(starts.size(), sorted.size());
    // Whole vectors are compared because a joined string would look the same if the name with a
    // space had been split into two arguments.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(starts[i].args, (std::vector<std::string>{"--strict", "--check", sorted[i].string()}));
    // Both folders are searched: the one the engine runs in and the one that holds the sources.
    for (const char* planted : {"PWNED", "PWNED2", "PWNED3"}) {
        EXPECT_FALSE(fs::exists(s.root() / planted)) << planted;
        EXPECT_FALSE(fs::exists(s.root() / "p" / planted)) << planted;
    }

    // The real engine checks them as the files they are.
    expect_run(s.root(), run_pkg_command(s.root(), {"check", "p"}, pkg_test::real_engine_env()),
               {0, out + "Zevo check: 5 passed, 0 failed\n", ""}, "real engine");
    EXPECT_FALSE(fs::exists(s.root() / "PWNED"));
}

// Folders are ordered by path component, not by plain text: "a" sorts before "a-b.zevo", so
// a/z.zevo comes first, although as strings "a-b.zevo" would win because '-' sorts before '/'. The
// extension must match exactly and come last, which leaves out upper.ZEVO and x.zevo.txt.
TEST(PkgSourceToolRuns, WalkOrderAndOneFileTargets) {
    Scratch s;
    s.write("a/z.zevo", "");
    s.write("a-b.zevo", "");
    s.write("packages/dep/lib.zevo", "");
    s.write("upper.ZEVO", "");
    s.write("x.zevo.txt", "");
    const fs::path log = s.root() / "engine.log";
    expect_run(s.root(), run_pkg_command(s.root(), {"check", "."}, fake_engine_env(log)),
               {0,
                "[PASS] a/z.zevo (N ms)\n[PASS] a-b.zevo (N ms)\n[PASS] packages/dep/lib.zevo (N ms)\n"
                "Zevo check: 3 passed, 0 failed\n",
                ""});
    // Besides counting the starts, this empties the log, so that the next run's single start can
    // be counted by itself.
    EXPECT_EQ(take_engine_starts(log).size(), 3u);

    // One file: one engine start, named below its own folder, while the
    // report's root is the file.
    expect_run(s.root(),
               run_pkg_command(s.root(), {"check", "packages/dep/lib.zevo", "--json", "r.json"}, fake_engine_env(log)),
               {0,
                "[PASS] lib.zevo (N ms)\n[OK] check report written: r.json\nZevo check: 1 passed, 0 failed\n",
                "",
                {{"r.json", "{\n  \"version\": 1,\n  \"root\": \"packages/dep/lib.zevo\",\n  \"engine\": \"" +
                                std::string(FAKE_ENGINE_BINARY) +
                                "\",\n  \"strict\": true,\n  \"passed\": 1,\n  \"failed\": 0,\n" +
                                files_tail({file_record("lib.zevo", "pass", 0, "")})}}});
    const std::vector<pkg_test::EngineStart> one = take_engine_starts(log);
    ASSERT_EQ(one.size(), 1u);
    // The shortened name is for display only. The engine still needs the path from the current
    // folder in order to open the file.
    EXPECT_EQ(one[0].args.back(), "packages/dep/lib.zevo");

    // A bare file name has no folder to be relative to: it stays as given.
    expect_run(s.root(), run_pkg_command(s.root(), {"format", "a-b.zevo", "--check"}, fake_engine_env(log)),
               {0, "[OK] a-b.zevo (N ms)\nZevo format check: 1 passed, 0 failed\n", ""});
}

TEST(PkgSourceToolRuns, ReportFolders) {
    Scratch s;
    s.write("p/a.zevo", "");
    // A folder already has the report's name, so opening it as a file for writing must fail.
    fs::create_directories(s.root() / "taken");
    const std::vector<std::string> env = fake_engine_env(s.root() / "log");
    // A report that cannot be written ends the run before its summary.
    expect_run(s.root(), run_pkg_command(s.root(), {"check", "p", "--json", "taken"}, env),
               {1, "[PASS] a.zevo (N ms)\n", "[error] failed to write check JSON report: taken\n"});
    // The message says "format" in check mode too, and as with check the run ends with status 1
    // although every file passed.
    expect_run(s.root(), run_pkg_command(s.root(), {"format", "p", "--check", "--json", "taken"}, env),
               {1, "[OK] a.zevo (N ms)\n", "[error] failed to write format JSON report: taken\n"});
    // Missing folders on the way to a report are made.
    expect_run(
        s.root(), run_pkg_command(s.root(), {"check", "p", "--json", "deep/er/r.json"}, env),
        {0, "[PASS] a.zevo (N ms)\n[OK] check report written: deep/er/r.json\nZevo check: 1 passed, 0 failed\n", ""});
    // The run above is not given the report's contents to compare, so its existence is checked
    // separately.
    EXPECT_TRUE(fs::is_regular_file(s.root() / "deep/er/r.json"));
}

// With neither ZEVO_ENGINE nor a path to an engine given, the runner has to find ZevoFinal in the
// folder it was started in. The report names it "./ZevoFinal", as it was found and not as the file
// the link points to.
TEST(PkgSourceToolRuns, EngineInTheCurrentFolder) {
    Scratch s;
    s.write("a.zevo", "");
    fs::create_symlink(FAKE_ENGINE_BINARY, s.root() / "ZevoFinal");
    const fs::path log = s.root() / "engine.log";
    // The environment carries only the log's location. The scripted engine writes that log, so the
    // start counted below proves that the linked engine ran and not the one built beside zevopkg.
    expect_run(s.root(),
               run_pkg_command(s.root(), {"check", ".", "--json", "r.json"}, {"FAKE_ENGINE_LOG=" + log.string()}),
               {0,
                "[PASS] a.zevo (N ms)\n[OK] check report written: r.json\nZevo check: 1 passed, 0 failed\n",
                "",
                {{"r.json",
                  "{\n  \"version\": 1,\n  \"root\": \".\",\n  \"engine\": \"./ZevoFinal\",\n"
                  "  \"strict\": true,\n  \"passed\": 1,\n  \"failed\": 0,\n" +
                      files_tail({file_record("a.zevo", "pass", 0, "")})}}});
    EXPECT_EQ(take_engine_starts(log).size(), 1u);
}

// What a pipeline sees when it calls the workers in its own process.
pkg_test::CommandResult in_process(int (*worker)(const std::string&), const std::string& path) {
    pkg_test::CommandResult run = pkg_test::run_in_process([&] { return worker(path); });
    // Durations change from run to run. Masking them gives the same "(N ms)" form that the other
    // tests compare against.
    run.out = pkg_test::mask_durations(run.out);
    return run;
}

// The workers return their status and print just as the commands do. They run inside the caller's
// process, so anything they changed there would stay for the next step of a pipeline.
TEST(PkgSourceToolRuns, WorkersForThePipelines) {
    Scratch s;
    s.write("p/bad.zevo", "#fake out nope\n#fake exit 1\n");
    s.write("p/good.zevo", "");
    // The environment is cleared before the engine is set, so the result depends on the scripted
    // engine and not on variables inherited from whoever started the tests.
    pkg_test::clear_zevo_environment();
    pkg_test::EnvVar engine("ZEVO_ENGINE", FAKE_ENGINE_BINARY);
    pkg_test::InFolder in(s.root());
    // The second round must match the first exactly, which would show counts or other state
    // carried over between calls in one process.
    for (int round = 0; round < 2; ++round) {
        const pkg_test::CommandResult check = in_process(ZevoPkg::cmd_check_path, "p");
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, "[FAIL] bad.zevo (N ms)\nnope\n[PASS] good.zevo (N ms)\nZevo check: 1 passed, 1 failed\n");
        EXPECT_EQ(check.err, "[error] check failed\n");
        const pkg_test::CommandResult format = in_process(ZevoPkg::cmd_format_check_path, "p");
        EXPECT_EQ(format.status, 1);
        EXPECT_EQ(format.out,
                  "[FAIL] bad.zevo (N ms)\nnope\n[OK] good.zevo (N ms)\nZevo format check: 1 passed, 1 failed\n");
        EXPECT_EQ(format.err, "[error] format check failed\n");
        // The caller shares its current folder with the workers, so they have to leave it where it
        // was.
        EXPECT_EQ(fs::current_path(), s.root());
    }
    EXPECT_EQ(in_process(ZevoPkg::cmd_check_path, "p/good.zevo").status, 0);
    // An empty path is pinned by its status alone; its message is left open.
    EXPECT_EQ(in_process(ZevoPkg::cmd_format_check_path, "").status, 1);
    EXPECT_EQ(in_process(ZevoPkg::cmd_check_path, "nowhere").err, "[error] check path not found: nowhere\n");
}

// A file or folder named like an option reaches the engine as a path in
// every tool that hands it one: check and format take the target as
// given, run and profile the package's main.
TEST(PkgSourceToolRuns, DashedNamesReachTheEngineAsPaths) {
    // A bare "-a.zevo" on the engine's command line could be read as an option. A leading "./"
    // names the same file and cannot be mistaken for one.
    Scratch s;
    s.write("-pkg/a.zevo", "");
    s.write("-a.zevo", "");
    s.write("app/zevo.pkg.json", "{\"name\": \"app\", \"version\": \"1.0.0\", \"main\": \"-main.zevo\"}");
    s.write("app/-main.zevo", "");
    const fs::path log = s.root() / "engine.log";
    // An empty dir means the scratch root. The run and profile rows start inside app because they
    // take the file from the manifest's main and not from the command line.
    struct Case {
        std::vector<std::string> args;
        std::string dir, path;  // where zevopkg runs; the path the engine must get
    } cases[] = {
        {{"check", "-pkg"}, "", "./-pkg/a.zevo"},
        {{"check", "-a.zevo", "--legacy-types"}, "", "./-a.zevo"},
        {{"format", "-pkg"}, "", "./-pkg/a.zevo"},
        {{"format", "--check", "-a.zevo"}, "", "./-a.zevo"},
        {{"run"}, "app", "./-main.zevo"},
        {{"profile"}, "app", "./-main.zevo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const pkg_test::CommandResult r = run_pkg_command(s.root() / c.dir, c.args, fake_engine_env(log));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Taking the log after each case keeps the count at one per command.
        const std::vector<pkg_test::EngineStart> starts = take_engine_starts(log);
        ASSERT_EQ(starts.size(), 1u);
        const std::vector<std::string>& a = starts[0].args;
        // The path is searched for among all the arguments because each tool puts its own options
        // around it.
        EXPECT_NE(std::find(a.begin(), a.end(), c.path), a.end()) << joined(a);
        // Dropping the first two characters turns "./-a.zevo" into "-a.zevo", which must not
        // appear as an argument of its own beside the prefixed form.
        EXPECT_EQ(std::find(a.begin(), a.end(), c.path.substr(2)), a.end()) << joined(a);
    }
}

}  // namespace
