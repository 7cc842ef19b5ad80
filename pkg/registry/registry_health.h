#pragma once
// Registry health: one row per probe of an HTTP registry's endpoints or a
// local folder's metadata files, and the record counts read from them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct RegistryHealthCheck {
    std::string name;
    std::string status;  // "ok", "warn", "error" or "unknown"
    std::string message;
};

void registry_health_check(std::vector<RegistryHealthCheck>& checks, const std::string& name,
                           const std::string& status, const std::string& message);

// The texts one run fetched, each empty when its source is missing or
// answered nothing.
struct RegistryHealthTexts {
    std::string index, stats, analytics, owners, yanks, reports, advisories;
};

struct RegistryHealthCounts {
    std::size_t packages = 0, owners = 0, yanked = 0;
    std::size_t reports = 0, open_reports = 0;
    std::size_t advisories = 0, active_advisories = 0, critical_advisories = 0;
};

// The counts of the texts. Yanked versions come from the yanks text, or
// from the index's yanked flags when that holds none.
RegistryHealthCounts count_registry_health(const RegistryHealthTexts& texts);

// Regular files (links followed, never into folders) directly inside
// `keys` whose extension is exactly ".pem". A missing folder counts 0; a
// listing error ends the count.
std::size_t count_registry_pem_keys(const std::filesystem::path& keys);

}  // namespace ZevoPkg
