// The package audit's driver and its line-by-line source rules.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex_wrapper.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/package_files.h"
#include "core/whole_files.h"
#include "trust/audit/audit.h"
#include "trust/audit/finding_sink.h"
#include "trust/audit/plugin_audit.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

using ZevoStd::Regex;
using ZevoStd::RegexMatches;

// Runs the whole package audit and applies the source rules to each line of the package's source
// files. audit_package_findings first locates the manifests and audits the plugin policy, since
// SourceScan judges plugin calls by the PluginPolicyAudit that step fills. SourceScan then cuts
// each file into lines, takes cheap substring facts from a line and runs only the regular
// expressions those facts allow. Findings from every step land in the caller's list, while the
// counts are summed in one sink.
bool has(std::string_view line, std::string_view needle) { return line.find(needle) != std::string_view::npos; }

// Each pattern comes with a cheap test that every line it can match passes,
// so most lines of a large package never reach the regular expressions.
struct LineFacts {
    explicit LineFacts(std::string_view line)
        : paren(has(line, "(")),
          plugin(has(line, "plugin")),
          tool(has(line, "tool")),
          http(paren && has(line, "http")) {}
    // The order matters: members are initialised as declared, and http reads paren.
    bool paren, plugin, tool, http;
};

// The kind serves as the finding's message too. A may_match that returns false for a line its
// pattern would match loses that finding without a trace, so the two must be changed together.
struct SourceRule {
    const char* kind;
    std::shared_ptr<const Regex> pattern;
    bool (*may_match)(std::string_view line, const LineFacts& facts);
};

// Index of the "native ffi/plugin" row, counted from 0; it must follow that row when rows are
// added before it or reordered.
constexpr std::size_t kNativeRow = 4;

// Rows are tried from top to bottom, so their order is also the order of a line's findings. The
// patterns after the table need more context than a row can carry, such as the policy or a
// captured argument.
struct AuditPatterns {
    SourceRule rows[6] = {
        {"shell execution",
         Regex::compile(R"re(\b(async_cmd|cmd_run(?:_checked)?|task)\s*\(|\b(os\.run(?:_checked)?|os\.cmd|async\.cmd)\s*\()re"),
         [](std::string_view l, const LineFacts& f) { return f.paren && (has(l, "cmd") || has(l, "task") || has(l, "os.")); }},
        {"network access",
         Regex::compile(R"re((http_(get|json|post|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes)|http\.(get|json|post|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes))\s*\()re"),
         [](std::string_view, const LineFacts& f) { return f.http; }},
        {"file deletion",
         Regex::compile(R"re((file_delete|file_remove_tree|remove_tree)\s*\(|fs\.(delete|remove|remove_tree|delete_tree)\s*\()re"),
         [](std::string_view l, const LineFacts& f) { return f.paren && (has(l, "delete") || has(l, "remove")); }},
        {"python bridge", Regex::compile(R"re(python_)re"),
         [](std::string_view l, const LineFacts&) { return has(l, "python_"); }},
        {"native ffi/plugin", Regex::compile(R"re(ffi_|ffi\.|plugin_|plugin\.|c_call|load_library)re"),
         [](std::string_view l, const LineFacts& f) {
             // These names count even without a call, so unlike the shell and deletion rows this
             // test does not ask for a parenthesis.
             return f.plugin || has(l, "ffi") || has(l, "c_call") || has(l, "load_library");
         }},
        {"absolute Windows path", Regex::compile(R"re((^|[^A-Za-z])[A-Za-z]:\\[A-Za-z0-9_./\\-])re"),
         [](std::string_view l, const LineFacts&) { return has(l, ":\\"); }},
    };
    // Leaves out plain plugin_load, which has a pattern of its own because it is reported whatever
    // the policy says.
    std::shared_ptr<const Regex> plugin_api = Regex::compile(
        R"re(\b(plugin_load_manifest|plugin_call|plugin_info|plugin_unload)\s*\(|\bplugin\.(load_manifest|call|info|unload)\s*\()re");
    // The parenthesis must follow the name, apart from spaces, so plugin_load_manifest( does not
    // match here.
    std::shared_ptr<const Regex> plugin_load = Regex::compile(R"re(\bplugin_load\s*\(|\bplugin\.load\s*\()re");
    // Group 1 is the path, and only when the first argument starts as a quoted literal; a path
    // held in a variable is not captured. The name group is non-capturing to keep the path at
    // number 1.
    std::shared_ptr<const Regex> manifest_load =
        Regex::compile(R"re(\b(?:plugin_load_manifest|plugin\.load_manifest)\s*\(\s*["']([^"']+)["'])re");
    // Skips the first argument up to its comma and captures the quoted second one: plugin_call(p,
    // "run") gives run.
    std::shared_ptr<const Regex> export_call =
        Regex::compile(R"re(\b(?:plugin_call|plugin\.call)\s*\([^,]+,\s*["']([^"']+)["'])re");
    // tool_call_policy( does not match here, since "tool_call" must be followed by the
    // parenthesis; the next pattern handles it.
    std::shared_ptr<const Regex> tool_call =
        Regex::compile(R"re(\btool_call\s*\(|\btool\.call\s*\(|\btool\s*\(|\btool\s+(http_get|http_request|shell)\b)re");
    std::shared_ptr<const Regex> policy_tool_call = Regex::compile(R"re(\btool_call_policy\s*\(|\btool\.call_policy\s*\()re");
};

