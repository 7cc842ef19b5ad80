/*
 * Turns the texts fetched from a registry into record counts, and counts the key files of a local
 * folder. It keeps no state between calls.
 */
#include "registry/registry_health.h"

#include <system_error>

#include "core/text.h"
#include "registry/advisories.h"
#include "registry/registry_index.h"
#include "registry/registry_owners.h"
#include "registry/registry_reports.h"
#include "registry/registry_yanks.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

void registry_health_check(std::vector<RegistryHealthCheck>& checks, const std::string& name,
                           const std::string& status, const std::string& message) {
    checks.push_back({name, status, message});
}

RegistryHealthCounts count_registry_health(const RegistryHealthTexts& texts) {
    RegistryHealthCounts c;
    const std::vector<RegistryPackage> packages = parse_registry_packages(texts.index);
    c.packages = packages.size();
    c.owners = parse_registry_owners(texts.owners).size();
    c.yanked = parse_registry_yanks(texts.yanks).size();
    // The flags are a fallback and not added to the yank records, so a version marked in both
    // places counts once.
    if (c.yanked == 0)
        for (const RegistryPackage& p : packages) c.yanked += p.yanked ? 1 : 0;
    for (const RegistryReport& r : parse_registry_reports(texts.reports)) {
        ++c.reports;
        const std::string status = lowercase_copy(r.status);
        // "Open", "open" and a missing status count as open; "closed" does not.
        if (status.empty() || status == "open") ++c.open_reports;
    }
    for (const RegistryAdvisory& a : parse_registry_advisories(texts.advisories)) {
        ++c.advisories;
        const std::string status = lowercase_copy(a.status);
        // Critical advisories are counted among the active ones: a critical one with status
        // "withdrawn" raises the total alone.
        if (!status.empty() && status != "active") continue;
        ++c.active_advisories;
        if (lowercase_copy(a.severity) == "critical") ++c.critical_advisories;
    }
    return c;
}

std::size_t count_registry_pem_keys(const fs::path& keys) {
    std::size_t count = 0;
    std::error_code ec;
    fs::directory_iterator it(keys, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec so that an entry whose type can't be read is passed over without
        // ending the loop.
        std::error_code type_ec;
        if (it->path().extension() == ".pem" && it->is_regular_file(type_ec)) ++count;
    }
    return count;
}

}  // namespace ZevoPkg
