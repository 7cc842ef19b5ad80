// api.json: the package's API, the built-in modules and the optional
// policy, benchmark and report sections.
#include <string>

#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "docs/docs_inputs.h"

namespace ZevoPkg {

namespace {

// The separator goes before each item but the first, so one item gives ["a"] and an empty list
// gives [].
std::string string_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_quote(items[i]);
    return out + "]";
}

std::string string_object(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = "{";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        out += (i ? ", " : "") + json_quote(pairs[i].first) + ": " + json_quote(pairs[i].second);
    return out + "}";
}

// These helpers turn a missing value into JSON null, so a reader can tell it from a stated 0 or
// false. A whole number drops its fraction: 2.9 is written as 2.
std::string whole_or_null(const std::optional<double>& v) { return v ? docs_whole_number(*v) : "null"; }
std::string ratio_or_null(const std::optional<double>& v) { return v ? docs_ratio(*v) : "null"; }
std::string bool_or_null(const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : "null"; }
std::string text_or_null(const std::optional<std::string>& v) { return v ? json_quote(*v) : "null"; }
// The path is turned into generic UTF-8 text first, so its separators come out as forward slashes.
std::string path_quote(const std::filesystem::path& p) { return json_quote(path_to_generic_utf8(p)); }

using Fields = std::vector<std::pair<const char*, std::string>>;

// Appends one named object to an unfinished outer object. It starts with the comma that ends the
// member before it, and closes its own brace without a comma or line break, so sections can follow
// one another in any number. The field values are inserted as they stand and must already be JSON
// text; the keys are not escaped either.
void section(std::string& out, const char* key, const Fields& fields) {
    out += ",\n  \"" + std::string(key) + "\": {\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ",\n";
        out += "    \"" + std::string(fields[i].first) + "\": " + fields[i].second;
    }
    out += "\n  }";
}

// The indentation fits a field value inside section. With no findings the result is a bracket pair
// with a line break between, still a valid array.
std::string findings_list(const std::vector<PackageDocAuditFinding>& findings) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const PackageDocAuditFinding& f = findings[i];
        out += "      {\"kind\": " + json_quote(f.kind) + ", \"message\": " + json_quote(f.message) +
               ", \"source\": " + json_quote(f.file) + ", \"line\": " + std::to_string(f.line) + "}" +
               (i + 1 < findings.size() ? ",\n" : "\n");
    }
    return out + "    ]";
}

}  // namespace

// A count stated by the report wins over the length of the list: a report that states 5 while 3
// findings could be read gives 5, and one without a count gives 3.
std::string docs_audit_finding_count(const PackageDocAuditReport& audit) {
    return audit.finding_count ? docs_whole_number(*audit.finding_count) : std::to_string(audit.findings.size());
}

