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

// ZEVO_REQUIRE_PUBLIC_SIGNATURE: set, not empty and not (in any case) 0,
// false, no or off.
bool require_public_signature();

// The folder's zevo.pkg.sig checked against its manifest, its hash now and
// its signature; public keys may also come from the registry's key folder
// or key URL (either may be empty). `message` is always set.
bool package_signature_status(const std::filesystem::path& folder, std::string& message,
                              const std::filesystem::path& registry_key_dir, const std::string& registry_key_url);

// The same check as `verify <folder>`: its lines, and the report when a
// path is given. 0 when the signature checks out, else 1.
int run_verify_signature_command(const std::filesystem::path& folder, const std::filesystem::path& report);

// The zevo.package.verify.v1 report; false when it could not be written.
bool write_verify_json_report(const std::filesystem::path& report, const std::string& mode, const std::string& target,
                              bool passed, const std::vector<VerifyPackageReport>& rows,
                              const std::vector<std::string>& errors);

}  // namespace ZevoPkg
