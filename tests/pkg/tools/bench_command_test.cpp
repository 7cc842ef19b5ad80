// zevopkg bench: its options, what the engine and Python are handed, the
// speedup and its gate, and the reports, with the scripted stand-in engine
// for exact numbers and the real engine for the main path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::CommandResult;
using pkg_test::expect_run;
using pkg_test::run_pkg_command;
using pkg_test::Scratch;

// The benchmark block as "#fake" lines for the stand-in; `only` is "jit",
// "nojit" or "" for both runs.
std::string fake_block(const std::string& only, const std::string& parse, const std::string& total) {
    // The blank after out ends the marker, so everything behind it is the text to print. With only
    // empty this gives "#fake out ", with "jit" it gives "#fake jit out ".
    const std::string at = "#fake " + (only.empty() ? "" : only + " ") + "out ";
    // The first marker has no text and prints the empty line that opens the engine's block. The
    // two blanks before Parse and its neighbours belong to the printed text and come back in
    // printed_block.
    return at + "\n" + at + "=== JIT Benchmark Results ===\n" + at + "  Parse:     " + parse + " ms\n" + at +
           "  TypeCheck: 0 ms\n" + at + "  Compile:   0 ms\n" + at + "  Execute:   1 ms\n" + at +
           "  ----------------------------\n" + at + "  Total:     " + total + " ms\n" + at +
           "  Bytecode:  12 instructions\n" + at + "============================\n";
}

// What the stand-in prints for that block.
std::string printed_block(const std::string& parse, const std::string& total) {
    // This must follow fake_block line by line, leading empty line included, because the tests
    // compare whole outputs. Whoever changes one of the two has to change the other.
    return "\n=== JIT Benchmark Results ===\n  Parse:     " + parse + " ms\n  TypeCheck: 0 ms\n  Compile:   0 ms\n"
           "  Execute:   1 ms\n  ----------------------------\n  Total:     " + total + " ms\n"
           "  Bytecode:  12 instructions\n============================\n";
}

// A package under `dir` whose interpreter run totals 10 ms and whose JIT run
// totals `jit_total`, with a script line "Parse: 3" before each block.
fs::path write_fake_package(const Scratch& s, const std::string& dir, const std::string& jit_total,
                            const std::string& manifest = "{\"name\": \"demo\", \"version\": \"0.2.0\", "
                                                          "\"main\": \"src/m.zevo\"}\n") {
    // The default manifest has name, version and main, which the JSON report repeats. A caller
    // that needs other fields passes its own text.
    s.write(dir + "/zevo.pkg.json", manifest);
    // The marker without a run word prints in both runs, the two blocks each in one run only. The
    // early "Parse: 3" competes with the block's own Parse line, and the reports expect 3.000
    // rather than 2 or 0.5, so the first match in the output is the one that counts.
    s.write(dir + "/src/m.zevo",
            "#fake out Parse: 3\n" + fake_block("nojit", "2", "10") + fake_block("jit", "0.5", jit_total));
    return s.root() / dir;
}

// Parse and total come in as the report prints them, with three decimals, such as "2.500". The
// other figures are fixed to what fake_block prints: 0, 0, 1 and 12. The object opens with two
// blanks of its own, so after a key and its blank the report shows three blanks before the brace.
std::string metrics_json(const std::string& parse, const std::string& total) {
    return "  {\n    \"parse_ms\": " + parse +
           ",\n    \"typecheck_ms\": 0.000,\n    \"compile_ms\": 0.000,\n    \"execute_ms\": 1.000,\n"
           "    \"total_ms\": " + total + ",\n    \"bytecode\": 12\n  }";
}

