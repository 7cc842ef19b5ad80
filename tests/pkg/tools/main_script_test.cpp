// zevopkg run and profile: the package root and its main script, what the
// engine is handed, and the run report.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::expect_run;
using pkg_test::run_pkg_command;
using pkg_test::Scratch;

// Runs the run and profile commands on packages written to scratch folders, against two engines.
// With the real engine, write_app lays out a package and engine_prints starts the same script
// directly from the package root, so the expected text comes from the engine itself and not from a
// copy kept here. With the fake engine, a script line sets the exit code or signal, and a log
// records each start, which shows which cases reached the engine and with what words. Commands
// start either in the scratch root or in the package, because relative report paths and the
// default package path depend on that folder.
const char* kManifest = "{\n  \"name\": \"my-app\",\n  \"version\": \"1.2.0\",\n  \"main\": \"src/main.zevo\"\n}\n";
// data.txt is named by a relative path, so "root data" appears only when the script's working
// folder is the package root. Printing argv() makes the words that reached the script part of the
// compared output.
const char* kMain = "print(argv())\nprint(file_read(\"data.txt\"))\n";

// A package "pkg" whose main prints its arguments and a file it reads
// from the package root.
fs::path write_app(const Scratch& s) {
    s.write("pkg/zevo.pkg.json", kManifest);
    s.write("pkg/src/main.zevo", kMain);
    s.write("pkg/data.txt", "root data");
    return s.root() / "pkg";
}

// What the engine prints when started the same way from the package root.
std::string engine_prints(const fs::path& root, std::vector<std::string> args) {
    // The list is taken by value, so the engine's path can go in front without changing the
    // caller's vector, which the tests may still need.
    args.insert(args.begin(), ZEVO_ENGINE_BINARY);
    return pkg_test::run_program(root, args).out;
}

TEST(PkgRunCommand, RealEngineFromThePackageRoot) {
    Scratch s;
    const fs::path root = write_app(s);
    // A shell would split the first word at its space and run the next two as commands. The last
    // two look like options and must still reach the script as plain words.
    const std::vector<std::string> args = {"a b", "$(touch PWNED)", "`touch PWNED`", "--help", "-v"};
    // The engine words expected of a plain run: JIT on unless --no-jit is given, the main script
    // relative to the root, then "--" to part the script's words from the engine's own.
    std::vector<std::string> engine_args = {"--jit", "src/main.zevo", "--"};
    engine_args.insert(engine_args.end(), args.begin(), args.end());
    const std::string printed = engine_prints(root, engine_args);
    // Checks the expected text before it is used. If the direct start printed nothing, a command
    // that printed nothing as well would otherwise match it.
    ASSERT_NE(printed.find("$(touch PWNED)"), std::string::npos) << printed;
    ASSERT_NE(printed.find("root data"), std::string::npos) << printed;

    // The report path is relative to the scratch root, where the command starts, not to pkg. No
    // earlier step makes the out folder, so the command has to create it.
    std::vector<std::string> words = {"run", "pkg", "--json", "out/run.json", "--"};
    words.insert(words.end(), args.begin(), args.end());
    std::string json_args;
    // Builds the inside of the report's args array, with the separator before each word but the
    // first: "a b", "$(touch PWNED)" and so on.
    for (const std::string& a : args) json_args += (json_args.empty() ? "" : ", ") + ZevoPkg::json_quote(a);
    const std::string report = (s.root() / "out/run.json").string();
    // The report differs from its sources in a few places: the name "my-app" appears as "my_app",
    // and the duration, which changes from run to run, is compared as N. Its output field holds
    // the script's text alone, without the [OK] line that the console shows after it.
    expect_run(s.root(), run_pkg_command(s.root(), words, pkg_test::real_engine_env()),
               {0,
                printed + "[OK] run report written: " + report + "\n",
                "",
                {{"out/run.json", "{\n  \"schema\": \"zevo.package.run.v1\",\n  \"root\": \"" + root.string() +
                                      "\",\n  \"package\": \"my_app\",\n  \"version\": \"1.2.0\",\n"
                                      "  \"main\": \"src/main.zevo\",\n  \"engine\": \"" +
                                      std::string(ZEVO_ENGINE_BINARY) +
                                      "\",\n  \"jit\": true,\n  \"passed\": true,\n  \"exitCode\": 0,\n"
                                      "  \"durationMs\": N,\n  \"args\": [" +
                                      json_args + "],\n  \"output\": " + ZevoPkg::json_quote(printed) + "\n}\n"}}});
    // Had a shell seen the words, touch would have left this file in the folder of the command or
    // in that of the engine, so both are checked.
    EXPECT_FALSE(fs::exists(s.root() / "PWNED"));
    EXPECT_FALSE(fs::exists(root / "PWNED"));

    // Unknown dashed words and later words go to the script; so does all
    // after "--", a help word included.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> passes = {
        {{"run", ".", "-v", "x"}, {"--jit", "src/main.zevo", "--", "-v", "x"}},
        {{"run", "--", "--help"}, {"--jit", "src/main.zevo", "--", "--help"}},
        {{"run", "--no-jit"}, {"src/main.zevo"}},
        {{"run", "src/main.zevo", "--no-jit"}, {}},
    };
    // These start inside the package, so a run with no path finds it in the current folder. An
    // empty engine list marks the case that must fail before the script starts.
    for (const auto& [pkg_words, engine_words] : passes) {
        const pkg_test::CommandResult r = run_pkg_command(root, pkg_words, pkg_test::real_engine_env());
        if (engine_words.empty()) {
            // A file names its folder as the root, which has no manifest.
            EXPECT_EQ(r.err,
                      "[error] zevo.pkg.json not found for run: " + (root / "src/zevo.pkg.json").string() + "\n");
            EXPECT_EQ(r.status, 1);
            continue;
        }
        // Without --json no report line follows the script's text, so the two outputs must be
        // equal to the last byte.
        EXPECT_EQ(r.out, engine_prints(root, engine_words)) << pkg_words.back();
        EXPECT_EQ(r.status, 0) << pkg_words.back();
    }
}