// Builds the whole text in memory: the fixed members first, then each optional section whose input
// was found. The count keys written here are the ones docs_report_json reads back from api.json,
// so renaming one changes that report as well.
std::string render_docs_api_json(const PackageDocInputs& in) {
    std::string out = "{\n";
    out += "  \"name\": " + json_quote(in.name) + ",\n";
    out += "  \"version\": " + json_quote(in.version) + ",\n";
    out += "  \"package_symbol_count\": " + std::to_string(in.symbols.size()) + ",\n";
    out += "  \"stdlib_module_count\": " + std::to_string(in.modules.size()) + ",\n";
    out += "  \"stdlib_symbol_count\": " + std::to_string(in.stdlib_symbol_total) + ",\n";
    out += "  \"symbols\": [\n";
    for (std::size_t i = 0; i < in.symbols.size(); ++i) {
        const PackageDocSymbol& s = in.symbols[i];
        out += "    {\"kind\": " + json_quote(s.kind) + ", \"name\": " + json_quote(s.name) +
               ", \"signature\": " + json_quote(s.signature) + ", \"source\": " + path_quote(s.file) +
               ", \"line\": " + std::to_string(s.line) + "}" + (i + 1 < in.symbols.size() ? ",\n" : "\n");
    }
    out += "  ],\n  \"stdlibModules\": [\n";
    for (std::size_t i = 0; i < in.modules.size(); ++i) {
        const auto& [module, members] = in.modules[i];
        out += "    {\"name\": " + json_quote(module) + ", \"symbol_count\": " + std::to_string(members.size()) +
               ", \"symbols\": [";
        for (std::size_t j = 0; j < members.size(); ++j) {
            const PackageInfoSymbol& m = members[j];
            out += (j ? ", " : "") + std::string("{\"kind\": ") + json_quote(m.kind) + ", \"name\": " +
                   json_quote(m.name) + ", \"signature\": " + json_quote(m.signature) +
                   ", \"source\": " + json_quote(m.source) + ", \"line\": " + std::to_string(m.line) + "}";
        }
        out += std::string("]}") + (i + 1 < in.modules.size() ? ",\n" : "\n");
    }
    // The array is closed without a comma or line break, because section supplies the comma if one
    // follows and the return statement ends the last member.
    out += "  ]";

    // A policy counts as present when its text is not empty, so an empty policy file gives no
    // section.
    if (const PackageDocToolPolicy& t = in.tool_policy; !t.text.empty()) {
        // The approval setting may have been read as a flag or as text. The flag is preferred:
        // true is written bare, a text is written quoted, and neither gives null.
        const std::string approval = t.approval_flag ? bool_or_null(t.approval_flag) : text_or_null(t.approval_text);
        // Only the presence of an approval token is written, not the token. The timeout keeps six
        // decimals, so 2.5 becomes 2.500000, while the body limit is cut to a whole number.
        section(out, "toolPolicy",
                {{"source", path_quote(kToolPolicyManifest)},
                 {"tools", string_list(t.tools)},
                 {"urlPrefixes", string_list(t.url_prefixes)},
                 {"httpMethods", string_list(t.http_methods)},
                 {"allowedHeaders", string_list(t.allowed_headers)},
                 {"requiredHeaders", string_object(t.required_headers)},
                 {"maxBodyBytes", whole_or_null(t.max_body_bytes)},
                 {"maxTimeout", t.max_timeout ? docs_six_decimals(*t.max_timeout) : "null"},
                 {"allowShell", bool_or_null(t.allow_shell)},
                 {"commandPrefixes", string_list(t.command_prefixes)},
                 {"approval", approval},
                 {"approvalTokenConfigured", t.approval_token_configured ? "true" : "false"},
                 {"approvalMessage", text_or_null(t.approval_message)}});
    }
    if (const PackageDocPluginPolicy& p = in.plugin_policy; !p.text.empty()) {
        section(out, "pluginPolicy",
                {{"source", path_quote(kPluginPolicyManifest)},
                 {"sandbox", text_or_null(p.sandbox)},
                 {"manifests", string_list(p.manifests)},
                 {"allowedExports", string_list(p.allowed_exports)},
                 {"hostCapabilities", string_list(p.host_capabilities)},
                 {"maxMemoryBytes", whole_or_null(p.max_memory_bytes)},
                 {"maxCallMs", whole_or_null(p.max_call_ms)}});
    }
    if (const PackageDocBenchmark& b = in.benchmark; b.present) {
        // Ratios are rounded to three decimals, so 1.23456 is written as 1.235.
        section(out, "benchmark",
                {{"source", path_quote(b.report)},
                 {"speedup", ratio_or_null(b.speedup)},
                 {"zevoFasterByPython", ratio_or_null(b.faster_than_python)}});
    }
    if (const PackageDocTestReport& r = in.tests; r.found) {
        section(out, "tests",
                {{"source", path_quote(r.report)},
                 {"ok", bool_or_null(r.ok)},
                 {"total", whole_or_null(r.total)},
                 {"passed", whole_or_null(r.passed)},
                 {"failed", whole_or_null(r.failed)},
                 {"jit", bool_or_null(r.jit)}});
    }
    if (const PackageDocAuditReport& r = in.audit; r.found) {
        section(out, "audit",
                {{"source", path_quote(r.report)},
                 {"passed", bool_or_null(r.passed)},
                 {"findingCount", docs_audit_finding_count(r)},
                 {"findings", findings_list(r.findings)}});
    }
    if (const PackageDocQualityReport& r = in.quality; r.found) {
        section(out, "quality",
                {{"source", path_quote(r.report)},
                 {"score", whole_or_null(r.score)},
                 {"possible", whole_or_null(r.possible)},
                 {"grade", text_or_null(r.grade)},
                 {"passed", bool_or_null(r.passed)},
                 {"warnings", whole_or_null(r.warnings)},
                 {"errors", whole_or_null(r.errors)}});
    }
    return out + "\n}\n";
}

}  // namespace ZevoPkg
