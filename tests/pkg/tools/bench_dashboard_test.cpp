// zevopkg bench-dashboard: the options, the checks in order, the argument
// list the runner receives, and how its outcome is shown, with a stand-in
// PowerShell that records what it was given.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tool_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::CommandResult;
using pkg_test::Scratch;

// A runner that writes its name and each argument on a line to argv.txt,
// prints two lines and ends with `status`.
void write_runner(const Scratch& s, const std::string& name, int status) {
    // printf repeats its format for every word, so each gets a line of its own, with the runner's
    // path first. DASHBOARD_ARGV says where to write. The script needs only shell builtins,
    // because PATH holds nothing but the test's bin folder. One line goes to standard error, so
    // the tests can tell where each stream ends up.
    pkg_test::write_program(s.root() / "bin" / name,
                            "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$DASHBOARD_ARGV\"\n"
                            "echo 'dashboard: measuring'\necho 'dashboard: to stderr' >&2\nexit " +
                                std::to_string(status) + "\n");
}

// A folder with the script, an engine file and a passing pwsh.
void write_setup(const Scratch& s) {
    s.write("work/tools/zevo_bench_dashboard.ps1", "");
    s.write("work/ZevoFinal", "");
    write_runner(s, "pwsh", 0);
}

CommandResult dashboard(const Scratch& s, const std::vector<std::string>& args, const std::string& word = "dashboard") {
    // A private copy, so no engine beside the built program is found.
    std::vector<std::string> argv = {pkg_test::private_zevopkg(s.root() / "app").string(), word};
    // The tests pass only the options. The short command word is the default, and one test uses
    // the long one.
    argv.insert(argv.end(), args.begin(), args.end());
    // Some tests write no setup, and the program still needs a folder to start in.
    fs::create_directories(s.root() / "work");
    // PATH names only the test's bin folder, so a PowerShell installed on the machine cannot be
    // picked up and the runner is there only when a test writes it.
    return pkg_test::run_program(s.root() / "work", argv,
                                 {"PATH=" + (s.root() / "bin").string(),
                                  "DASHBOARD_ARGV=" + (s.root() / "argv.txt").string()});
}

// Element 0 is the runner's path, the rest are its arguments. If no runner was started the file
// does not exist and the list is empty.
std::vector<std::string> runner_argv(const Scratch& s) {
    std::vector<std::string> words;
    std::ifstream in(s.root() / "argv.txt");
    for (std::string line; std::getline(in, line);) words.push_back(line);
    return words;
}

TEST(PkgBenchDashboard, DefaultsGiveTheThreeFixedParameters) {
    Scratch s;
    write_setup(s);
    const CommandResult r = dashboard(s, {}, "bench-dashboard");
    EXPECT_EQ(r.status, 0) << r.err;
    // When the runner succeeds, both of its streams appear on standard output, ahead of the
    // closing line.
    EXPECT_EQ(r.out, "dashboard: measuring\ndashboard: to stderr\n[OK] benchmark dashboard: bench_dashboard.html\n");
    EXPECT_EQ(r.err, "");
    // The script path is absolute and the report path stays as given. The default engine gets "./"
    // in front, although messages call it plain ZevoFinal.
    EXPECT_EQ(runner_argv(s), (std::vector<std::string>{
                                  (s.root() / "bin/pwsh").string(), "-NoProfile", "-ExecutionPolicy", "Bypass",
                                  "-File", (s.root() / "work/tools/zevo_bench_dashboard.ps1").string(), "-Engine",
                                  "./ZevoFinal", "-Out", "bench_dashboard.html", "-HistoryLimit", "100"}));
}

