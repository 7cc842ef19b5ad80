#pragma once
// zevopkg lint: a line-by-line scan of a package's sources with fixed
// patterns, no engine involved. Two errors (an "end" with no open block,
// blocks left open) and four warnings (risky calls, sensitive headers
// reaching a log call, weak tool policies, command-style calls). Findings
// are printed as they are found. The workers keep no state and never exit,
// so the gate pipelines call them in process. (cmd_lint, the command-line
// entry, is in core/commands.h.)

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct LintFinding {
    std::string severity;  // "error" or "warning"
    std::string kind;
    std::filesystem::path file;  // as the file list gives it
    std::int32_t line = 0;       // 1-based
    std::string message;         // names the file and line already
};

struct LintReport {
    std::int32_t files_checked = 0;
    std::int32_t warning_count = 0;
    std::int32_t error_count = 0;
    std::vector<LintFinding> findings;  // in the order found
};

// Scans a folder or one ".zevo" file, printing "[lint] <severity> <message>"
// for every finding as it is recorded. File-system errors are thrown.
LintReport lint_package_sources(const std::filesystem::path& target);

// 0 or 1. An empty path: the current folder; an empty report path: no
// report.
int run_lint_command(const std::string& path_text, const std::filesystem::path& report_path, bool fail_on_warning);
// No report, and warnings never fail.
int cmd_lint_path(const std::string& path_text);

// A finding's file as the report names it: relative to the root when that
// can be worked out without climbing out of it, else the file's own path;
// generic form either way. Empty for an empty file.
std::string lint_report_file_path(const std::filesystem::path& root, const std::filesystem::path& file);

// The report text: version, root, passed and the counts, then the findings
// one compact object a line.
std::string lint_report_json(const std::string& root, const LintReport& report);

}  // namespace ZevoPkg
