// The gate report of ci and release, the action for a failed stage, and
// the shared finish step.
#include <string>
#include <vector>

#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "tools/gate_pipeline.h"

namespace ZevoPkg {

// Appends only, so the list keeps the order in which stages were recorded. The status is not
// checked here, yet only the exact word "fail" earns a stage an entry in next_actions.
void package_gate_stage(std::vector<PackageGateStage>& stages, const std::string& name, const std::string& status,
                        const std::string& message) {
    stages.push_back(PackageGateStage{name, status, message});
}

// Tries the tests stage first, then the table, then a general text, so any stage name gets an
// answer. The word shows only in the tests and general texts: a stage "upload" with an empty word
// gives "review the failed upload stage and rerun zevopkg ci".
std::string package_gate_action(const std::string& stage, const std::string& word) {
    const std::string w = word.empty() ? "ci" : word;
    struct Action {
        const char* stage;
        const char* action;
    };
    // Rows match on the exact stage name, not on a prefix, which is why each docs variant has a
    // row of its own. A new stage without a row falls through to the general text.
    static constexpr Action kActions[] = {
        {"manifest", "create or fix zevo.pkg.json with name, version, and main"},
        {"docs", "run zevopkg docs and inspect package source, artifacts, and docs output paths"},
        {"docs_refresh", "run zevopkg docs and inspect package source, artifacts, and docs output paths"},
        {"docs_audit_refresh", "run zevopkg docs and inspect package source, artifacts, and docs output paths"},
        {"docs_quality_refresh", "run zevopkg docs and inspect package source, artifacts, and docs output paths"},
        {"format", "run zevopkg format and review the formatted source diff"},
        {"check", "run zevopkg check and fix parse or type errors"},
        {"lint", "run zevopkg lint and fix reported warnings or errors"},
        {"bench", "run zevopkg bench and fix benchmark config or performance regressions"},
        {"audit", "run zevopkg audit and fix security, dependency, tool-policy, or plugin findings"},
        {"sign", "run zevopkg sign after generated release artifacts are final"},
        {"sign_refresh", "run zevopkg sign after generated release artifacts are final"},
        {"quality", "run zevopkg quality --json quality-report.json and follow its next_actions"},
        {"publish", "run zevopkg publish --dry-run and fix registry, version, signature, or metadata issues"},
        {"verify_package_signature", "run zevopkg verify and re-sign only after intentional package changes"},
        {"verify_tool_policy", "run zevopkg verify-policy or zevopkg sign-policy after intentional policy changes"},
    };
    if (stage == "tests") return "run zevopkg test and fix failing package tests before zevopkg " + w;
    for (const Action& a : kActions)
        if (stage == a.stage) return a.action;
    return "review the failed " + stage + " stage and rerun zevopkg " + w;
}

namespace {

// The value goes through json_quote but the key goes in as it is, so keys must be plain literals.
// Because of the trailing comma a member cannot come last in its object; the stages array closes
// the report instead.
std::string member(const char* key, const std::string& value) {
    return std::string("  \"") + key + "\": " + json_quote(value) + ",\n";
}

std::string flag(const char* key, bool value) {
    return std::string("  \"") + key + "\": " + (value ? "true" : "false") + ",\n";
}

}  // namespace

// Builds text and touches no file. The passed flag comes from the caller and is not worked out
// from the stages, so the two must agree.
std::string package_gate_report_text(const std::string& word, const std::string& schema,
                                     const std::filesystem::path& root, const std::string& name,
                                     const std::string& version, bool passed,
                                     const std::vector<PackageGateStage>& stages, bool dry_run) {
    std::string text = "{\n";
    text += member("schema", schema);
    text += member("root", path_to_generic_utf8(root));
    text += member("package", name);
    text += member("version", version);
    text += flag("passed", passed);
    text += flag("dry_run", dry_run);
    text += "  \"next_actions\": [\n";
    // Stages that did not fail are passed over, so the index cannot tell which entry is last; the
    // separator is written before every entry but the first.
    bool first = true;
    for (const PackageGateStage& s : stages) {
        if (s.status != "fail") continue;
        if (!first) text += ",\n";
        first = false;
        text += "    {\"stage\":" + json_quote(s.name) + ",\"message\":" + json_quote(s.message) +
                ",\"action\":" + json_quote(package_gate_action(s.name, word)) + "}";
    }
    // Ends the last entry, which was left without a line break. With no failed stage it leaves an
    // empty line inside the brackets.
    text += "\n  ],\n";
    text += "  \"stages\": [\n";
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const PackageGateStage& s = stages[i];
        text += "    {\"name\":" + json_quote(s.name) + ",\"status\":" + json_quote(s.status) +
                ",\"message\":" + json_quote(s.message) + "}" + (i + 1 < stages.size() ? ",\n" : "\n");
    }
    text += "  ]\n}\n";
    return text;
}

int finish_package_gate_command(const std::string& word, const std::string& schema,
                                const std::filesystem::path& report, const std::filesystem::path& root,
                                const std::string& name, const std::string& version, bool passed,
                                const std::vector<PackageGateStage>& stages, const std::string& failure,
                                bool dry_run) {
    int status = passed ? 0 : 1;
    // A failed run gets its report too, since that is where next_actions has entries. A failed
    // write turns a passed run into status 1.
    if (!report.empty()) {
        const std::string shown = path_to_generic_utf8(report);
        if (try_write_all(report, package_gate_report_text(word, schema, root, name, version, passed, stages, dry_run))) {
            ok(word + " report written: " + shown);
        } else {
            err("failed to write " + word + " JSON report: " + shown);
            status = 1;
        }
    }
    if (!passed) err(failure);
    return status;
}

}  // namespace ZevoPkg