// One package serves every run here, and the engine's log is read only at the end, so adding or
// moving a run shifts the indexes checked there.
TEST(PkgBenchCommand, ExactSpeedupReportsAndTheGate) {
    Scratch s;
    // The speedup is the interpreter total over the JIT total, 10 / 2.5 = 4. Both totals and the
    // quotient are exact in binary, which lets a later case test equality with the minimum without
    // rounding.
    write_fake_package(s, "pkg", "2.5");
    const std::vector<std::string> fake = pkg_test::fake_engine_env(s.root() / "log");
    // The engine's own output is passed through unchanged, each run under its info line, the
    // interpreter first.
    const std::string echoed = "[info] interpreter benchmark\nParse: 3\n" + printed_block("2", "10") +
                               "[info] JIT benchmark\nParse: 3\n" + printed_block("0.5", "2.5");
    // The options below give relative paths, which are resolved against the working directory and
    // not the package folder, and the closing lines name them in full. The test makes neither out
    // nor md, so the command has to create them.
    const std::string json = (s.root() / "out/b.json").string(), md = (s.root() / "md/s.md").string();
    // The whole file is compared, so the order of keys, the indentation and the final newline are
    // all part of the contract. Without a Python script both Python fields are null, not left out.
    const std::string report =
        "{\n  \"schema\": \"zevo.package.bench.v1\",\n  \"package\": \"demo\",\n  \"version\": \"0.2.0\",\n"
        "  \"main\": \"src/m.zevo\",\n  \"jit_enabled\": true,\n  \"interpreter\": " +
        metrics_json("3.000", "10.000") + ",\n  \"jit\": " + metrics_json("3.000", "2.500") +
        ",\n  \"speedup\": 4.000,\n  \"python\": null,\n  \"zevo_faster_by_python\": null\n}\n";
    // These two lines come before any report line, and they appear even when the gate then fails
    // the command.
    const std::string closing = "[OK] benchmarked package main: src/m.zevo\n[OK] JIT speedup: 4.000x\n";
    // A miss of the minimum fails only after both reports are whole.
    expect_run(s.root(),
               run_pkg_command(s.root(), {"bench", "pkg", "--json", "out/b.json", "--summary", "md/s.md",
                                          "--min-speedup", "5"},
                               fake),
               {1, echoed + closing + "[OK] bench JSON: " + json + "\n[OK] bench summary: " + md + "\n",
                "[error] JIT speedup 4.000x is below minimum 5.000x\n",
                {{"out/b.json", report}}},
               "below minimum");
    // Only two rows of the summary are checked. The JIT row runs parse, typecheck, compile,
    // execute, total and bytecode, with 3.000 for parse taken from the script's early line again.
    const std::string summary = s.read("md/s.md");
    EXPECT_NE(summary.find("| JIT speedup | 4.000x |\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("| JIT | 3.000 | 0.000 | 0.000 | 1.000 | 2.500 | 12 |\n"), std::string::npos) << summary;

    // Equal to the minimum passes, as does 0; --no-jit ignores a minimum.
    struct Case {
        // The words handed to zevopkg, the command name included.
        std::vector<std::string> args;
        std::string out;
    };
    // The first case asks for exactly the measured 4. The second shows that the number may be
    // written in hexadecimal, 0x0 being zero. The third names the manifest file instead of its
    // folder, and as no JIT run takes place there is neither a speedup line nor a gate.
    const std::vector<Case> passes = {
        {{"bench", "pkg", "--min-speedup=4"}, echoed + closing},
        {{"bench", "pkg", "--min-speedup", "0x0"}, echoed + closing},
        {{"bench", "pkg/zevo.pkg.json", "--no-jit", "--min-speedup", "2"},
         "[info] interpreter benchmark\nParse: 3\n" + printed_block("2", "10") +
             "[OK] benchmarked package main: src/m.zevo\n"},
    };
    // The last word of each case labels a failure.
    for (const Case& c : passes) expect_run(s.root(), run_pkg_command(s.root(), c.args, fake), {0, c.out, ""}, c.args.back());

    // Started inside the package without a path, bench takes the current folder, so r.json lands
    // in pkg.
    const CommandResult no_jit = run_pkg_command(s.root() / "pkg", {"bench", "--no-jit", "--json=r.json"}, fake);
    EXPECT_EQ(no_jit.status, 0) << no_jit.err;
    // The interpreter's figures are the same as before. What the skipped run would have supplied,
    // the jit object and the speedup, is null.
    EXPECT_TRUE(s.read("pkg/r.json").ends_with("  \"jit_enabled\": false,\n  \"interpreter\": " +
                                               metrics_json("3.000", "10.000") +
                                               ",\n  \"jit\": null,\n  \"speedup\": null,\n  \"python\": null,\n"
                                               "  \"zevo_faster_by_python\": null\n}\n"))
        << s.read("pkg/r.json");

    // Both runs started in the package root, the manifest path naming it
    // too.
    const std::vector<pkg_test::EngineStart> starts = pkg_test::take_engine_starts(s.root() / "log");
    // The gate run and the two passing runs with JIT start the engine twice each, the two --no-jit
    // runs once each: 2 + 2 + 2 + 1 + 1 = 8. The assertion stops the test before an index could
    // run past the end.
    ASSERT_EQ(starts.size(), 8u);
    EXPECT_EQ(starts[0].cwd, (s.root() / "pkg").string());
    // Without script arguments the command line ends with the main file, and no "--" follows it.
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"--bench", "src/m.zevo"}));
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"--jit", "--bench", "src/m.zevo"}));
    // Starts 0 to 5 belong to the three runs with JIT, so 6 is the run that was given the manifest
    // path and 7 the one started inside the package.
    EXPECT_EQ(starts[6].cwd, (s.root() / "pkg").string());
    EXPECT_EQ(starts[6].args, (std::vector<std::string>{"--bench", "src/m.zevo"}));
}

