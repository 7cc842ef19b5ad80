// zevopkg format (also fmt): every source through the engine's formatter,
// rewriting it or, with --check, only verifying its layout.
#include <iostream>

#include "core/command_table.h"
#include "core/console_lines.h"
#include "core/json_text.h"
#include "tools/source_options.h"
#include "tools/source_runs.h"
#include "tools/source_tools.h"

namespace ZevoPkg {

namespace {

// A write run exits 0 whether or not it changed the file; only its summary
// tells a file it left alone.
bool left_unchanged(const std::string& output) {
    // Either summary means the engine left the file alone. The count looked for is 1 because
    // run_engine_on_source is given one file per run.
    return output.find("1 unchanged") != std::string::npos ||
           output.find("format check: 1 passed") != std::string::npos;
}

}  // namespace

// Returns an exit code: 1 when the package cannot be opened, a file fails or the report cannot be
// written, else 0. A failing file does not stop the loop, so the rest are still handled and
// reported.
int run_format_command(const std::string& path_text, const std::filesystem::path& report_path, bool check) {
    SourcePackage package;
    if (!open_source_package(path_text, "format", package)) return 1;
    const std::vector<std::string> options = {check ? "--format-check" : "--format"};
    std::vector<PackageFormatResult> results;
    results.reserve(package.files.size());
    int formatted = 0, unchanged = 0, failed = 0;
    for (const std::filesystem::path& file : package.files) {
        PackageFormatResult result = run_engine_on_source(package, options, file);
        // The exit code is judged before the text, so a failed run is not counted as unchanged
        // because of words in its output.
        if (result.exit_code != 0) {
            result.status = "fail";
            print_failed_source(result);
            ++failed;
        } else if (check || left_unchanged(result.output)) {
            result.status = "unchanged";
            print_source_line("[OK] ", result);
            ++unchanged;
        } else {
            result.status = "formatted";
            print_source_line("[FORMAT] ", result);
            ++formatted;
        }
        results.push_back(std::move(result));
    }
    const std::string head =
        report_member("version", "1") + report_member("root", json_quote(package.root)) +
        report_member("engine", json_quote(package.engine)) + report_member("check", check ? "true" : "false") +
        report_member("passed", failed == 0 ? "true" : "false") +
        report_member("formatted", std::to_string(formatted)) + report_member("unchanged", std::to_string(unchanged)) +
        report_member("failed", std::to_string(failed));
    // Comes before the summary and the verdict, so a run with failing files still gets its report.
    // A failed write returns 1 with no summary line, even when every file passed.
    if (!write_source_report(report_path, "format", head, results)) return 1;
    if (check) {
        std::cout << "Zevo format check: " << unchanged << " passed, " << failed << " failed\n";
    } else {
        std::cout << "Zevo format: " << formatted << " formatted, " << unchanged << " unchanged, " << failed
                  << " failed\n";
    }
    if (failed > 0) {
        err(check ? "format check failed" : "format failed");
        return 1;
    }
    return 0;
}

// The check-only pass for callers that have a path but no command line; the empty path stands for
// no report.
int cmd_format_check_path(const std::string& path_text) { return run_format_command(path_text, {}, true); }

int cmd_format(int argc, char** argv) {
    static constexpr SourceToolCommand kFormat = {"Usage: zevopkg format [path] [--check] [--json report.json]",
                                                  "format --json requires an output path",
                                                  "format accepts at most one path"};
    bool check = false;
    SourceToolOptions options;
    // Each pair is an option and the value it gives `check`, so --write asks for the default. As
    // in cmd_doctor, a result of 0 or more is an exit code and ends the command before any file is
    // touched.
    const int early =
        read_source_tool_options(command_line_args(argc, argv), kFormat,
                                 {{"--check", true}, {"--format-check", true}, {"--write", false}}, check, options);
    return early >= 0 ? early : run_format_command(options.path, options.report, check);
}

}  // namespace ZevoPkg
