// zevopkg bench: the package's main script timed by the engine's benchmark
// mode in the interpreter and with the native compiler, an optional Python
// comparison, the reports, and the speedup gate.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/engine_path.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/whole_files.h"
#include "tools/bench_python.h"
#include "tools/bench_reports.h"
#include "tools/engine_runs.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  zevopkg bench [package-path] [--json bench.json] [--summary bench.md] [--no-jit]\n"
    "                 [--min-speedup ratio] [--python script.py] [--] [args...]\n";

// has_min keeps "no minimum" apart from a minimum of 0: with --min-speedup 0 the run still fails
// if no speedup can be calculated.
struct BenchOptions {
    fs::path package_path;  // empty: the current folder
    bool jit = true;
    fs::path json, summary, python;  // empty: none
    bool has_min = false;
    double min_speedup = 0;
    std::vector<std::string> script_args;
};

// -1 to go on; else the exit status, the usage text or the error printed.
int read_options(const Args& args, BenchOptions& o) {
    bool has_path = false;
    bool rest_are_args = false;
    // Takes the index by reference because the value is the next argument: moving i forward here
    // keeps the main loop from reading the path again as an option.
    const auto spaced_path = [&](std::size_t& i, fs::path& into) {
        if (i + 1 >= args.size()) {
            err(args[i] + " requires a path");
            return false;
        }
        into = fs::path(args[++i]);
        return true;
    };
    // Checks just that the text is a number. The sign is judged in cmd_bench, after the whole
    // command line has been read.
    const auto minimum = [&](const std::string& text) {
        if (!parse_double_arg(text, o.min_speedup)) {
            err("--min-speedup requires a valid number");
            return false;
        }
        o.has_min = true;
        return true;
    };
    struct JoinedPath {
        const char* prefix;
        // A pointer to member lets the table name the field to fill, so a new "--name=" form needs
        // one more row and no new branch.
        fs::path BenchOptions::*into;
    };
    // Each prefix ends in "=", so none can match the start of another. The two report spellings
    // share one field, and when both are given the later one wins.
    static constexpr JoinedPath kJoined[] = {{"--json=", &BenchOptions::json},
                                             {"--summary=", &BenchOptions::summary},
                                             {"--markdown=", &BenchOptions::summary},
                                             {"--python=", &BenchOptions::python}};
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" even words such as --help or --json belong to the script, so this test has to
        // come before the option tests.
        if (rest_are_args) {
            o.script_args.push_back(arg);
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--") {
            rest_are_args = true;
        } else if (arg == "--no-jit") {
            o.jit = false;
        } else if (arg == "--json" || arg == "--report") {
            if (!spaced_path(i, o.json)) return 1;
        } else if (arg == "--summary" || arg == "--markdown") {
            if (!spaced_path(i, o.summary)) return 1;
        } else if (arg == "--python") {
            if (!spaced_path(i, o.python)) return 1;
        } else if (arg == "--min-speedup") {
            if (i + 1 >= args.size()) {
                err(arg + " requires a number");
                return 1;
            }
            if (!minimum(args[++i])) return 1;
        } else if (arg.rfind("--min-speedup=", 0) == 0) {
            // The prefix "--min-speedup=" is 14 characters long, so "--min-speedup=1.5" leaves
            // "1.5".
            if (!minimum(arg.substr(14))) return 1;
        } else {
            bool joined = false;
            for (const JoinedPath& form : kJoined) {
                const std::string prefix = form.prefix;
                if (arg.rfind(prefix, 0) != 0) continue;
                // A joined form with nothing after "=" is refused, because an empty path would
                // otherwise mean that the option was not given. The message drops the "=", so
                // "--json=" is reported as "bench --json".
                if (arg.size() == prefix.size()) {
                    err("bench " + prefix.substr(0, prefix.size() - 1) + " requires a path");
                    return 1;
                }
                o.*form.into = fs::path(arg.substr(prefix.size()));
                joined = true;
                break;
            }
            if (joined) continue;
            // The first word without a dash is the package path; later words and unknown options
            // go to the script. "bench pkg --size 10" therefore passes on --size and 10, while in
            // "bench --size 10" the 10 becomes the package path. Writing "bench -- --size 10"
            // sends both to the script.
            if (!has_path && (arg.empty() || arg[0] != '-')) {
                o.package_path = fs::path(arg);
                has_path = true;
            } else {
                o.script_args.push_back(arg);
            }
        }
    }
    return -1;
}

