// Plugin manifests and the plugin policy, checked statically. The library's
// hash is taken in process: a manifest's path never reaches a command line.
#include "trust/audit/plugin_audit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/digests.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "trust/audit/finding_sink.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Checks plugin manifests one at a time, and the package's plugin policy against the manifests it
// lists and those found on disk. Each public audit opens its own FindingSink, wraps it in a
// ManifestRules that words the findings, and returns the sink's count. The policy audit runs in a
// fixed order: its own fields first, then each listed manifest against them, then the found
// manifests against the collected list. Checks mostly carry on after a failure, so one run reports
// as many problems as it can; they stop where a file to read is absent.
constexpr const char* kPluginSuffix = ".zevo-plugin.json";
// Besides being the permitted words, this is what a plugin manifest counts as declaring when it
// has no host_capabilities field.
const Strings kHostCapabilities = {"log", "memory", "cancel"};

bool is_host_capability(const std::string& word) {
    return std::find(kHostCapabilities.begin(), kHostCapabilities.end(), word) != kHostCapabilities.end();
}

// A manifest path as this system reads it: '\' separates as '/' does, and
// a step into a folder and back out is taken lexically, as on Windows,
// whether or not that folder exists.
fs::path manifest_relative_path(const std::string& text) { return fs::path(normalized_relative_manifest_path(text)); }

// Absolute as a manifest written on either system means it: a leading
// separator or a drive prefix such as C:.
bool manifest_path_is_absolute(const std::string& text) {
    // A drive prefix counts even without a separator after it, so C:x.dll is absolute here. The
    // size test below must come before text[0] and text[1] are read.
    if (!text.empty() && (text[0] == '/' || text[0] == '\\')) return true;
    const bool letter = text.size() >= 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    return letter && text[1] == ':';
}

// Works on the normalised path: a/../b becomes b and passes, while a/../../b becomes ../b and is
// refused. A name such as a..b is not a parent step.
bool escapes_upward(const std::string& text) { return path_contains_parent_ref(manifest_relative_path(text)); }

// A present quota must be a whole number in [0, 2^64].
bool quota_refused(double value) { return value < 0 || std::floor(value) != value || value > 18446744073709551616.0; }

