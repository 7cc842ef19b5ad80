#pragma once
// Registry verification: its findings, the set of index entries seen, the
// metadata key reader, and the closing lines and report of a run.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct RegistryVerifyFinding {
    std::string severity;  // "error" or "warning"
    std::string message;
};

// Entry keys (normalised name "@" version), in byte order.
using RegistryPackageSet = std::set<std::string>;

// With a version: whether that key is in the set; without one: whether any
// version of the (normalised) name is.
bool package_set_contains(const RegistryPackageSet& set, std::string_view name, std::string_view version);

// The unescaped key of every member whose value is an object, at any depth,
// in text order (the top-level member's own key included).
std::vector<std::string> metadata_object_keys(std::string_view text);

// Writes the report when a path is given, then gives the exit status: 0
// with no errors, else 1 after the failure message.
int finish_verify_registry_command(const std::filesystem::path& report, bool remote, const std::string& url,
                                   const std::filesystem::path& root, const std::string& index,
                                   std::size_t package_count, std::size_t warnings, std::size_t errors,
                                   const std::vector<RegistryVerifyFinding>& findings,
                                   const std::string& failure_message);

// The whole run over `path` (empty: the configured registry). 0 or 1.
int run_verify_registry_command(const std::string& path, const std::filesystem::path& report);

}  // namespace ZevoPkg