// Absolute against the current folder and lexically normal; false after
// printing `what` and the system's reason.
bool resolve(const fs::path& path, const std::string& what, fs::path& out) {
    std::error_code ec;
    out = fs::absolute(path, ec).lexically_normal();
    if (ec) err("failed to resolve " + what + ": " + ec.message());
    return !ec;
}

// One engine run: its output echoed, its status and its block checked.
bool bench_run(const std::vector<std::string>& argv, const fs::path& root, const std::string& mode,
               BenchMetrics& metrics) {
    const EngineRun run = run_engine(argv, path_to_utf8(root));
    // Echoed before the status is looked at, so the output of a failing run is still shown.
    if (!run.output.empty()) std::cout << run.output;
    if (run.status != 0) {
        err("package " + mode + " benchmark failed with exit code " + std::to_string(run.status));
        return false;
    }
    metrics = parse_bench_metrics(run.output);
    // A zero exit status is not enough: the totals are divided and compared later, so a run
    // without a complete metrics block counts as failed.
    if (!metrics.complete) {
        err("failed to parse " + mode + " benchmark output");
        return false;
    }
    return true;
}

}  // namespace

// Checks the package, the script paths and the report paths before the first engine run, so a
// wrong path costs no benchmarking time. Then it runs the interpreter, the JIT and Python in that
// order, writes the reports and applies the minimum last. The exit status is 0 or 1; an engine's
// or Python's own code appears in the error text.
int cmd_bench(const Args& args) {
    BenchOptions o;
    const int early = read_options(args, o);
    if (early >= 0) return early;
    if (o.has_min && o.min_speedup < 0) {
        err("--min-speedup must be non-negative");
        return 1;
    }

    fs::path start = o.package_path.empty() ? fs::current_path() : o.package_path;
    // A file inside the package stands for its folder, so pkg/zevo.pkg.json benches pkg.
    if (fs::is_regular_file(start)) start = start.parent_path();
    fs::path root;
    if (!resolve(start, "package path", root)) return 1;
    const fs::path manifest_path = root / kManifest;
    const std::string manifest = read_all(manifest_path);
    // An empty manifest gets the same message as a missing one, since neither yields any text.
    // Name and version may be absent from it, but main may not.
    if (manifest.empty()) {
        err("zevo.pkg.json not found for bench: " + path_to_generic_utf8(manifest_path));
        return 1;
    }
    BenchOutcome outcome;
    outcome.name = manifest_field(manifest, "name", "");
    outcome.version = manifest_field(manifest, "version", "");
    const std::string main_field = manifest_field(manifest, "main", "");
    if (main_field.empty()) {
        err("package manifest has no main field");
        return 1;
    }
    const fs::path main_path = (root / main_field).lexically_normal();
    if (!fs::is_regular_file(main_path)) {
        err("package main file missing: " + path_to_generic_utf8(main_path));
        return 1;
    }
    fs::path python_path;
    if (!o.python.empty()) {
        // A relative Python script is looked up from the package root, whereas the package path
        // and the two report paths are resolved against the current folder.
        python_path = (o.python.is_absolute() ? o.python : root / o.python).lexically_normal();
        if (!fs::is_regular_file(python_path)) {
            err("Python benchmark file missing: " + path_to_generic_utf8(python_path));
            return 1;
        }
    }
    // The engine starts in the package root, so a path found from here is
    // made absolute; a bare name stays bare and is looked up along PATH.
    std::string engine = test_engine_path();
    if (engine.find('/') != std::string::npos) {
        fs::path full;
        if (!resolve(engine, "Zevo engine path", full)) return 1;
        engine = path_to_utf8(full);
    }
    fs::path json, summary;
    if (!o.json.empty()) {
        if (!resolve(o.json, "bench JSON path", json)) return 1;
        // The path is absolute by now, so its parent is not empty. A folder that cannot be made
        // throws here, before any benchmark has run.
        fs::create_directories(json.parent_path());
    }
    if (!o.summary.empty()) {
        if (!resolve(o.summary, "bench summary path", summary)) return 1;
        fs::create_directories(summary.parent_path());
    }
    // The engine runs with the package root as its working folder, so it is given the script
    // relative to that root.
    const fs::path main_rel = relative_name(main_path, root);
    outcome.main = path_to_generic_utf8(main_rel);
    outcome.jit_enabled = o.jit;

    // Builds both command lines from one place so that they differ in --jit alone, which is what
    // makes the two totals comparable. With script arguments the JIT run is: engine --jit --bench
    // main -- args. Without them the "--" is left out.
    const auto engine_argv = [&](bool jit) {
        std::vector<std::string> argv = {engine};
        if (jit) argv.push_back("--jit");
        argv.push_back("--bench");
        argv.push_back(argument_path(main_rel));
        if (!o.script_args.empty()) {
            argv.push_back("--");
            argv.insert(argv.end(), o.script_args.begin(), o.script_args.end());
        }
        return argv;
    };
    info("interpreter benchmark");
    if (!bench_run(engine_argv(false), root, "interpreter", outcome.interpreter)) return 1;
    if (o.jit) {
        info("JIT benchmark");
        if (!bench_run(engine_argv(true), root, "JIT", outcome.jit)) return 1;
        // A zero JIT total cannot be divided by, so has_speedup stays false; the speedup line is
        // then not printed and a requested minimum fails.
        outcome.has_speedup = outcome.jit.total_ms > 0;
        // Above 1 means the JIT was faster: 1200 ms interpreted against 300 ms compiled gives 4.
        if (outcome.has_speedup) outcome.speedup = outcome.interpreter.total_ms / outcome.jit.total_ms;
    }

    if (!python_path.empty()) {
        const std::vector<std::string> python = find_python();
        // Once a comparison was asked for, a missing Python or a failing script ends the command
        // before the reports are written, even though the engine runs succeeded.
        if (python.empty()) {
            err("Python executable not found; set ZEVO_PYTHON");
            return 1;
        }
        const fs::path script_rel = relative_name(python_path, root);
        info("Python comparison benchmark");
        const PythonRun run = run_python_script(python, argument_path(script_rel), path_to_utf8(root));
        if (!run.output.empty()) std::cout << run.output;
        if (run.status != 0) {
            err("Python benchmark failed with exit code " + std::to_string(run.status));
            return 1;
        }
        outcome.python_ran = true;
        outcome.python_script = path_to_generic_utf8(script_rel);
        // An average printed by the script is preferred. Without one the time of the whole run is
        // used, which includes Python's own startup, and python_source records which of the two
        // the report holds.
        if (python_average_ms(run.output, outcome.python_ms)) {
            outcome.python_source = "avg_output";
        } else {
            outcome.python_ms = run.wall_ms;
            outcome.python_source = "wall_clock";
        }
        // Python is set against the JIT total, or the interpreter total under --no-jit. With 900
        // ms for Python and 300 ms for the reference the ratio is 3, so a value above 1 means
        // Python took longer. Either time being zero leaves the ratio out.
        const double reference = o.jit ? outcome.jit.total_ms : outcome.interpreter.total_ms;
        outcome.has_ratio = reference > 0 && outcome.python_ms > 0;
        if (outcome.has_ratio) outcome.ratio = outcome.python_ms / reference;
    }

    if (!json.empty() && !write_all(json, bench_report_json(outcome))) {
        err("failed to write bench JSON: " + path_to_generic_utf8(json));
        return 1;
    }
    if (!summary.empty() && !write_all(summary, bench_summary_markdown(outcome))) {
        err("failed to write bench summary: " + path_to_generic_utf8(summary));
        return 1;
    }

    ok("benchmarked package main: " + outcome.main);
    if (outcome.has_speedup) ok("JIT speedup: " + bench_json_number(outcome.speedup) + "x");
    if (outcome.has_ratio) ok("Zevo faster than Python: " + bench_json_number(outcome.ratio) + "x");
    if (!json.empty()) ok("bench JSON: " + path_to_generic_utf8(json));
    if (!summary.empty()) ok("bench summary: " + path_to_generic_utf8(summary));

    // The reports are whole on disk before a missed minimum fails the run.
    if (o.jit && o.has_min) {
        // With --no-jit there is no second run to compare, so this whole block is skipped and the
        // minimum has no effect.
        if (!outcome.has_speedup) {
            err("JIT speedup could not be calculated");
            return 1;
        }
        // Reaching the minimum exactly passes: with a minimum of 2, a speedup of 2 is accepted and
        // 1.9 fails.
        if (outcome.speedup < o.min_speedup) {
            err("JIT speedup " + bench_json_number(outcome.speedup) + "x is below minimum " +
                bench_json_number(o.min_speedup) + "x");
            return 1;
        }
    }
    return 0;
}

}  // namespace ZevoPkg