// Compiled once, on the first scanned line, and shared by every later one.
const AuditPatterns& patterns() {
    static const AuditPatterns p;
    return p;
}

bool found(const std::shared_ptr<const Regex>& re, std::string_view line) {
    RegexMatches m(*re, line);
    return m.next();
}

// Group 1 of the first match, unescaped; false when the line has no match.
bool first_capture(const std::shared_ptr<const Regex>& re, std::string_view line, std::string& out) {
    RegexMatches m(*re, line);
    if (!m.next()) return false;
    // Unescaping turns a doubled backslash in the source literal into a single one, so the text
    // can be compared with names and paths read from manifests.
    out = json_unescape(m.group(1));
    return true;
}

// Holds references to the policy and the sink, so both must outlive the scan, and the policy must
// be filled before the first file is scanned.
class SourceScan {
public:
    SourceScan(const PluginPolicyAudit& policy, bool has_tool_policy, FindingSink& sink)
        : policy_(policy), has_tool_policy_(has_tool_policy), sink_(sink) {}

    void file(const fs::path& path) {
        const std::string text = read_all(path);
        const std::string shown = path_to_generic_utf8(path);
        std::int32_t number = 0;
        // Lines are views into text, which therefore stays alive for the whole loop. For "a\nb"
        // the starts are 0 and 2, then 4 ends the loop; a final newline adds no empty line, and an
        // empty file has none.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            line(std::string_view(text).substr(at, end - at), path, shown, ++number);
            at = end + 1;
        }
    }

