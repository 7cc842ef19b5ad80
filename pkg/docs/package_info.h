#pragma once
// The parts of `zevopkg info`: the symbol scanner over local sources, the
// reader of a registry's package answer and the JSON document.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "docs/builtin_modules.h"

namespace ZevoPkg {

// Functions, classes, structs and enums declared anywhere, and top-level
// constants bound to a literal ("retries is 3"), in file and line order.
std::vector<PackageInfoSymbol> collect_local_info_symbols(const std::vector<std::filesystem::path>& files);

// What info shows; empty optional texts (speedup .. finding_count) mean
// absent and are written as null.
struct PackageInfoReport {
    std::string query, source, package, version, path, owner, bundle;
    std::string speedup, faster;
    bool audit_present = false;
    std::string audit_passed, finding_count;
    std::vector<PackageInfoSymbol> symbols;
};

// A registry's package answer, read by pattern: the name, version, owner,
// bundle, benchmark and audit fields and every flat symbol object. The
// defaults stand where a field is missing.
PackageInfoReport read_registry_package_answer(std::string_view answer, std::string_view default_name,
                                               std::string_view default_version);

// The "zevo.package.info.v1" document, ending in a line feed.
std::string package_info_json(const PackageInfoReport& report);

// info for one name (as typed) in text or JSON form; the exit status.
int run_info_command(const std::string& name, bool json);

}  // namespace ZevoPkg