// A main whose name reads like an engine option still runs as the script.
TEST(PkgRunCommand, DashLedMainRunsAsAFile) {
    Scratch s;
    // The main field is exactly "--version", and a file of that name exists. Handed over as it
    // stands, the name could be read as an option, and the script's line would not be printed.
    s.write("zevo.pkg.json", "{\"main\": \"--version\"}\n");
    s.write("--version", "print(\"ran the script\")\n");
    const pkg_test::CommandResult r = run_pkg_command(s.root(), {"run", "--no-jit"}, pkg_test::real_engine_env());
    EXPECT_EQ(r.out, "ran the script\n") << r.err;
    EXPECT_EQ(r.status, 0);
}

TEST(PkgRunCommand, FailingScriptStillReports) {
    Scratch s;
    s.write("zevo.pkg.json", "{\"main\": \"main.zevo\"}\n");
    // The first line succeeds, so there is output to capture before the unknown function ends the
    // script with an error.
    s.write("main.zevo", "print(\"out\")\nmissing_function()\n");
    const pkg_test::CommandResult r =
        run_pkg_command(s.root(), {"run", "--no-jit", "--json=r.json"}, pkg_test::real_engine_env());
    EXPECT_EQ(r.status, 1);
    // The report is written although the script failed, and its [OK] line still goes to standard
    // output.
    EXPECT_EQ(r.out, "out\n[OK] run report written: " + (s.root() / "r.json").string() + "\n");
    // The script's error text reached the console while it ran.
    EXPECT_NE(r.err.find("missing_function"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("[error] package run failed with exit code 1\n")) << r.err;
    const std::string report = pkg_test::mask_durations(pkg_test::read_file(s.root() / "r.json"));
    // The manifest gives neither name nor version. The package folder's own name stands in for the
    // first, and the second stays an empty string.
    EXPECT_NE(report.find("  \"package\": \"" + s.root().filename().string() + "\",\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  \"version\": \"\",\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  \"jit\": false,\n  \"passed\": false,\n  \"exitCode\": 1,\n"), std::string::npos)
        << report;
    // Only standard output is kept in the report: "out\n" is there, while the error text about
    // missing_function is not part of this field.
    EXPECT_NE(report.find("  \"args\": [],\n  \"output\": \"out\\n\"\n}\n"), std::string::npos) << report;
}

TEST(PkgProfileCommand, TextAndJsonProfiles) {
    Scratch s;
    const fs::path root = write_app(s);
    const pkg_test::CommandResult text = run_pkg_command(root, {"profile"}, pkg_test::real_engine_env());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.ends_with("[OK] profiled package main: src/main.zevo\n")) << text.out;
    EXPECT_NE(text.out.find("root data"), std::string::npos);

    // The JSON path is taken from zevopkg's folder, not the package's.
    const fs::path json = s.root() / "out/p.json";
    // The trailing "x" comes after the path and the option, so it goes to the script even without
    // "--" before it.
    const pkg_test::CommandResult file =
        run_pkg_command(s.root(), {"profile", "pkg", "--json", "out/p.json", "x"}, pkg_test::real_engine_env());
    EXPECT_EQ(file.status, 0) << file.err;
    // The engine works in the package root, so it must be handed the absolute form of the JSON
    // path. Left relative, out/p.json would end up under pkg.
    EXPECT_EQ(file.out, engine_prints(root, {"--jit", "--profile-json", json.string(), "src/main.zevo", "--", "x"}) +
                            "[OK] profiled package main: src/main.zevo\n[OK] profile JSON: " + json.string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(json));
    EXPECT_FALSE(fs::exists(root / "out"));
}

