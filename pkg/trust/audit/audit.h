#pragma once
// The package audit: risky calls in a package's sources, its tool policy
// zevo.tools.json and its plugin manifests and plugin policy, each problem
// one finding in a list the caller owns; and the audit command with its
// JSON report and SARIF log.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct AuditFinding {
    std::string kind;
    std::string message;  // always begins with "[audit] "
    std::filesystem::path file;
    std::int32_t line = 0;  // 0: the finding has no line
};

using AuditFindings = std::vector<AuditFinding>;

// Appends one finding; a null list is left alone. Neither prints nor counts.
void record_audit_finding(AuditFindings* findings, std::string_view kind, std::string_view message,
                          const std::filesystem::path& file, std::int32_t line);

// Lexically normal and in generic form, with '\' taken as a separator too;
// never looks at the disk.
std::string normalized_relative_manifest_path(const std::filesystem::path& path);
// True when an element of the path ('\' also separating) is "..".
bool path_contains_parent_ref(const std::filesystem::path& path);

// Text tests shared by the manifest audits.
bool manifest_version_is_one(std::string_view text);                // "version"\s*:\s*1 anywhere
bool manifest_has_field(std::string_view text, std::string_view key);  // "key"\s*: anywhere
bool http_header_name_manifest_safe(std::string_view name);          // [A-Za-z0-9_-]+

// Checks one zevo.tools.json rule by rule, its zevo.tools.sig included;
// each broken rule is one "tool_policy" finding, printed when asked.
// Returns the number of findings.
int audit_tool_manifest(const std::filesystem::path& path, bool print, AuditFindings* findings);

// The whole audit of a package folder, a single .zevo file or a single
// zevo.tools.json: plugin policy, sources, plugin manifests, tool policy.
// Returns the number of findings; `findings` may be null (only counted).
int audit_package_findings(const std::filesystem::path& root, bool print, AuditFindings* findings);

// The audit command's body: prints every finding and the dependency
// advisories, writes the reports asked for (an empty path writes none) and
// returns 0 only when nothing was found and every report was written.
int run_audit_command(const std::string& root, const std::filesystem::path& json_path,
                      const std::filesystem::path& sarif_path);

// How a finding's file is named in reports: relative to the root when it
// lies below it, else the path itself in generic form.
std::string audit_report_file_path(const std::filesystem::path& root, const std::filesystem::path& file);
// "zevo.audit." and the kind's letters and digits in lower case, other runs
// of bytes as one "-".
std::string audit_sarif_rule_id(std::string_view kind);

}  // namespace ZevoPkg