// Each case has words for bench and the words that should be left for the script once bench has
// taken its own options and the package path.
TEST(PkgBenchCommand, ScriptArgumentsReachTheEngineAsWords) {
    Scratch s;
    write_fake_package(s, "pkg", "1");
    s.write("dash/zevo.pkg.json", "{\"main\": \"-m.zevo\"}\n");
    // With no run word the block is printed whichever way the engine is started.
    s.write("dash/-m.zevo", fake_block("", "1", "1"));
    const std::vector<std::string> fake = pkg_test::fake_engine_env(s.root() / "log");
    // The cases run inside the package, so ".", an empty path and no path before "--" all lead to
    // the same manifest.
    const fs::path pkg = s.root() / "pkg";
    // The stand-in reads the file named last, here a script argument, so
    // these runs print no block and stop after the interpreter run.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"bench", ".", "--iterations", "5", "extra"}, {"--iterations", "5", "extra"}},
        {{"bench", "--", "--json", "x", "--help"}, {"--json", "x", "--help"}},
        {{"bench", ".", "--json", "", "a b", "$(touch PWNED)", "-"}, {"a b", "$(touch PWNED)", "-"}},
        // "--report=x" is no option of bench.
        {{"bench", "", "other", "--min-speedup=1", "-x", "--report=x"}, {"other", "-x", "--report=x"}},
    };
    // In the first case unknown options go to the script. In the second, "--" hands over even
    // --json and --help. In the third, --json takes the empty word as its value and raises no
    // error, unlike "--json=". In the fourth, the empty word is the package path, so "other" is
    // already a script word, yet --min-speedup=1 behind it is still taken by bench.
    for (const auto& [args, script] : cases) {
        // The engine ends normally without a block, so the failure comes from parsing its output
        // and not from an exit code.
        expect_run(pkg, run_pkg_command(pkg, args, fake),
                   {1, "[info] interpreter benchmark\n", "[error] failed to parse interpreter benchmark output\n"},
                   args[1]);
        // Reading the log on each pass ties the check to the run just made. The count of 1 holds
        // only if earlier starts are gone by then, and it also shows that no JIT run followed.
        const std::vector<pkg_test::EngineStart> starts = pkg_test::take_engine_starts(s.root() / "log");
        ASSERT_EQ(starts.size(), 1u) << args[1];
        // Script words are set off by "--", so the engine cannot take one of them, such as --help,
        // for its own option.
        std::vector<std::string> want = {"--bench", "src/m.zevo", "--"};
        want.insert(want.end(), script.begin(), script.end());
        EXPECT_EQ(starts[0].args, want) << args[1];
    }
    // A shell on the way to the engine would have run the touch, and the file would lie in the
    // package root, where the engine is started.
    EXPECT_FALSE(fs::exists(pkg / "PWNED"));
    // A main whose name begins with a dash is still the script.
    const CommandResult dash = run_pkg_command(s.root(), {"bench", "dash", "--no-jit"}, fake);
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_TRUE(dash.out.ends_with("[OK] benchmarked package main: -m.zevo\n")) << dash.out;
    // The engine is given "./" in front so that the name does not read as an option, while the
    // message keeps the manifest's spelling.
    EXPECT_EQ(pkg_test::take_engine_starts(s.root() / "log")[0].args,
              (std::vector<std::string>{"--bench", "./-m.zevo"}));
}