TEST(PkgMainScript, ErrorsBeforeAnythingRuns) {
    Scratch s;
    s.write("nomain/zevo.pkg.json", "{\"name\": \"x\"}\n");
    s.write("dirmain/zevo.pkg.json", "{\"main\": \"src\"}\n");
    // Here main names something that exists but is a folder. It has to be reported as a missing
    // file, just like a path that leads nowhere.
    fs::create_directories(s.root() / "dirmain/src");
    s.write("ok/zevo.pkg.json", "{\"main\": \"m.zevo\"}\n");
    s.write("ok/m.zevo", "#fake exit 3\n");
    s.write("killed/zevo.pkg.json", "{\"main\": \"m.zevo\"}\n");
    s.write("killed/m.zevo", "#fake signal 9\n");
    const std::vector<std::string> fake = pkg_test::fake_engine_env(s.root() / "log");
    const std::string run_usage = "Usage:\n  zevopkg run [package-path] [--json run.json] [--no-jit] [--] [args...]\n";
    const std::string profile_usage =
        "Usage:\n  zevopkg profile [package-path] [--json profile.json] [--no-jit] [--] [args...]\n";
    const std::string r = s.root().string();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string out, err;
    };
    // A failed run gives status 1 whatever the engine's own code was, and the message carries that
    // code. Exit 3 is shown as 3, signal 9 as 128 + 9 = 137, and an engine that cannot be started
    // as -1. Help before "--" wins over running the package, so "run ok -h -- x" prints the usage
    // and ends with 0.
    const std::vector<Case> cases = {
        {{"run", "--json"}, fake, 1, "", "[error] --json requires a path\n"},
        {{"run", "--json="}, fake, 1, "", "[error] run --json requires a path\n"},
        {{"profile", "ok", "--profile-json"}, fake, 1, "", "[error] --profile-json requires a path\n"},
        {{"profile", "--json="}, fake, 1, "", "[error] profile --json requires a path\n"},
        {{"run", "ok", "-h", "--", "x"}, fake, 0, run_usage, ""},
        {{"profile", "--help"}, fake, 0, profile_usage, ""},
        {{"run"}, fake, 1, "", "[error] zevo.pkg.json not found for run: " + r + "/zevo.pkg.json\n"},
        {{"profile", "nowhere"},
         fake,
         1,
         "",
         "[error] zevo.pkg.json not found for profile: " + r + "/nowhere/zevo.pkg.json\n"},
        {{"run", "nomain"}, fake, 1, "", "[error] package manifest has no main field\n"},
        {{"profile", "dirmain/"}, fake, 1, "", "[error] package main file missing: " + r + "/dirmain/src\n"},
        {{"run", "ok"}, fake, 1, "", "[error] package run failed with exit code 3\n"},
        {{"profile", "ok"}, fake, 1, "", "[error] package profile failed with exit code 3\n"},
        {{"run", "killed"}, fake, 1, "", "[error] package run failed with exit code 137\n"},
        // A bare engine name is looked up along PATH, not in the package.
        {{"run", "ok"},
         {"ZEVO_ENGINE=" + fs::path(FAKE_ENGINE_BINARY).filename().string(),
          "PATH=" + fs::path(FAKE_ENGINE_BINARY).parent_path().string(), "FAKE_ENGINE_LOG=" + r + "/log"},
         1,
         "",
         "[error] package run failed with exit code 3\n"},
        {{"run", "ok"},
         {"ZEVO_ENGINE=/no/such/ZevoFinal"},
         1,
         "",
         "cannot start /no/such/ZevoFinal: No such file or directory\n[error] package run failed with exit code -1\n"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& w : c.args) label += w + " ";
        expect_run(s.root(), run_pkg_command(s.root(), c.args, c.env), {c.status, c.out, c.err}, label);
    }
    // Only the runs that got as far as the engine started it, from the root.
    const std::vector<pkg_test::EngineStart> starts = pkg_test::take_engine_starts(s.root() / "log");
    // The four starts follow the table's order: run ok, profile ok, run killed, and run ok with
    // the engine found along PATH, which writes to the same log. The count is asserted because the
    // lines below index into the list.
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0].cwd, r + "/ok");
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"--jit", "m.zevo"}));
    // Profiling without a JSON path uses --profile where the JSON form uses --profile-json and a
    // path. With no script words, "--" is left out as well.
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"--jit", "--profile", "m.zevo"}));
    EXPECT_EQ(starts[3].cwd, r + "/ok");
    EXPECT_EQ(starts[3].args, (std::vector<std::string>{"--jit", "m.zevo"}));
}

}  // namespace