// Accepts hex digits of either case, so a comparison with a computed hash has to fold case first.
bool is_sha256_text(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The second key is used when the first is absent or gives an empty list. Plugin manifests put
// "exports" first, the policy "allowed_exports".
Strings export_list(std::string_view text, const char* first, const char* second) {
    Strings list = manifest_string_array(text, first);
    return list.empty() ? manifest_string_array(text, second) : list;
}

// Keeps a reference to the file path, so the path must be a named object that outlives the rules,
// not a temporary.
class ManifestRules {
public:
    ManifestRules(const fs::path& file, std::string kind, std::string head, FindingSink& sink)
        : file_(file), kind_(std::move(kind)), head_(std::move(head)), shown_(path_to_generic_utf8(file)), sink_(sink) {}
    void fail(const std::string& rule) { sink_.add(kind_, head_ + rule + " at " + shown_, file_, 0); }

private:
    const fs::path& file_;
    const std::string kind_, head_, shown_;
    FindingSink& sink_;
};

void check_quotas(std::string_view text, ManifestRules& rules, double* memory, bool* has_memory, double* call_ms,
                  bool* has_call_ms) {
    *memory = manifest_number_field(text, "max_memory_bytes", 0, has_memory);
    *call_ms = manifest_number_field(text, "max_call_ms", 0, has_call_ms);
    // The flag separates a quota given as 0, which is accepted, from an absent one, which also
    // reads as 0. Values such as -1 or 1.5 are reported yet stay in the output.
    if (*has_memory && quota_refused(*memory)) rules.fail("max_memory_bytes must be a non-negative integer");
    if (*has_call_ms && quota_refused(*call_ms)) rules.fail("max_call_ms must be a non-negative integer");
}

void check_library(const fs::path& manifest, const std::string& path, const std::string& sha256,
                   ManifestRules& rules) {
    if (manifest_path_is_absolute(path)) rules.fail("path must be relative to the manifest");
    if (escapes_upward(path)) rules.fail("path must not escape with '..'");
    // The library is looked up from the manifest's folder, not the working directory. If the right
    // side is absolute, the path operator drops the folder and the path is taken as written.
    const fs::path library = manifest.parent_path() / manifest_relative_path(path);
    const std::string shown = path_to_generic_utf8(library);
    if (!fs::exists(library)) return rules.fail("library not found: " + shown);
    // audit_plugin_manifest has already reported a malformed hash, so a mismatch on top of it
    // would say nothing new.
    if (!is_sha256_text(sha256)) return;
    const std::string hash = sha256_file(library);
    // An empty result stands for a failed hash and must not reach the comparison, where it would
    // be reported as a mismatch.
    if (hash.empty()) return rules.fail("could not hash library: " + shown);
    if (lowercase_copy(sha256) != hash) rules.fail("sha256 mismatch for " + shown);
}

// The policy's own fields, recorded as it allows them.
void check_policy_fields(std::string_view text, PluginPolicyAudit& policy, ManifestRules& rules,
                         const Strings& listed) {
    if (!manifest_version_is_one(text)) rules.fail("must contain numeric field 'version': 1");
    // An absent field reads as "", so it fails the same way as a wrong value.
    if (manifest_field(text, "sandbox", "") != "manifest-locked")
        rules.fail("must set \"sandbox\": \"manifest-locked\"");
    if (listed.empty()) rules.fail("must contain non-empty string array 'manifests'");
    const Strings exports = export_list(text, "allowed_exports", "exports");
    // Leaving the field out is allowed and means no restriction on exports; a field that is
    // present but yields no names is a finding, as it would otherwise act like an absent one.
    if ((manifest_has_field(text, "allowed_exports") || manifest_has_field(text, "exports")) && exports.empty())
        rules.fail("allowed_exports must be a non-empty string array when present");
    for (const std::string& name : exports) {
        if (name.empty()) {
            // An empty name is kept out of the set, so it is not looked for in the listed
            // manifests later.
            rules.fail("allowed_exports must not contain empty names");
        } else if (!policy.allowed_exports.insert(name).second) {
            rules.fail("duplicate allowed export: " + name);
        }
    }
    policy.has_host_capabilities = manifest_has_field(text, "host_capabilities");
    for (const std::string& word : manifest_string_array(text, "host_capabilities")) {
        // Unsupported words are not stored either; otherwise each listed manifest would be
        // reported again for not declaring them.
        if (!is_host_capability(word)) {
            rules.fail("unsupported host capability: " + word);
        } else if (!policy.host_capabilities.insert(word).second) {
            rules.fail("duplicate host capability: " + word);
        }
    }
    check_quotas(text, rules, &policy.max_memory_bytes, &policy.has_max_memory_bytes, &policy.max_call_ms,
                 &policy.has_max_call_ms);
}

// Every listed manifest must be a plugin manifest below the root that
// declares what the policy allows.
void check_listed_manifest(const fs::path& root, const std::string& entry, PluginPolicyAudit& policy,
                           ManifestRules& rules) {
    // An empty entry would resolve to the root itself, so nothing further is checked.
    if (entry.empty()) return rules.fail("manifests must not contain empty paths");
    const fs::path relative = manifest_relative_path(entry);
    // Same form as normalized_relative_manifest_path gives, because both the source scan and the
    // check for unlisted manifests search the set by it.
    const std::string key = relative.generic_string();
    if (manifest_path_is_absolute(entry)) rules.fail("manifest path must be relative: " + entry);
    if (escapes_upward(entry)) rules.fail("manifest path must not escape with '..': " + entry);
    if (!has_suffix(relative.filename().string(), kPluginSuffix))
        rules.fail("manifest path must end with .zevo-plugin.json: " + entry);
    // The entry is stored even if a rule above failed, so the manifest is not reported a second
    // time as unlisted. "a/x" and "./a/x" share one key and count as duplicates.
    if (!policy.manifests.insert(key).second) rules.fail("duplicate manifest path: " + key);
    const fs::path file = root / relative;
    if (!fs::is_regular_file(file)) return rules.fail("listed plugin manifest not found: " + path_to_generic_utf8(file));
    const std::string text = read_all(file);
    // The allowed exports must be declared by every listed manifest, not just by one of them. The
    // set is complete here because check_policy_fields ran first.
    if (!policy.allowed_exports.empty()) {
        const Strings declared = export_list(text, "exports", "allowed_exports");
        for (const std::string& name : policy.allowed_exports)
            if (std::find(declared.begin(), declared.end(), name) == declared.end())
                rules.fail("allowed export not declared by plugin manifest " + key + ": " + name);
    }
    // An absent field in the policy skips this check, while an absent field in the manifest counts
    // as declaring all the host capabilities.
    if (policy.has_host_capabilities) {
        const Strings declared = manifest_has_field(text, "host_capabilities")
                                     ? manifest_string_array(text, "host_capabilities")
                                     : kHostCapabilities;
        for (const std::string& word : policy.host_capabilities)
            if (std::find(declared.begin(), declared.end(), word) == declared.end())
                rules.fail("host capability not declared by plugin manifest " + key + ": " + word);
    }
}

}  // namespace