// The packages below each break at a different point: manifest, main file, interpreter run, JIT
// run or parsing. The expected standard output of a case shows how far the command got before it
// stopped.
TEST(PkgBenchCommand, FailuresEachWithItsMessage) {
    Scratch s;
    write_fake_package(s, "ok", "2.5");
    // A JIT total of 0 leaves nothing to divide by. This package is used after the table, where it
    // has to succeed without a minimum.
    write_fake_package(s, "zero", "0");
    s.write("nomain/zevo.pkg.json", "{\"name\": \"x\"}\n");
    s.write("dirmain/zevo.pkg.json", "{\"main\": \"src\"}\n");
    // The main path exists but is a folder, which must count as a missing file.
    fs::create_directories(s.root() / "dirmain/src");
    s.write("interp/zevo.pkg.json", "{\"main\": \"m.zevo\"}\n");
    s.write("interp/m.zevo", "#fake out half\n#fake exit 3\n");
    s.write("jitexit/zevo.pkg.json", "{\"main\": \"m.zevo\"}\n");
    // The interpreter run passes and only the JIT run exits with 4, which separates the two
    // messages.
    s.write("jitexit/m.zevo", fake_block("nojit", "1", "1") + "#fake jit exit 4\n");
    s.write("jitparse/zevo.pkg.json", "{\"main\": \"m.zevo\"}\n");
    // The JIT output has the four timings but neither Total nor Bytecode.
    s.write("jitparse/m.zevo",
            fake_block("nojit", "1", "1") + "#fake jit out Parse: 1\n#fake jit out TypeCheck: 1\n"
                                            "#fake jit out Compile: 1\n#fake jit out Execute: 1\n");
    s.write("nototal/zevo.pkg.json", "{\"main\": \"m.zevo\"}\n");
    // Only Total is absent here, in both runs, so the command already stops at the interpreter's
    // output.
    s.write("nototal/m.zevo", "#fake out Parse: 1\n#fake out TypeCheck: 1\n#fake out Compile: 1\n"
                              "#fake out Execute: 1\n#fake out Bytecode: 3\n");
    const std::vector<std::string> fake = pkg_test::fake_engine_env(s.root() / "log");
    const std::string r = s.root().string();
    const std::string usage =
        "Usage:\n  zevopkg bench [package-path] [--json bench.json] [--summary bench.md] [--no-jit]\n"
        "                 [--min-speedup ratio] [--python script.py] [--] [args...]\n";
    // Cases that fail in or right after the first run begin with this line. An empty expected
    // output means that no engine run was announced.
    const std::string interp = "[info] interpreter benchmark\n";
    // The output up to the start of the JIT run, for the packages whose totals are 1. They use
    // fake_block directly, so there is no "Parse: 3" line.
    const std::string one = interp + printed_block("1", "1") + "[info] JIT benchmark\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::vector<std::string> env = {};
    };
    // A missing value is reported without the command name when the option stands alone, and with
    // "bench" when it ends in "=". Options are judged before the package is looked up: "nowhere"
    // with -0.5 complains about the number. In "--json --help --min-speedup" the word --help is
    // the path of --json, so no usage appears, whereas a real -h ends the reading before the
    // incomplete option behind it. A missing Python script, looked up in the package folder, is
    // reported before any engine run.
    const std::vector<Case> cases = {
        {{"bench", "ok", "--json"}, 1, "", "[error] --json requires a path\n"},
        {{"bench", "--report"}, 1, "", "[error] --report requires a path\n"},
        {{"bench", "--summary"}, 1, "", "[error] --summary requires a path\n"},
        {{"bench", "--markdown"}, 1, "", "[error] --markdown requires a path\n"},
        {{"bench", "--python"}, 1, "", "[error] --python requires a path\n"},
        {{"bench", "--json="}, 1, "", "[error] bench --json requires a path\n"},
        {{"bench", "--summary="}, 1, "", "[error] bench --summary requires a path\n"},
        {{"bench", "--markdown="}, 1, "", "[error] bench --markdown requires a path\n"},
        {{"bench", "--python="}, 1, "", "[error] bench --python requires a path\n"},
        {{"bench", "--min-speedup"}, 1, "", "[error] --min-speedup requires a number\n"},
        {{"bench", "--min-speedup", "fast"}, 1, "", "[error] --min-speedup requires a valid number\n"},
        {{"bench", "--min-speedup", "nan"}, 1, "", "[error] --min-speedup requires a valid number\n"},
        {{"bench", "--min-speedup=NaN"}, 1, "", "[error] --min-speedup requires a valid number\n"},
        {{"bench", "--min-speedup="}, 1, "", "[error] --min-speedup requires a valid number\n"},
        {{"bench", "nowhere", "--min-speedup=-0.5"}, 1, "", "[error] --min-speedup must be non-negative\n"},
        {{"bench", "ok", "--json", "--help", "--min-speedup"}, 1, "", "[error] --min-speedup requires a number\n"},
        {{"bench", "ok", "-h", "--min-speedup"}, 0, usage, ""},
        {{"bench"}, 1, "", "[error] zevo.pkg.json not found for bench: " + r + "/zevo.pkg.json\n"},
        {{"bench", "nowhere"}, 1, "", "[error] zevo.pkg.json not found for bench: " + r + "/nowhere/zevo.pkg.json\n"},
        {{"bench", "nomain"}, 1, "", "[error] package manifest has no main field\n"},
        {{"bench", "dirmain/"}, 1, "", "[error] package main file missing: " + r + "/dirmain/src\n"},
        {{"bench", "ok", "--python", "b/none.py"}, 1, "", "[error] Python benchmark file missing: " + r + "/ok/b/none.py\n"},
        {{"bench", "interp"}, 1, interp + "half\n", "[error] package interpreter benchmark failed with exit code 3\n"},
        {{"bench", "jitexit"}, 1, one, "[error] package JIT benchmark failed with exit code 4\n"},
        {{"bench", "jitparse"}, 1, one + "Parse: 1\nTypeCheck: 1\nCompile: 1\nExecute: 1\n",
         "[error] failed to parse JIT benchmark output\n"},
        {{"bench", "nototal"}, 1, interp + "Parse: 1\nTypeCheck: 1\nCompile: 1\nExecute: 1\nBytecode: 3\n",
         "[error] failed to parse interpreter benchmark output\n"},
        {{"bench", "ok"},
         1,
         interp + "cannot start /no/such/ZevoFinal: No such file or directory\n",
         "[error] package interpreter benchmark failed with exit code -1\n",
         {"ZEVO_ENGINE=/no/such/ZevoFinal"}},
    };
    for (const Case& c : cases) {
        std::string label;
        // The label joins all words, since many cases share the first two.
        for (const std::string& w : c.args) label += w + " ";
        expect_run(s.root(), run_pkg_command(s.root(), c.args, c.env.empty() ? fake : c.env),
                   {c.status, c.out, c.err}, label);
    }

    // A JIT total of 0 gives no speedup: without a minimum that passes,
    // with one it fails after the reports.
    const std::string zero_out = "[info] interpreter benchmark\nParse: 3\n" + printed_block("2", "10") +
                                 "[info] JIT benchmark\nParse: 3\n" + printed_block("0.5", "0") +
                                 "[OK] benchmarked package main: src/m.zevo\n";
    // No speedup line is printed, because 10 / 0 is never shown as a number.
    expect_run(s.root(), run_pkg_command(s.root(), {"bench", "zero"}, fake), {0, zero_out, ""}, "zero");
    // Any minimum needs a speedup to compare with, so 1 is enough to make this fail.
    const CommandResult gated =
        run_pkg_command(s.root(), {"bench", "zero", "--min-speedup", "1", "--json", "z.json", "--summary", "z.md"}, fake);
    EXPECT_EQ(gated.status, 1);
    EXPECT_EQ(gated.err, "[error] JIT speedup could not be calculated\n");
    // The summary line is the last output, so both reports are written by the time the gate fails.
    // They show the missing speedup as null in JSON and as n/a in the table.
    EXPECT_TRUE(gated.out.ends_with("[OK] bench summary: " + r + "/z.md\n")) << gated.out;
    EXPECT_NE(s.read("z.json").find("  \"speedup\": null,\n"), std::string::npos);
    EXPECT_NE(s.read("z.md").find("| JIT speedup | n/a |\n"), std::string::npos);
}

