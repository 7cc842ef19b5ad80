#pragma once
// Security advisories of registry packages, and the gate every registry
// install passes.

#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct RegistryAdvisory {
    std::string id, name, version, severity, status, title, description, url, created_by, created_at, updated_at;
};

// Flat objects holding an "id" string, sorted by status, severity (critical
// first), name, version and id.
std::vector<RegistryAdvisory> parse_registry_advisories(std::string_view text);

// Empty filters filter nothing; an advisory without a version matches every
// version. Severity and status filters are given lower-cased.
bool advisory_matches_filter(const RegistryAdvisory& advisory, std::string_view name, std::string_view version,
                             std::string_view severity, std::string_view status);

// The active advisories of one package version, from the HTTP registry or
// the local folder's advisories.json; empty on any failure.
std::vector<RegistryAdvisory> registry_active_advisories_for_package(const std::string& name,
                                                                     const std::string& version);

// Prints a warning per active advisory; true (after an error line) when a
// critical one blocks the install, unless
// ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL allows it.
bool check_install_advisories(const std::string& name, const std::string& version);

}  // namespace ZevoPkg
