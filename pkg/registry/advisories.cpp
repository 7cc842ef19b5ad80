#include "registry/advisories.h"

#include <algorithm>
#include <iostream>
#include <tuple>

#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

namespace {

int severity_rank(const std::string& severity) {
    const std::string s = lowercase_copy(severity);
    return s == "critical" ? 0 : s == "high" ? 1 : s == "moderate" ? 2 : s == "low" ? 3 : 4;
}

}  // namespace

std::vector<RegistryAdvisory> parse_registry_advisories(std::string_view text) {
    std::vector<RegistryAdvisory> list;
    for_each_flat_object(text, [&](std::string_view object) {
        bool has_id = false;
        RegistryAdvisory a;
        a.id = manifest_string_field(object, "id", "", &has_id);
        if (!has_id) return;
        a.name = manifest_string_field(object, "name", "");
        a.version = manifest_string_field(object, "version", "");
        a.severity = manifest_string_field(object, "severity", "");
        a.status = manifest_string_field(object, "status", "");
        a.title = manifest_string_field(object, "title", "");
        a.description = manifest_string_field(object, "description", "");
        a.url = manifest_string_field(object, "url", "");
        a.created_by = manifest_string_field(object, "createdBy", "");
        a.created_at = manifest_string_field(object, "createdAt", "");
        a.updated_at = manifest_string_field(object, "updatedAt", "");
        list.push_back(std::move(a));
    });
    std::stable_sort(list.begin(), list.end(), [](const RegistryAdvisory& x, const RegistryAdvisory& y) {
        return std::make_tuple(std::cref(x.status), severity_rank(x.severity), std::cref(x.name), std::cref(x.version),
                               std::cref(x.id)) < std::make_tuple(std::cref(y.status), severity_rank(y.severity),
                                                                   std::cref(y.name), std::cref(y.version),
                                                                   std::cref(y.id));
    });
    return list;
}

bool advisory_matches_filter(const RegistryAdvisory& advisory, std::string_view name, std::string_view version,
                             std::string_view severity, std::string_view status) {
    if (!name.empty() && normalize_name(name) != normalize_name(advisory.name)) return false;
    if (!version.empty() && !advisory.version.empty() && version != advisory.version) return false;
    if (!severity.empty() && lowercase_copy(advisory.severity) != severity) return false;
    if (!status.empty() && lowercase_copy(advisory.status) != status) return false;
    return true;
}

std::vector<RegistryAdvisory> registry_active_advisories_for_package(const std::string& name,
                                                                     const std::string& version) {
    const std::string url = registry_url();
    const std::string text = url.empty() ? read_all(registry_root() / "advisories.json")
                                         : http_get_text(url + "/api/advisories?name=" + query_escape(name) +
                                                         "&version=" + query_escape(version) + "&status=active");
    std::vector<RegistryAdvisory> active;
    if (text.empty()) return active;
    for (RegistryAdvisory& a : parse_registry_advisories(text))
        if (advisory_matches_filter(a, name, version, "", "active")) active.push_back(std::move(a));
    return active;
}

bool check_install_advisories(const std::string& name, const std::string& version) {
    const std::vector<RegistryAdvisory> active = registry_active_advisories_for_package(name, version);
    bool critical = false;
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