// Python scripts that the real python3 runs against the stand-in's totals
// of 10 (interpreter) and 2.5 (JIT).
TEST(PkgBenchCommand, PythonComparison) {
    // The ratio is Python's time over Zevo's, so a value above 1 means that Zevo is faster.
    Scratch s;
    const fs::path pkg = write_fake_package(s, "pkg", "2.5");
    // The script prints its working directory, which proves that it runs in the package folder,
    // and then an average line in mixed case, which must be recognised all the same.
    s.write("pkg/bench/avg.py", "import os\nprint(os.getcwd())\nprint('avg (10 RUNS): 4.5 Ms')\n");
    s.write("pkg/bench/plain.py", "print('done')\n");
    // Python sets sys.flags.no_site to 1 under -S, which makes an extra word on the command line
    // visible in the output.
    s.write("pkg/bench/flags.py", "import sys\nprint('no_site', sys.flags.no_site)\n");
    s.write("pkg/bench/fails.py", "import sys\nprint('bad')\nsys.exit(3)\n");
    std::vector<std::string> fake = pkg_test::fake_engine_env(s.root() / "log");
    // Everything the two engine runs print, which in each case here comes before the Python part.
    const std::string head = "[info] interpreter benchmark\nParse: 3\n" + printed_block("2", "10") +
                             "[info] JIT benchmark\nParse: 3\n" + printed_block("0.5", "2.5");
    const std::string md = (s.root() / "p.md").string();
    // The JIT total is the reference: 4.5 / 2.5 = 1.8. The script path is taken from the package
    // folder, while p.md is taken from the working directory.
    expect_run(s.root(),
               run_pkg_command(s.root(), {"bench", "pkg", "--python=bench/avg.py", "--summary", "p.md"}, fake),
               {0,
                head + "[info] Python comparison benchmark\n" + pkg.string() +
                    "\navg (10 RUNS): 4.5 Ms\n[OK] benchmarked package main: src/m.zevo\n"
                    "[OK] JIT speedup: 4.000x\n[OK] Zevo faster than Python: 1.800x\n[OK] bench summary: " +
                    md + "\n",
                ""},
               "avg");
    EXPECT_NE(s.read("p.md").find("| `bench/avg.py` | 4.500 | avg_output | 1.800x |\n"), std::string::npos);

    // Without the JIT run the interpreter's total is the reference; an
    // absolute script path works too.
    const CommandResult no_jit = run_pkg_command(
        s.root(), {"bench", "pkg", "--no-jit", "--python", (pkg / "bench/avg.py").string(), "--json", "n.json"}, fake);
    EXPECT_EQ(no_jit.status, 0) << no_jit.err;
    // Now 4.5 / 10 = 0.45, still printed under the same "faster" wording although the value is
    // below 1.
    EXPECT_NE(no_jit.out.find("[OK] Zevo faster than Python: 0.450x\n"), std::string::npos) << no_jit.out;
    // The script was given by its full path but is recorded relative to the package.
    EXPECT_TRUE(s.read("n.json").ends_with("  \"python\": {\n    \"script\": \"bench/avg.py\",\n    \"ms\": 4.500,\n"
                                           "    \"time_source\": \"avg_output\"\n  },\n"
                                           "  \"zevo_faster_by_python\": 0.450\n}\n"))
        << s.read("n.json");

    // No average line: the wall clock, whatever it measured.
    const CommandResult plain = run_pkg_command(s.root(), {"bench", "pkg", "--python", "bench/plain.py", "--json", "w.json"}, fake);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("[info] Python comparison benchmark\ndone\n"), std::string::npos) << plain.out;
    // The measured time and the ratio vary from run to run, so the match stops just before the
    // ratio and leaves the milliseconds unchecked.
    EXPECT_NE(s.read("w.json").find("    \"time_source\": \"wall_clock\"\n  },\n  \"zevo_faster_by_python\": "),
              std::string::npos)
        << s.read("w.json");

    // ZEVO_PYTHON with a blank and no slash is a command and its words.
    std::vector<std::string> flagged = fake;
    flagged.push_back("ZEVO_PYTHON=python3 -S");
    const CommandResult words = run_pkg_command(s.root(), {"bench", "pkg", "--python", "bench/flags.py"}, flagged);
    EXPECT_EQ(words.status, 0) << words.err;
    // The 1 can only come from -S having reached python3 as a word of its own.
    EXPECT_NE(words.out.find("\nno_site 1\n"), std::string::npos) << words.out;

    const CommandResult fails = run_pkg_command(s.root(), {"bench", "pkg", "--python", "bench/fails.py", "--json", "f.json"}, fake);
    EXPECT_EQ(fails.status, 1);
    // What the script printed before it failed is still shown.
    EXPECT_TRUE(fails.out.ends_with("[info] Python comparison benchmark\nbad\n")) << fails.out;
    EXPECT_EQ(fails.err, "[error] Python benchmark failed with exit code 3\n");
    // A failing script ends the command before the reports, unlike a missed minimum, which leaves
    // them in place.
    EXPECT_FALSE(fs::exists(s.root() / "f.json"));

    // No Python anywhere: ZEVO_PYTHON names none and PATH holds none.
    std::vector<std::string> none = fake;
    none.push_back("ZEVO_PYTHON=/no/such/python");
    // The PATH entry is a folder that this test never makes, so a search for python3 finds nothing
    // either.
    none.push_back("PATH=" + (s.root() / "empty").string());
    const CommandResult missing = run_pkg_command(s.root(), {"bench", "pkg", "--python", "bench/avg.py"}, none);
    EXPECT_EQ(missing.status, 1);
    // The output ends with the engine's runs and has no Python info line. The interpreter is
    // therefore looked for only after both runs, whereas a missing script is reported before them.
    EXPECT_TRUE(missing.out.ends_with(head)) << missing.out;
    EXPECT_EQ(missing.err, "[error] Python executable not found; set ZEVO_PYTHON\n");
}

