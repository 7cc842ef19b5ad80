/*
 * Runs the audit on a folder and checks that the returned count, the recorded findings and the
 * printed lines agree, then lets a test compare just the kinds or the messages.
 */
#pragma once
// What the audit tests share: a run of the package audit with its printed
// lines captured, and findings as comparable text.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "trust/audit/audit.h"

namespace audit_test {

struct AuditRun {
    int count = 0;
    ZevoPkg::AuditFindings findings;
    std::string printed;
};

inline AuditRun audit(const std::filesystem::path& root) {
    AuditRun run;
    ::testing::internal::CaptureStdout();
    run.count = ZevoPkg::audit_package_findings(root, true, &run.findings);
    run.printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.count, static_cast<int>(run.findings.size()));
    std::string lines;
    for (const ZevoPkg::AuditFinding& f : run.findings) lines += f.message + "\n";
    // The printed text must be the recorded messages in list order, one to a line, so a line
    // printed without a finding, or the reverse, fails in whichever test made the call.
    EXPECT_EQ(run.printed, lines);
    return run;
}

inline std::vector<std::string> kinds(const ZevoPkg::AuditFindings& findings) {
    std::vector<std::string> out;
    for (const ZevoPkg::AuditFinding& f : findings) out.push_back(f.kind);
    return out;
}

inline std::vector<std::string> messages(const ZevoPkg::AuditFindings& findings) {
    std::vector<std::string> out;
    for (const ZevoPkg::AuditFinding& f : findings) out.push_back(f.message);
    return out;
}

}  // namespace audit_test
