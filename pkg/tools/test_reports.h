#pragma once
// The two reports of a package test run: the JSON report (read back by the
// documentation) and the JUnit XML that CI servers show.

#include <string>
#include <string_view>
#include <vector>

#include "tools/source_runs.h"

namespace ZevoPkg {

using PackageTestResult = PackageFileResult;  // status "pass" or "fail"

struct TestRunSummary {
    std::string engine;
    bool jit = true;
    int passed = 0;
    int failed = 0;
};

std::string test_report_json(const TestRunSummary& run, const std::vector<PackageTestResult>& results);
std::string test_report_junit(const TestRunSummary& run, const std::vector<PackageTestResult>& results);

// Text that XML 1.0 can hold: control bytes other than tab, line feed and
// carriage return, bytes that are not well-formed UTF-8, and the
// non-characters U+FFFE and U+FFFF each become U+FFFD.
std::string xml_safe_text(std::string_view text);

}  // namespace ZevoPkg