// The real engine: both runs, both files, the script's arguments after
// "--" and nothing a shell would make of them.
TEST(PkgBenchCommand, RealEngineBothRunsAndReports) {
    Scratch s;
    s.write("pkg/zevo.pkg.json", "{\n  \"name\": \"real-app\",\n  \"version\": \"1.0.0\",\n  \"main\": \"main.zevo\"\n}\n");
    // The script prints its arguments first, so they can be found in the output of each run, and
    // then does a short loop to have something to time.
    s.write("pkg/main.zevo", "print(argv())\ntotal is 0\nfor i in 1 to 2000 do\n  total is total + i\nend\nprint(total)\n");
    const std::vector<std::string> env = pkg_test::real_engine_env();
    // The "--" matters for the last word: without it, --json would be read as an option of bench
    // that lacks its path.
    const CommandResult r = run_pkg_command(
        s.root(), {"bench", "pkg", "--json", "out/b.json", "--summary", "out/b.md", "--", "a b", "$(touch PWNED)", "--json"}, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string args_line = "[\"a b\", \"$(touch PWNED)\", \"--json\"]\n";
    // The second search starts behind the first hit, so the line must occur twice, once for each
    // run.
    const std::size_t first = r.out.find(args_line);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(args_line, first + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[info] JIT benchmark\n"), std::string::npos) << r.out;
    // Only the text around the speedup is compared, because its value depends on the machine.
    EXPECT_NE(r.out.find("\n[OK] benchmarked package main: main.zevo\n[OK] JIT speedup: "), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("[OK] bench JSON: " + (s.root() / "out/b.json").string() + "\n[OK] bench summary: " +
                                (s.root() / "out/b.md").string() + "\n"))
        << r.out;
    // Both folders are checked, as a shell could have been started in the working directory or in
    // the package root.
    EXPECT_FALSE(fs::exists(s.root() / "PWNED"));
    EXPECT_FALSE(fs::exists(s.root() / "pkg/PWNED"));
    const std::string json = s.read("out/b.json");
    // The three blanks before the brace are one after the colon and two from the object itself, as
    // in metrics_json.
    EXPECT_TRUE(json.starts_with("{\n  \"schema\": \"zevo.package.bench.v1\",\n  \"package\": \"real-app\",\n"
                                 "  \"version\": \"1.0.0\",\n  \"main\": \"main.zevo\",\n  \"jit_enabled\": true,\n"
                                 "  \"interpreter\":   {\n    \"parse_ms\": "))
        << json;
    EXPECT_NE(json.find("  },\n  \"jit\":   {\n    \"parse_ms\": "), std::string::npos) << json;
    EXPECT_NE(json.find("  \"python\": null,\n  \"zevo_faster_by_python\": null\n}\n"), std::string::npos) << json;
    const std::string md = s.read("out/b.md");
    EXPECT_NE(md.find("| Package | real-app |\n"), std::string::npos) << md;
    EXPECT_NE(md.find("\n| Interpreter | "), std::string::npos) << md;
    EXPECT_NE(md.find("\n| JIT | "), std::string::npos) << md;

    // The engine's --jit may still interpret, so the gate is tried only
    // where it cannot depend on the speed: 0 passes, 1000 fails.
    const CommandResult low = run_pkg_command(s.root(), {"bench", "pkg", "--min-speedup", "0"}, env);
    EXPECT_EQ(low.status, 0) << low.err;
    // This run starts inside the package and names no path, so the default folder is tried with
    // the real engine too.
    const CommandResult high = run_pkg_command(s.root() / "pkg", {"bench", "--min-speedup=1000"}, env);
    EXPECT_EQ(high.status, 1);
    EXPECT_TRUE(high.err.starts_with("[error] JIT speedup ")) << high.err;
    // The end of the message rules out the other gate error, a speedup that could not be
    // calculated, which begins with the same words.
    EXPECT_TRUE(high.err.ends_with("x is below minimum 1000.000x\n")) << high.err;
}

}  // namespace