std::vector<fs::path> package_plugin_manifests(const fs::path& path) {
    std::vector<fs::path> found;
    if (!fs::exists(path)) return found;
    if (fs::is_regular_file(path)) {
        if (has_suffix(path.filename().string(), kPluginSuffix)) found.push_back(path);
        return found;
    }
    if (!fs::is_directory(path)) return found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file() && has_suffix(entry.path().filename().string(), kPluginSuffix))
            found.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps the order of the findings the same
    // from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

int audit_plugin_manifest(const fs::path& manifest, bool print, AuditFindings* findings) {
    FindingSink sink{print, findings};
    // The rules write to this function's sink, so its count covers the findings of check_quotas
    // and check_library as well.
    ManifestRules rules(manifest, "plugin_manifest", "[audit] plugin manifest ", sink);
    const std::string text = read_all(manifest);
    const std::string path = manifest_field(text, "path", "");
    const std::string name = manifest_field(text, "name", "");
    const std::string version = manifest_field(text, "version", "");
    const std::string sha256 = manifest_field(text, "sha256", "");
    const Strings exports = export_list(text, "exports", "allowed_exports");
    const Strings capabilities = manifest_string_array(text, "host_capabilities");
    if (path.empty()) rules.fail("missing string field 'path'");
    if (name.empty()) rules.fail("missing string field 'name'");
    if (version.empty()) rules.fail("missing string field 'version'");
    if (!is_sha256_text(sha256)) rules.fail("missing or invalid 64-char 'sha256'");
    if (exports.empty()) rules.fail("missing non-empty string array 'exports'");
    // The values are needed only for the check; a plugin manifest's quotas are not kept or
    // compared with the policy's.
    double memory = 0, call_ms = 0;
    bool has_memory = false, has_call_ms = false;
    check_quotas(text, rules, &memory, &has_memory, &call_ms, &has_call_ms);
    Strings seen;
    for (const std::string& word : capabilities) {
        if (!is_host_capability(word)) {
            rules.fail("unsupported host capability: " + word);
        } else if (std::find(seen.begin(), seen.end(), word) != seen.end()) {
            rules.fail("duplicate host capability: " + word);
        } else {
            // Only supported words are remembered: for log, log, gpu, gpu the second log is a
            // duplicate and both gpu entries are unsupported.
            seen.push_back(word);
        }
    }
    // A missing path is already a finding. An empty one would resolve to the manifest's own
    // folder, which exists, and the checks would go on to hash it.
    if (!path.empty()) check_library(manifest, path, sha256, rules);
    return sink.count;
}

int audit_plugin_policy_manifest(const fs::path& root, const std::vector<fs::path>& manifests,
                                 PluginPolicyAudit& policy, bool print, AuditFindings* findings) {
    // Only a folder can hold the policy; for a single file, policy.present stays false.
    if (!fs::is_directory(root)) return 0;
    FindingSink sink{print, findings};
    const fs::path file = root / kPluginPolicyManifest;
    if (!fs::exists(file)) {
        // A package without plugin manifests needs no policy.
        if (manifests.empty()) return 0;
        sink.add("plugin_policy", "[audit] package plugin policy manifest missing: " + path_to_generic_utf8(file), file, 0);
        return sink.count;
    }
    // Set before the contents are checked, so a policy with findings of its own still counts as
    // present for the source rules.
    policy.present = true;
    ManifestRules rules(file, "plugin_policy", "[audit] package plugin policy ", sink);
    const std::string text = read_all(file);
    const Strings listed = manifest_string_array(text, "manifests");
    check_policy_fields(text, policy, rules, listed);
    for (const std::string& entry : listed) check_listed_manifest(root, entry, policy, rules);
    // When no entry was stored, the empty list or its empty entries have already been reported,
    // and naming each manifest as unlisted would only repeat that.
    if (!policy.manifests.empty()) {
        for (const fs::path& manifest : manifests) {
            std::error_code ec;
            // The found paths start with the root, while the policy's are relative to it:
            // /p/plugins/a.zevo-plugin.json under /p becomes plugins/a.zevo-plugin.json. The error
            // code form reports a failure without throwing, and the bare file name is used then.
            fs::path relative = fs::relative(manifest, root, ec);
            if (ec) relative = manifest.filename();
            const std::string key = normalized_relative_manifest_path(relative);
            if (policy.manifests.count(key) == 0) rules.fail("plugin manifest not listed in package policy: " + key);
        }
    }
    return sink.count;
}

}  // namespace ZevoPkg