private:
    // A line the matcher gives up on (its match or depth limit) is a
    // finding of its own, so a crafted line cannot hide a risky call.
    void line(std::string_view text, const fs::path& path, const std::string& shown, std::int32_t number) {
        const std::string where = " at " + shown + ":" + std::to_string(number);
        const auto add = [&](const char* kind, const std::string& message) {
            sink_.add(kind, "[audit] " + message + where, path, number);
        };
        // Findings added before the matcher gave up stay recorded; the line's remaining rules are
        // skipped and the scan goes on with the next line.
        try {
            scan_line(text, add);
        } catch (const ZevoStd::RegexError&) {
            add("line too complex to scan", "line too complex to scan");
        }
    }

    template <class Add>
    void scan_line(std::string_view text, const Add& add) {
        const AuditPatterns& p = patterns();
        const LineFacts facts(text);
        const bool plugin_api = facts.plugin && found(p.plugin_api, text);
        if (facts.plugin && found(p.plugin_load, text))
            add("plugin_policy", "direct plugin_load requires a manifest and " + kPluginPolicyManifest.string());
        std::string captured;
        if (facts.plugin && first_capture(p.manifest_load, text, captured)) {
            // Brings the path to the form the policy's set holds, so
            // "./plugins/a.zevo-plugin.json" finds the entry "plugins/a.zevo-plugin.json".
            const std::string manifest = normalized_relative_manifest_path(fs::path(captured));
            if (!policy_.present) {
                add("plugin_policy",
                    "plugin_load_manifest used but " + kPluginPolicyManifest.string() + " is missing");
            } else if (policy_.manifests.count(manifest) == 0) {
                add("plugin_policy",
                    "plugin_load_manifest path not listed in " + kPluginPolicyManifest.string() + ": " + manifest);
            }
        }
        // An empty allowed_exports means the policy does not restrict exports. The capture must
        // come before the lookup, because it overwrites the manifest path left in captured.
        if (policy_.present && !policy_.allowed_exports.empty() && facts.plugin &&
            first_capture(p.export_call, text, captured) && policy_.allowed_exports.count(captured) == 0)
            add("plugin_policy", "plugin_call export not allowed by " + kPluginPolicyManifest.string() + ": " + captured);
        for (std::size_t row = 0; row < std::size(p.rows); ++row) {
            const SourceRule& rule = p.rows[row];
            // With a policy present, a plugin API call is judged by the plugin_policy checks
            // above; without one it is reported here as native use.
            if (row == kNativeRow && plugin_api && policy_.present) continue;
            if (rule.may_match(text, facts) && found(rule.pattern, text)) add(rule.kind, rule.kind);
        }
        // Reported whether or not the package has a tool policy; only the check below depends on
        // that.
        if (facts.tool && found(p.tool_call, text)) add("direct tool call", "direct tool call without package policy");
        if (facts.tool && !has_tool_policy_ && found(p.policy_tool_call, text))
            add("tool_policy", "tool_call_policy used but " + kToolPolicyManifest.string() + " is missing");
    }

    const PluginPolicyAudit& policy_;
    const bool has_tool_policy_;
    FindingSink& sink_;
};

// An empty path means there is no tool policy, which is what the driver tests for.
fs::path tool_policy_file(const fs::path& root) {
    if (fs::is_regular_file(root) && root.filename() == kToolPolicyManifest) return root;
    if (fs::is_directory(root) && fs::is_regular_file(root / kToolPolicyManifest)) return root / kToolPolicyManifest;
    return {};
}

// A root that is a single manifest, or that does not exist, has no sources to scan.
std::vector<fs::path> source_files(const fs::path& root) {
    if (fs::is_directory(root) || (fs::is_regular_file(root) && root.extension() == ".zevo"))
        return package_zevo_files(root);
    return {};
}

}  // namespace

// Returns the number of findings of all steps, which is right even when findings is null and
// nothing is stored.
int audit_package_findings(const fs::path& root, bool print, AuditFindings* findings) {
    FindingSink sink{print, findings};
    const fs::path tool_policy = tool_policy_file(root);
    const std::vector<fs::path> manifests = package_plugin_manifests(root);
    PluginPolicyAudit policy;
    // The called audits record their findings through sinks of their own, so only their counts are
    // added here; adding the findings again would store them twice.
    sink.count += audit_plugin_policy_manifest(root, manifests, policy, print, findings);
    SourceScan scan(policy, !tool_policy.empty(), sink);
    for (const fs::path& file : source_files(root)) scan.file(file);
    // Each manifest found is audited, whether or not the policy lists it.
    for (const fs::path& manifest : manifests) sink.count += audit_plugin_manifest(manifest, print, findings);
    if (!tool_policy.empty()) sink.count += audit_tool_manifest(tool_policy, print, findings);
    return sink.count;
}

}  // namespace ZevoPkg
