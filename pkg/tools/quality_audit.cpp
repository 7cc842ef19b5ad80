// The quality item of the security audit, which runs silently.
#include <string>

#include "tools/quality_checks.h"
#include "trust/audit/audit.h"

namespace ZevoPkg {

void grade_security_audit(QualityReport& report, const std::filesystem::path& root) {
    const int findings = audit_package_findings(root, false, nullptr);
    if (findings == 0)
        quality_item(report, "pass", 20, 20, "security audit passed");
    else
        quality_item(report, "fail", 0, 20, "security audit findings: " + std::to_string(findings));
}

}  // namespace ZevoPkg
