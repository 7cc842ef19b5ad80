// The advisory check every install from the registry passes once the
// package is in the store.
#include <iostream>
#include <string>

#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/text.h"
#include "registry/advisories.h"

namespace ZevoPkg {

bool check_install_advisories(const std::string& name, const std::string& version) {
    const std::vector<RegistryAdvisory> active = registry_active_advisories_for_package(name, version);
    bool critical = false;
    // Every warning comes before the decision, so a refused install still
    // shows them all.
    for (const RegistryAdvisory& a : active) {
        const std::string severity = lowercase_copy(a.severity);
        std::cout << "[warning] registry advisory " << severity << " " << a.name
                  << (a.version.empty() ? "" : "@" + a.version) << (a.title.empty() ? "" : ": " + a.title) << "\n";
        critical = critical || severity == "critical";
    }
    if (!critical) return false;
    const std::string allow = lowercase_copy(getenv_utf8("ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL"));
    if (!allow.empty() && allow != "0" && allow != "false" && allow != "no" && allow != "off") return false;
    err("install blocked by active critical registry advisory for " + name + "@" + version +
        "; set ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL=1 to override");
    return true;
}

}  // namespace ZevoPkg
