// search-index.json: one flat entry per symbol, module, member, policy item
// and report summary, in a fixed family order.
#include <string>

#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "docs/docs_inputs.h"

namespace ZevoPkg {

namespace {

const char* word(bool b) { return b ? "true" : "false"; }

// Keeps the JSON text and the entry list in step: each add writes one object and stores the same
// entry, so the page's table later shows what the JSON holds, in the same order. It owns neither
// target, and both must outlive it.
class EntryWriter {
public:
    EntryWriter(std::string& out, std::vector<PackageDocSearchEntry>& entries) : out_(out), entries_(entries) {}

    void add(PackageDocSearchEntry e) {
        // The list doubles as the "first entry" marker, so it must be empty when writing starts.
        // The separator goes before every entry but the first: three entries get two commas and
        // none trails.
        if (!entries_.empty()) out_ += ",\n";
        out_ += "    {\"type\": " + json_quote(e.type) + ", \"kind\": " + json_quote(e.kind) +
                ", \"name\": " + json_quote(e.name) + ", \"title\": " + json_quote(e.title) +
                ", \"text\": " + json_quote(e.text) + ", \"source\": " +
                json_quote(path_to_generic_utf8(e.source)) +
                ", \"line\": " + (e.line > 0 ? std::to_string(e.line) : "null") + "}";
        // Comes last because the move may leave the entry's strings empty, and the JSON above
        // still reads them.
        entries_.push_back(std::move(e));
    }

private:
    std::string& out_;
    std::vector<PackageDocSearchEntry>& entries_;
};

// Call only when the policy text is not empty; the first entry stands for the file itself and is
// written without looking at any field.
void tool_policy_entries(const PackageDocToolPolicy& t, EntryWriter& w) {
    const std::string p = path_to_generic_utf8(kToolPolicyManifest);
    auto add = [&](const char* kind, const std::string& name, const std::string& title, const std::string& text) {
        w.add({"tool_policy", kind, name, title, text, kToolPolicyManifest, 0});
    };
    add("policy", p, "Tool Policy", "package tool policy " + p);
    // The name holds the bare value and the text a searchable phrase: tool fetch gets the title
    // "tool fetch" and a text starting with "allowed tool fetch from".
    for (const std::string& s : t.tools) add("tool", s, "tool " + s, "allowed tool " + s + " from " + p);
    for (const std::string& s : t.http_methods)
        add("http_method", s, "HTTP " + s, "allowed HTTP method " + s + " from " + p);
    for (const std::string& s : t.url_prefixes)
        add("url_prefix", s, "URL prefix " + s, "allowed URL prefix " + s + " from " + p);
    for (const std::string& s : t.allowed_headers)
        add("allowed_header", s, "Allowed header " + s, "allowed HTTP header " + s + " from " + p);
    // Only the header's name enters the index; the value appears in the page's summary table.
    for (const auto& [name, value] : t.required_headers)
        add("required_header", name, "Required header " + name, "required HTTP header " + name + " from " + p);
    for (const std::string& s : t.command_prefixes)
        add("command_prefix", s, "Command prefix " + s, "allowed shell command prefix from " + p);
    // For limits the name is the policy key and the number stands in the text. An unset limit gets
    // no entry, unlike the page, which prints "unspecified".
    if (t.max_body_bytes)
        add("limit", "max_body_bytes", "Max body bytes",
            "tool policy max_body_bytes " + docs_whole_number(*t.max_body_bytes));
    if (t.max_timeout)
        add("limit", "max_timeout", "Max timeout", "tool policy max_timeout " + docs_six_decimals(*t.max_timeout));
    // An explicit false gets an entry too, since the test is for presence. One operand has to be a
    // std::string, as two C strings cannot be added.
    if (t.allow_shell) add("shell", "allow_shell", "Shell allowed", std::string("tool policy allow_shell ") + word(*t.allow_shell));
    // Same precedence as on the page: the flag wins over the text, so at most one entry is named
    // approval.
    if (t.approval_flag)
        add("approval", "approval", "Approval policy", std::string("tool policy approval ") + word(*t.approval_flag));
    else if (t.approval_text)
        add("approval", "approval", "Approval policy", "tool policy approval " + *t.approval_text);
    // Records that a token exists, never its value. The message entry below likewise says only
    // that one is configured.
    if (t.approval_token_configured)
        add("approval", "approval_token", "Approval token", "tool policy approval token configured");
    if (t.approval_message)
        add("approval", "approval_message", "Approval message", "tool policy approval message configured");
}

// Mirrors the tool policy entries: one for the file, then one per listed value, then quotas that
// are set. The caller checks first that the policy text is not empty.
void plugin_policy_entries(const PackageDocPluginPolicy& pp, EntryWriter& w) {
    const std::string q = path_to_generic_utf8(kPluginPolicyManifest);
    auto add = [&](const char* kind, const std::string& name, const std::string& title, const std::string& text) {
        w.add({"plugin_policy", kind, name, title, text, kPluginPolicyManifest, 0});
    };
    add("policy", q, "Plugin Policy", "package native plugin policy " + q);
    if (pp.sandbox) add("sandbox", *pp.sandbox, "Plugin sandbox " + *pp.sandbox, "plugin sandbox " + *pp.sandbox + " from " + q);
    for (const std::string& s : pp.manifests)
        add("manifest", s, "Plugin manifest " + s, "allowed plugin manifest " + s + " from " + q);
    for (const std::string& s : pp.allowed_exports)
        add("allowed_export", s, "Plugin export " + s, "allowed plugin export " + s + " from " + q);
    for (const std::string& s : pp.host_capabilities)
        add("host_capability", s, "Plugin host capability " + s, "allowed plugin host capability " + s + " from " + q);
    if (pp.max_memory_bytes)
        add("quota", "max_memory_bytes", "Plugin max memory bytes",
            "plugin max_memory_bytes " + docs_whole_number(*pp.max_memory_bytes));
    if (pp.max_call_ms)
        add("quota", "max_call_ms", "Plugin max call ms", "plugin max_call_ms " + docs_whole_number(*pp.max_call_ms));
}

// Each report that was found gives one summary entry. Its text is built piece by piece and leaves
// out unset fields, so a test report with only ok and a total of 12 ends in "ok true total 12".
void report_entries(const PackageDocInputs& in, EntryWriter& w) {
    if (const PackageDocBenchmark& b = in.benchmark; b.present) {
        std::string text = "benchmark report " + path_to_generic_utf8(b.report);
        if (b.speedup) text += " jit speedup " + docs_ratio(*b.speedup) + "x";
        if (b.faster_than_python) text += " zevo python speed " + docs_ratio(*b.faster_than_python) + "x";
        w.add({"benchmark", "performance", "benchmark", "Benchmark Summary", text, b.report, 0});
    }
    if (const PackageDocTestReport& r = in.tests; r.found) {
        std::string text = "package test report " + path_to_generic_utf8(r.report);
        if (r.ok) text += std::string(" ok ") + word(*r.ok);
        if (r.total) text += " total " + docs_whole_number(*r.total);
        if (r.passed) text += " passed " + docs_whole_number(*r.passed);
        if (r.failed) text += " failed " + docs_whole_number(*r.failed);
        w.add({"test", "verification", "tests", "Test Summary", text, r.report, 0});
    }
    if (const PackageDocAuditReport& r = in.audit; r.found) {
        std::string text = "security audit report " + path_to_generic_utf8(r.report);
        if (r.passed) text += std::string(" passed ") + word(*r.passed);
        // Added without a test, because the count falls back to the number of findings kept when
        // the report gives none.
        text += " findings " + docs_audit_finding_count(r);
        w.add({"audit", "security", "audit", "Security Audit Summary", text, r.report, 0});
        for (const PackageDocAuditFinding& f : r.findings) {
            // A finding without a kind is indexed as "finding", so kind, name and title are not
            // left blank.
            const std::string k = f.kind.empty() ? "finding" : f.kind;
            // An empty message is replaced by a phrase built from the kind, and an empty file by
            // the report's path. The explicit path conversion gives both branches of the choice
            // the same type.
            w.add({"audit", k, k, "Audit " + k, f.message.empty() ? "audit finding " + k : f.message,
                   f.file.empty() ? r.report : std::filesystem::path(f.file), f.line});
        }
    }
    if (const PackageDocQualityReport& r = in.quality; r.found) {
        std::string text = "package quality report " + path_to_generic_utf8(r.report);
        if (r.score) text += " score " + docs_whole_number(*r.score);
        if (r.possible) text += "/" + docs_whole_number(*r.possible);
        if (r.grade) text += " grade " + *r.grade;
        if (r.passed) text += std::string(" passed ") + word(*r.passed);
        w.add({"quality", "readiness", "quality", "Quality Summary", text, r.report, 0});
    }
}

}  // namespace

// Must run before render_docs_page, which takes the filled list. The family order is symbols,
// modules with their members, tool policy, plugin policy, reports.
std::string render_docs_search_index(const PackageDocInputs& in, std::vector<PackageDocSearchEntry>& entries) {
    // Drops entries left from an earlier call; besides duplicating them, they would make the
    // writer put a comma before the first object.
    entries.clear();
    std::string out = "{\n  \"name\": " + json_quote(in.name) + ",\n  \"version\": " + json_quote(in.version) +
                      ",\n  \"entries\": [\n";
    EntryWriter w(out, entries);
    for (const PackageDocSymbol& s : in.symbols) {
        // The name serves as title too. The text repeats kind, name and signature and ends in
        // file:line, so one field is enough for a full-text search.
        w.add({"symbol", s.kind, s.name, s.name,
               s.kind + " " + s.name + " " + s.signature + " " + path_to_generic_utf8(s.file) + ":" +
                   std::to_string(s.line),
               s.file, s.line});
    }
    for (const auto& [module, members] : in.modules) {
        // Written before the members and even when there are none, so such a module is found in
        // the index although the page's module table has no row for it.
        w.add({"stdlib_module", "module", module, module, "standard library module " + module, "builtin:" + module, 0});
        for (const PackageInfoSymbol& m : members) {
            const std::string name = module + "." + m.name;
            w.add({"stdlib_symbol", m.kind, name, name, "standard library " + m.signature + " " + m.source, m.source,
                   m.line});
        }
    }
    // The policy functions do not check this themselves; without the test, a package with no
    // policy would still get an entry for the file.
    if (!in.tool_policy.text.empty()) tool_policy_entries(in.tool_policy, w);
    if (!in.plugin_policy.text.empty()) plugin_policy_entries(in.plugin_policy, w);
    report_entries(in, w);
    // With no entries the array holds only whitespace, which is still valid JSON.
    return out + "\n  ]\n}\n";
}

}  // namespace ZevoPkg
