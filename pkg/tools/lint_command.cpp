// zevopkg lint: the command line, the verdict and the report.
#include <filesystem>
#include <iostream>
#include <string>

#include "core/command_table.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "tools/lint.h"
#include "trust/audit/audit.h"
#include "tools/source_options.h"
#include "tools/source_runs.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

// Lint and audit name a finding's file by one rule.
std::string lint_report_file_path(const fs::path& root, const fs::path& file) {
    return audit_report_file_path(root, file);
}

namespace {

std::string finding_json(const fs::path& root, const LintFinding& f) {
    return "{\"severity\":" + json_quote(f.severity) + ",\"kind\":" + json_quote(f.kind) +
           ",\"message\":" + json_quote(f.message) + ",\"file\":" + json_quote(lint_report_file_path(root, f.file)) +
           ",\"line\":" + std::to_string(f.line) + "}";
}

}  // namespace

// The passed member depends on errors alone: 0 errors and 3 warnings give true, even when
// fail_on_warning makes the command return 1. The root serves twice, as quoted text and as the
// base for the findings' file names.
std::string lint_report_json(const std::string& root, const LintReport& report) {
    std::string text = "{\n";
    text += report_member("version", "1");
    text += report_member("root", json_quote(root));
    text += report_member("passed", report.error_count == 0 ? "true" : "false");
    text += report_member("files_checked", std::to_string(report.files_checked));
    text += report_member("warning_count", std::to_string(report.warning_count));
    text += report_member("error_count", std::to_string(report.error_count));
    text += "  \"findings\": [\n";
    const fs::path root_path(root);
    // JSON allows no comma after the last finding. With no findings the loop adds nothing and the
    // array is still valid.
    for (std::size_t i = 0; i < report.findings.size(); ++i)
        text += "    " + finding_json(root_path, report.findings[i]) + (i + 1 < report.findings.size() ? ",\n" : "\n");
    text += "  ]\n}\n";
    return text;
}

int run_lint_command(const std::string& path_text, const fs::path& report_path, bool fail_on_warning) {
    const fs::path target = path_text.empty() ? fs::current_path() : fs::path(path_text);
    const std::string root = path_to_generic_utf8(target);
    // Tested before the scan so that a wrong path gets a plain message and status 1; file-system
    // errors during the scan are thrown.
    if (!fs::exists(target)) {
        err("lint path not found: " + root);
        return 1;
    }
    const LintReport report = lint_package_sources(target);
    // A target without sources counts as a failure, so pointing at the wrong folder cannot look
    // like a pass. No report is written then.
    if (report.files_checked == 0) {
        err("no Zevo files found under " + root);
        return 1;
    }
    // Written before the verdict, so a lint that fails on its findings still leaves a report. A
    // failed write returns at once, without the summary line.
    if (!report_path.empty()) {
        if (!write_all(report_path, lint_report_json(root, report))) {
            err("failed to write lint JSON report: " + path_to_generic_utf8(report_path));
            return 1;
        }
        ok("lint report written: " + path_to_generic_utf8(report_path));
    }
    std::cout << "Zevo lint: " << report.files_checked << " checked, " << report.error_count << " error(s), "
              << report.warning_count << " warning(s)\n";
    // Errors are tested before warnings, so 2 errors and 5 warnings with fail_on_warning print
    // only the error verdict.
    if (report.error_count > 0) {
        err("lint found " + std::to_string(report.error_count) + " error(s)");
        return 1;
    }
    if (fail_on_warning && report.warning_count > 0) {
        err("lint found " + std::to_string(report.warning_count) + " warning(s)");
        return 1;
    }
    ok("lint passed");
    return 0;
}

// GateRun::source_checks calls this form, so a package with warnings but no errors passes the lint
// stage.
int cmd_lint_path(const std::string& path_text) { return run_lint_command(path_text, {}, false); }

int cmd_lint(int argc, char** argv) {
    static constexpr SourceToolCommand kLint = {"Usage: zevopkg lint [path] [--json report.json] [--fail-on-warning]",
                                                "lint --json requires an output path", "lint accepts at most one path"};
    bool fail_on_warning = false;
    SourceToolOptions options;
    // A result of 0 or more is returned as the exit status without linting; a negative one lets
    // the lint run with the options read. Both spellings of the flag are accepted.
    const int early = read_source_tool_options(command_line_args(argc, argv), kLint,
                                               {{"--fail-on-warning", true}, {"--fail-on-warnings", true}},
                                               fail_on_warning, options);
    return early >= 0 ? early : run_lint_command(options.path, options.report, fail_on_warning);
}

}  // namespace ZevoPkg
