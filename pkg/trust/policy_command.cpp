// zevopkg policy: writes a package's first zevo.tools.json from what its
// sources ask of the agent tools, then audits the file it wrote. An
// existing policy is never touched, and a package that uses the shell
// tool gets no starter: its command prefixes must be chosen by hand.
#include <filesystem>
#include <string>
#include <system_error>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/whole_files.h"
#include "tools/package_root.h"
#include "trust/audit/audit.h"
#include "trust/tool_policy_starter.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Written before the new file is audited, so it only ever says passed.
std::string policy_report(const fs::path& root, const fs::path& policy, const ToolPolicyScan& scan) {
    // Name and version come from the package's own manifest, with the folder's name and 0.0.0
    // handed over as the fallbacks, so a sparse manifest still gives a complete report.
    const std::string manifest = read_all(root / kManifest);
    // The two shell members are literals because the caller returns before this point when the
    // scan has seen the shell tool. A new caller must keep that check, or take both values from
    // the scan.
    return "{\n  \"schema\": \"zevo.package.policy.v1\",\n  \"package\": " +
           json_quote(manifest_field(manifest, "name", folder_own_name(root))) + ",\n  \"version\": " +
           json_quote(manifest_field(manifest, "version", "0.0.0")) + ",\n  \"passed\": true,\n  \"root\": " +
           json_quote(path_to_generic_utf8(root)) + ",\n  \"policy\": " + json_quote(path_to_generic_utf8(policy)) +
           ",\n  \"tools\": " + json_array_from_set(scan.tools) +
           ",\n  \"url_prefixes\": " + json_array_from_set(scan.url_prefixes) +
           ",\n  \"http_methods\": " + json_array_from_set(scan.methods) +
           ",\n  \"allowed_headers\": " + json_array_from_set(scan.headers) +
           ",\n  \"shell_seen\": false,\n  \"requires_manual_command_prefixes\": false\n}\n";
}

}  // namespace

// Runs the checks from cheapest to dearest and writes nothing until they have all passed: manifest
// present, no policy yet, no shell tool, at least one tool found. Returns 0 on success and 1 on
// any failure; an empty `report` means no JSON is wanted.
int run_policy_command(const std::string& path, const std::string& report) {
    const fs::path root = doctor_package_root(path);
    // A missing manifest and an empty one both read as empty text here, so both stop the command.
    if (read_all(root / kManifest).empty()) {
        err("zevo.pkg.json not found for policy generation: " + path_to_generic_utf8(root / kManifest));
        return 1;
    }
    const fs::path policy = root / kToolPolicyManifest;
    // A dangling link is an existing policy too: writing would replace it.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(policy, ec))) {
        err("tool policy already exists: " + path_to_generic_utf8(policy));
        return 1;
    }
    ToolPolicyScan scan;
    scan_tool_policy_sources(root, scan);
    if (scan.shell_seen) {
        err("shell tool policy requires manual command_prefixes; create " + path_to_generic_utf8(policy) +
            " explicitly");
        return 1;
    }
    if (scan.tools.empty()) {
        err("no policy-aware http_get/http_request tool specs found under " + path_to_generic_utf8(root));
        return 1;
    }
    // With no prefix found in the sources, the starter gets this one, so its prefix set is not
    // empty. The closing hint asks for the prefixes to be looked over.
    if (scan.url_prefixes.empty()) scan.url_prefixes.insert("file://");
    // Only http_request needs a method. A package with http_get alone keeps an empty method set,
    // while http_request without a method in its sources gets GET.
    if (scan.tools.count("http_request") > 0 && scan.methods.empty()) scan.methods.insert("GET");
    if (!try_write_all(policy, starter_tool_policy_text(scan))) {
        err("failed to write " + path_to_generic_utf8(policy));
        return 1;
    }
    // The defaults were put into `scan` itself, so the report lists the same prefixes and methods
    // the policy text was made from.
    if (!report.empty()) {
        if (!try_write_all(report, policy_report(root, policy, scan))) {
            err("failed to write policy JSON report: " + path_to_generic_utf8(report));
            return 1;
        }
        ok("policy report written: " + path_to_generic_utf8(report));
    }
    ok("wrote tool policy -> " + path_to_generic_utf8(policy));
    // Any nonzero audit result becomes status 1. Nothing here removes the policy again, so a later
    // run stops at the check for an existing one.
    if (audit_tool_manifest(policy, true, nullptr) != 0) {
        err("generated tool policy failed audit");
        return 1;
    }
    info("review url_prefixes and sign with zevopkg sign-policy before release");
    return 0;
}

int cmd_policy(const Args& args) {
    static constexpr OneWordCommand kCommand = {
        "Usage:\n  zevopkg policy [path] [--json report.json]\n"
        "Scans package tool_spec/tool.spec calls and writes a starter zevo.tools.json policy.",
        "policy --json requires an output path", "policy accepts at most one path and optional --json"};
    OneWordOptions options;
    // A status of zero or more ends the command at once; a negative one means the options were
    // read and the work can go on.
    if (const int status = read_one_word_options(args, kCommand, options); status >= 0) return status;
    return run_policy_command(options.word, options.report);
}

}  // namespace ZevoPkg
