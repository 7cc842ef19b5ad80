#pragma once
// Native plugins of a package: finding their manifests, auditing each one,
// and auditing the plugin policy zevo.plugins.json against them.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "trust/audit/audit.h"

namespace ZevoPkg {

// What the plugin policy allows, as audited; the source rules read
// present, manifests and allowed_exports.
struct PluginPolicyAudit {
    bool present = false;
    std::set<std::string> manifests;  // normalised paths
    std::set<std::string> allowed_exports;
    std::set<std::string> host_capabilities;
    double max_memory_bytes = 0;
    double max_call_ms = 0;
    bool has_max_memory_bytes = false;
    bool has_max_call_ms = false;
    bool has_host_capabilities = false;
};

// The path itself when it is a *.zevo-plugin.json file, every such file
// below it when it is a folder (links to folders not entered), sorted.
std::vector<std::filesystem::path> package_plugin_manifests(const std::filesystem::path& path);

// One manifest's "plugin_manifest" findings, its library's hash included.
int audit_plugin_manifest(const std::filesystem::path& manifest, bool print, AuditFindings* findings);

// The root's zevo.plugins.json checked and cross-checked against the
// manifests found, filling `policy`; "plugin_policy" findings.
int audit_plugin_policy_manifest(const std::filesystem::path& root, const std::vector<std::filesystem::path>& manifests,
                                 PluginPolicyAudit& policy, bool print, AuditFindings* findings);

}  // namespace ZevoPkg
