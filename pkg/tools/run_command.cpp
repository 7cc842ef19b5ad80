// zevopkg run: the package's main script once, with its arguments, and an
// optional run report.
#include <chrono>
#include <iostream>

#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "tools/main_script.h"

namespace ZevoPkg {

namespace {

// The same record goes to read_main_script_options and find_main_script, so both steps work for
// one command word and one usage text.
constexpr MainScriptCommand kRun = {
    "run", "Usage:\n  zevopkg run [package-path] [--json run.json] [--no-jit] [--] [args...]\n", nullptr};

// Builds the report by hand, member by member. Every text value goes through json_quote, while
// numbers and booleans are written bare. "output" is the last member and so has no comma after it;
// a member added below it has to move that comma.
std::string run_report(const MainScript& main, const MainScriptOptions& options, int status, std::int64_t duration_ms,
                       const std::string& output) {
    std::string name = manifest_field(main.manifest, "name", "");
    // A manifest with no name, or an empty one, falls back to the root folder's name: a root of
    // /work/demo is reported as "demo", once normalize_name has passed over it.
    if (name.empty()) name = main.root.filename().string();
    std::string args = "[";
    // The separator goes before each element but the first, so no arguments give [] and two give
    // ["a", "b"].
    for (std::size_t i = 0; i < options.script_args.size(); ++i)
        args += (i ? ", " : "") + json_quote(options.script_args[i]);
    args += "]";
    std::string text = "{\n";
    text += "  \"schema\": \"zevo.package.run.v1\",\n";
    text += "  \"root\": " + json_quote(path_to_generic_utf8(main.root)) + ",\n";
    text += "  \"package\": " + json_quote(normalize_name(name)) + ",\n";
    text += "  \"version\": " + json_quote(manifest_field(main.manifest, "version", "")) + ",\n";
    text += "  \"main\": " + json_quote(path_to_generic_utf8(main.script)) + ",\n";
    text += "  \"engine\": " + json_quote(path_to_generic_utf8(main.engine)) + ",\n";
    text += std::string("  \"jit\": ") + (options.jit ? "true" : "false") + ",\n";
    text += std::string("  \"passed\": ") + (status == 0 ? "true" : "false") + ",\n";
    text += "  \"exitCode\": " + std::to_string(status) + ",\n";
    text += "  \"durationMs\": " + std::to_string(duration_ms) + ",\n";
    text += "  \"args\": " + args + ",\n";
    text += "  \"output\": " + json_quote(output) + "\n";
    text += "}\n";
    return text;
}

}  // namespace

int cmd_run(const Args& args) {
    MainScriptOptions options;
    // A result of zero or more is the final exit status and ends the command here; a negative one
    // means the options are filled and the run goes on.
    const int early = read_main_script_options(args, kRun, options);
    if (early >= 0) return early;
    MainScript main;
    if (!find_main_script(kRun, options, main)) return 1;

    std::string output;
    // The steady clock is not moved by changes to the system time, so the difference cannot come
    // out negative. The cast below drops the fraction of a millisecond.
    const auto start = std::chrono::steady_clock::now();
    const int status = run_main_script(main, main_script_argv(main, options, {}), output);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::int64_t duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // The captured text is shown only once the script has ended, and before the report is tried,
    // so a failed write does not hide it.
    std::cout << output;

    // Comes before the status check so that a failing script leaves a report too. A report that
    // cannot be written makes the command fail even when the script passed.
    if (!main.json.empty()) {
        const std::string shown = path_to_generic_utf8(main.json);
        if (!write_all(main.json, run_report(main, options, status, duration_ms, output))) {
            err("failed to write run JSON report: " + shown);
            return 1;
        }
        ok("run report written: " + shown);
    }
    // Any failure becomes exit status 1. A script ending with 3 is named as 3 in this message and
    // in the report's exitCode, but the command still returns 1.
    if (status != 0) {
        err("package run failed with exit code " + std::to_string(status));
        return 1;
    }
    return 0;
}

}  // namespace ZevoPkg