TEST(PkgBenchDashboard, EveryOptionReachesTheRunner) {
    Scratch s;
    write_setup(s);
    // The native report and the engine are inputs that must exist, so both are made here. The
    // history input is not made and causes no error.
    s.write("work/perf/native.json", "{}");
    s.write("work/eng", "");
    // The last value wins: d2.json replaces d.json, and --release-notes-out replaces what
    // --release-notes set, as both fill one setting. missing.json does no harm because it is
    // replaced before the files are checked. "12abc" is read up to the first character that is no
    // digit, giving 12.
    const CommandResult r = dashboard(
        s, {"--engine=eng", "--out", "site/page.html", "--json=reports/d.json", "--summary", "md/s.md",
            "--release-notes", "first.md", "--release-notes-out", "notes/rel.md", "--history-in=hist/in.json",
            "--history-out", "hist2/out.json", "--native-perf-in=missing.json", "--native-perf", "perf/native.json",
            "--history-limit=12abc", "--json", "reports/d2.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each output gets a line, and so does the native report, but the history input and the limit
    // get none.
    EXPECT_EQ(r.out, "dashboard: measuring\ndashboard: to stderr\n"
                     "[OK] benchmark dashboard: site/page.html\n"
                     "[OK] benchmark dashboard JSON: reports/d2.json\n"
                     "[OK] benchmark dashboard summary: md/s.md\n"
                     "[OK] benchmark dashboard release notes: notes/rel.md\n"
                     "[OK] benchmark dashboard history: hist2/out.json\n"
                     "[OK] benchmark dashboard native performance: perf/native.json\n");
    const std::vector<std::string> argv = runner_argv(s);
    // The first six words are the runner, its four switches and the script, already covered by the
    // defaults test. The assertion keeps the iterator below within the list.
    ASSERT_GE(argv.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 6, argv.end()),
              (std::vector<std::string>{"-Engine", "eng", "-Out", "site/page.html", "-HistoryLimit", "12", "-JsonOut",
                                        "reports/d2.json", "-SummaryOut", "md/s.md", "-ReleaseNotesOut",
                                        "notes/rel.md", "-HistoryIn", "hist/in.json", "-HistoryOut",
                                        "hist2/out.json", "-NativePerfIn", "perf/native.json"}));
    // The output folders are made; the inputs' are not.
    for (const char* dir : {"site", "reports", "md", "notes", "hist2"})
        EXPECT_TRUE(fs::is_directory(s.root() / "work" / dir)) << dir;
    // The folder of d.json, by contrast, exists only because d2.json shares it.
    EXPECT_FALSE(fs::exists(s.root() / "work/hist"));
}

TEST(PkgBenchDashboard, FailingRunnerShowsItsOutputOnStandardError) {
    Scratch s;
    write_setup(s);
    // This overwrites the passing pwsh from the setup.
    write_runner(s, "pwsh", 4);
    const CommandResult r = dashboard(s, {"--json", ""});
    // The command ends with 1 whatever the runner's code was, and 4 appears only in the message.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dashboard: measuring\ndashboard: to stderr\n[error] bench-dashboard failed with exit code 4\n");
    // An empty --json value means no JSON report.
    EXPECT_EQ(runner_argv(s).size(), 12u);
}

// The steps build on each other: the work folder starts empty, and each file a step misses is
// added before the next one, which then gets as far as the next check. Their order must stay as it
// is.
TEST(PkgBenchDashboard, ChecksInOrder) {
    Scratch s;
    const std::string work = (s.root() / "work").string();
    struct Step {
        std::vector<std::string> args;
        std::string err;
        // Called after the step's checks, and null where the next step needs nothing new. The
        // lambdas capture nothing, which lets them convert to a plain function pointer.
        void (*fix)(const Scratch&);
    } steps[] = {
        {{"--history-limit", " -5", "--out", ""}, "bench-dashboard --history-limit must be positive", nullptr},
        {{"--history-limit=0", "--out", ""}, "bench-dashboard --history-limit must be positive", nullptr},
        {{"--out", "", "--native-perf", "n.json"}, "bench-dashboard --out requires a path", nullptr},
        {{"--native-perf", "n.json"}, "bench-dashboard engine not found: ZevoFinal",
         [](const Scratch& sc) { sc.write("work/ZevoFinal", ""); }},
        {{"--engine", "other", "--native-perf", "n.json"}, "bench-dashboard engine not found: other", nullptr},
        {{"--native-perf", "n.json"}, "bench-dashboard native performance report not found: n.json",
         [](const Scratch& sc) { sc.write("work/n.json", ""); }},
        {{"--native-perf", "n.json"}, "benchmark dashboard script not found: " + work + "/tools/zevo_bench_dashboard.ps1",
         [](const Scratch& sc) { sc.write("work/tools/zevo_bench_dashboard.ps1", ""); }},
        {{"--native-perf", "n.json", "--out", "made/p.html"},
         "PowerShell not found; install powershell or pwsh to run bench-dashboard",
         [](const Scratch& sc) { write_runner(sc, "powershell", 0); }},
    };
    // Without a runner the failed checks start nothing and make no folder.
    for (const Step& step : steps) {
        // Several steps break two rules at once to show which comes first. The limit is judged
        // before the empty --out, that before the missing engine, and the engine before the native
        // report. " -5" counts as a number despite its blank, so it fails for its sign.
        const CommandResult got = dashboard(s, step.args);
        EXPECT_EQ(got.status, 1) << step.err;
        EXPECT_EQ(got.err, "[error] " + step.err + "\n");
        EXPECT_EQ(got.out, "");
        if (step.fix) step.fix(s);
    }
    // The last step asked for made/p.html, so its folder would exist if output folders were made
    // before the search for PowerShell.
    EXPECT_FALSE(fs::exists(s.root() / "work/made"));
    EXPECT_FALSE(fs::exists(s.root() / "argv.txt"));
    // powershell serves when there is no pwsh.
    const CommandResult r = dashboard(s, {"--native-perf", "n.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The last step added powershell and nothing else to bin, so this run succeeds with that name.
    EXPECT_EQ(runner_argv(s).at(0), (s.root() / "bin/powershell").string());
}

// Nothing is set up here, neither engine nor script, so every error must come from reading the
// options, before any file is looked for.
TEST(PkgBenchDashboard, OptionErrors) {
    Scratch s;
    // An option without its value is reported under its main name, so --native-perf-in appears as
    // --native-perf, while the form with "=" keeps the name as typed. A limit must begin with a
    // number that fits: "+-3" has two signs and 99999999999 is too large. Reading stops at the
    // first bad word, so --verbose is reported although -h follows.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--engine"}, "bench-dashboard --engine requires a path"},
        {{"--engine="}, "bench-dashboard --engine requires a path"},
        {{"--out="}, "bench-dashboard --out requires a path"},
        {{"--json"}, "bench-dashboard --json requires a path"},
        {{"--summary="}, "bench-dashboard --summary requires a path"},
        {{"--release-notes"}, "bench-dashboard --release-notes requires a path"},
        {{"--release-notes-out"}, "bench-dashboard --release-notes requires a path"},
        {{"--release-notes-out="}, "bench-dashboard --release-notes-out requires a path"},
        {{"--history-in="}, "bench-dashboard --history-in requires a path"},
        {{"--history-out"}, "bench-dashboard --history-out requires a path"},
        {{"--native-perf"}, "bench-dashboard --native-perf requires a path"},
        {{"--native-perf-in"}, "bench-dashboard --native-perf requires a path"},
        {{"--native-perf-in="}, "bench-dashboard --native-perf-in requires a path"},
        {{"--history-limit"}, "bench-dashboard --history-limit requires a number"},
        {{"--history-limit="}, "bench-dashboard --history-limit requires a number"},
        {{"--history-limit", "abc"}, "bench-dashboard --history-limit requires a number"},
        {{"--history-limit", "+-3"}, "bench-dashboard --history-limit requires a number"},
        {{"--history-limit", "99999999999"}, "bench-dashboard --history-limit requires a number"},
        {{"--out", "x", "--verbose", "-h"}, "unknown bench-dashboard option: --verbose"},
        {{"report.html"}, "unknown bench-dashboard option: report.html"},
    };
    for (const Case& c : cases) {
        const CommandResult got = dashboard(s, c.args);
        EXPECT_EQ(got.status, 1) << c.args[0];
        EXPECT_EQ(got.err, "[error] " + c.err + "\n") << c.args[0];
    }
    // Help wins over the limit of 0 because the range is checked only after all options are read,
    // and --bogus behind -h is never reached.
    const CommandResult help = dashboard(s, {"--history-limit", "0", "-h", "--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out,
              "Usage: zevopkg bench-dashboard [--engine ZevoFinal.exe] [--out bench_dashboard.html] "
              "[--json report.json] [--summary summary.md] [--release-notes notes.md] [--history-in history.json] "
              "[--history-out history.json] [--native-perf native_perf.json] [--history-limit n]\n");
}

}  // namespace
