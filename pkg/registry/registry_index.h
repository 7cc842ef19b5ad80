#pragma once
// The registry index: every published version with its bundle path, hash
// and yank state. Read from the HTTP registry or the local folder's
// index.json (rebuilt from the version folders when missing).

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct RegistryPackage {
    std::string name;  // as the index writes it, not normalised
    std::string version;
    std::string bundle;  // relative to the registry folder
    std::string hash;
    std::string owner;
    bool yanked = false;
};

// The index text; empty when there is none.
std::string registry_index_text();
// Flat objects with a "name" string before a "version" string, sorted by
// name, then version, as bytes.
std::vector<RegistryPackage> parse_registry_packages(std::string_view text);
// The highest (compare_versions) entry of the normalised name that is not
// yanked and meets the constraint; of equal versions the first. False
// (out untouched) when none does.
bool latest_registry_package(const std::vector<RegistryPackage>& packages, std::string_view name,
                             std::string_view constraint, RegistryPackage& out);

// One parsed index, its entries grouped by normalised name, for callers that
// choose many packages in a row from the same text.
class RegistryIndexView {
public:
    explicit RegistryIndexView(std::string_view text);
    // select_registry_package over this text.
    bool select(std::string_view name, std::string_view constraint, RegistryPackage& out, std::string& error) const;

private:
    bool have_index_ = false;
    std::map<std::string, std::vector<RegistryPackage>, std::less<>> by_name_;
};

// The same over the registry's index (read anew), with an error text on
// false.
bool select_registry_package(std::string_view name, std::string_view constraint, RegistryPackage& out,
                             std::string& error);
// Rebuilds index.json of the local registry folder: 0 when written, else 1.
int write_registry_index();

}  // namespace ZevoPkg
