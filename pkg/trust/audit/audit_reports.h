#pragma once
// The texts of the audit's JSON report and SARIF log.

#include <filesystem>
#include <string>

#include "trust/audit/audit.h"

namespace ZevoPkg {

// `finding_count` also counts what the list may lack; "passed" is its being 0.
std::string audit_json_report(const std::filesystem::path& root, const AuditFindings& findings, int finding_count);
// One run; one rule per kind among the findings, ordered by kind.
std::string audit_sarif_log(const std::filesystem::path& root, const AuditFindings& findings);

}  // namespace ZevoPkg
