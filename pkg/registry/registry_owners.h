#pragma once
// Who owns which registry package: owners.json of a local registry (never
// written by the package manager) or the same shape from GET /api/owners.

#include <map>
#include <string>
#include <string_view>

namespace ZevoPkg {

struct RegistryOwnerRecord {
    std::string name;  // normalised
    std::string owner;  // never empty
    std::string createdAt;
    std::string updatedAt;
};

// Every "key": {flat object} member other than "packages" that names an
// owner, keyed by the normalised key; a later member of the same name
// replaces an earlier one. Never fails.
std::map<std::string, RegistryOwnerRecord> parse_registry_owners(std::string_view text);

}  // namespace ZevoPkg
