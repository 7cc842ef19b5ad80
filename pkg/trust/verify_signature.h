#pragma once
// Verifying a package folder against its signature file, and the report
// both verify modes write.

#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct VerifyPackageReport {
    std::string name;
    std::string version;
    std::string source;
    std::string expected_hash;
    std::string actual_hash;
    std::string status;
};

// 0 when the folder's signature checks out, else 1.
int run_verify_signature_command(const std::filesystem::path& folder, const std::filesystem::path& report);

// The zevo.package.verify.v1 report; false when it could not be written.
bool write_verify_json_report(const std::filesystem::path& report, const std::string& mode, const std::string& target,
                              bool passed, const std::vector<VerifyPackageReport>& rows,
                              const std::vector<std::string>& errors);

}  // namespace ZevoPkg
