#pragma once
// Security advisories of registry packages: the record, the stored file
// advisories.json of a local registry (an HTTP registry answers the same
// objects), the JSON reports, and the gate every registry install passes.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct RegistryAdvisory {
    std::string id, name, version, severity, status, title, description, url, created_by, created_at, updated_at;
};

// Every flat object holding an "id" string (braces inside its strings
// allowed, so whatever the writer stores reads back), sorted by status (as
// bytes), severity (critical first), name, version and id.
std::vector<RegistryAdvisory> parse_registry_advisories(std::string_view text);

// advisories.json sorted by name, version, status and id: one compact
// object per line. False when the write failed; prints nothing.
bool write_registry_advisories(const std::filesystem::path& path, std::vector<RegistryAdvisory> advisories);

// One advisory as an indented JSON object with snake_case keys, no line
// feed after the closing brace.
void write_registry_advisory_json_object(std::ostream& out, const RegistryAdvisory& advisory, std::string_view indent);
// The "zevo.registry.advisory.v1" report of a created advisory, on
// standard output. `source` is "local" or "http".
void write_registry_advisory_submit_json(std::string_view source, std::string_view registry,
                                         const RegistryAdvisory& advisory);

// The name (the id when there is none), then "@" and the version if any.
std::string registry_advisory_target_text(const RegistryAdvisory& advisory);
// critical 4, high 3, moderate 2, low 1, anything else 0; any letter case.
int registry_advisory_severity_score(std::string_view severity);
// The suggested next step for an active advisory (an empty status counts
// as active); false for any other.
bool registry_advisory_next_action(const RegistryAdvisory& advisory, std::string& action);

// Empty filters filter nothing; an advisory without a version matches every
// version. Severity and status filters are given lower-cased.
bool advisory_matches_filter(const RegistryAdvisory& advisory, std::string_view name, std::string_view version,
                             std::string_view severity, std::string_view status);

// The 16-digit id of an advisory created in the local folder; the clock
// reading makes two otherwise equal advisories differ.
std::string local_advisory_id(const RegistryAdvisory& advisory);

// The active advisories of one package version, from the HTTP registry or
// the local folder's advisories.json; empty on any failure.
std::vector<RegistryAdvisory> registry_active_advisories_for_package(const std::string& name,
                                                                     const std::string& version);

// Prints a warning per active advisory; true (after an error line) when a
// critical one blocks the install, unless
// ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL allows it.
bool check_install_advisories(const std::string& name, const std::string& version);

}  // namespace ZevoPkg
