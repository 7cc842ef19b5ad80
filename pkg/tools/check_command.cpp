// zevopkg check: every source through the engine's type checker.
#include <iostream>

#include "core/command_table.h"
#include "core/console_lines.h"
#include "core/json_text.h"
#include "tools/source_options.h"
#include "tools/source_runs.h"
#include "tools/source_tools.h"

namespace ZevoPkg {

// Runs the engine once per source, then writes the report, then settles the status. The result is
// 1 when the package does not open, the report cannot be written or a source fails, and 0
// otherwise.
int run_check_command(const std::string& path_text, const std::filesystem::path& report_path, bool strict) {
    SourcePackage package;
    if (!open_source_package(path_text, "check", package)) return 1;
    const std::vector<std::string> options = {strict ? "--strict" : "--legacy-types", "--check"};
    std::vector<PackageCheckResult> results;
    results.reserve(package.files.size());
    int passed = 0, failed = 0;
    // A failing source does not end the loop, so the report and the two counts cover the whole
    // package: passed + failed equals the number of files.
    for (const std::filesystem::path& file : package.files) {
        PackageCheckResult result = run_engine_on_source(package, options, file);
        if (result.exit_code != 0) {
            result.status = "fail";
            print_failed_source(result);
            ++failed;
        } else {
            result.status = "pass";
            print_source_line("[PASS] ", result);
            ++passed;
        }
        // The move comes last because the printing above still reads the result.
        results.push_back(std::move(result));
    }
    const std::string head =
        report_member("version", "1") + report_member("root", json_quote(package.root)) +
        report_member("engine", json_quote(package.engine)) + report_member("strict", strict ? "true" : "false") +
        report_member("passed", std::to_string(passed)) + report_member("failed", std::to_string(failed));
    // Written before the failures are judged, so a failed check leaves its report too. A report
    // that cannot be written gives 1 even when each source passed.
    if (!write_source_report(report_path, "check", head, results)) return 1;
    std::cout << "Zevo check: " << passed << " passed, " << failed << " failed\n";
    if (failed > 0) {
        err("check failed");
        return 1;
    }
    return 0;
}

int cmd_check_path(const std::string& path_text) { return run_check_command(path_text, {}, true); }

int cmd_check(int argc, char** argv) {
    static constexpr SourceToolCommand kCheck = {
        "Usage: zevopkg check [path] [--json report.json] [--strict|--legacy-types]",
        "check --json requires an output path", "check accepts at most one path"};
    bool strict = true;
    SourceToolOptions options;
    // A negative value means the options were read and the check should run; otherwise the value
    // is already the exit status. With neither type flag, strict stays true.
    const int early = read_source_tool_options(command_line_args(argc, argv), kCheck,
                                               {{"--strict", true}, {"--legacy-types", false}}, strict, options);
    return early >= 0 ? early : run_check_command(options.path, options.report, strict);
}

}  // namespace ZevoPkg
