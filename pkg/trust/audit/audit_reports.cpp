// The audit's two report files: the JSON report the documentation reads
// back and the SARIF 2.1.0 log for code-scanning tools.
#include "trust/audit/audit_reports.h"

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "core/host_text.h"
#include "core/json_text.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Builds both report texts by joining strings, with no state kept between calls and nothing
// written to disk. Both walk the same finding list in its order, shorten each file through
// audit_report_file_path and escape text taken from findings with json_escape. The SARIF log needs
// a first pass that collects one rule per kind, because its rule table comes before the results
// that refer to it.
constexpr const char* kSarifSchema = "https://docs.oasis-open.org/sarif/sarif/v2.1.0/os/schemas/sarif-schema-2.1.0.json";

bool alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The fragment starts with its own comma so that it can follow the message object directly; an
// empty file yields no text, which leaves the result valid without a location.
std::string sarif_location(const std::string& file, std::int32_t line) {
    if (file.empty()) return "";
    std::string part = ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"" + json_escape(file) +
                       "\",\"uriBaseId\":\"SRCROOT\"}";
    if (line > 0) part += ",\"region\":{\"startLine\":" + std::to_string(line) + "}";
    return part + "}}]";
}

// JSON allows no comma after the last item: with size 3, items 0 and 1 get one and item 2 gets
// only the newline.
const char* separator(std::size_t i, std::size_t size) { return i + 1 < size ? ",\n" : "\n"; }

}  // namespace

// Lowercases ASCII letters and turns each run of other bytes into one '-': "native ffi/plugin"
// becomes zevo.audit.native-ffi-plugin. The head's final '.' stops a leading '-' and also ends the
// trimming loop.
std::string audit_sarif_rule_id(std::string_view kind) {
    const std::string head = "zevo.audit.";
    std::string id = head;
    for (const char byte : kind) {
        const auto c = static_cast<unsigned char>(byte);
        if (alnum(c)) {
            id += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if (id.back() != '-' && id.back() != '.') {
            id += '-';
        }
    }
    while (id.back() == '-') id.pop_back();
    // A kind without a letter or digit adds nothing to the head, so it gets a general id.
    return id.size() == head.size() ? "zevo.audit.finding" : id;
}

std::string audit_report_file_path(const fs::path& root, const fs::path& file) {
    if (file.empty()) return "";
    std::error_code ec;
    const fs::path relative = fs::relative(file, root, ec);
    // A file outside the root would come out as ../x, so it keeps the path it was given.
    if (ec || relative.empty() || path_contains_parent_ref(relative)) return path_to_generic_utf8(file);
    return path_to_generic_utf8(relative);
}

std::string audit_json_report(const fs::path& root, const AuditFindings& findings, int finding_count) {
    std::string text = "{\n  \"version\": 1,\n  \"root\": \"" + json_escape(path_to_generic_utf8(root)) + "\",\n";
    text += "  \"passed\": " + std::string(finding_count == 0 ? "true" : "false") + ",\n";
    text += "  \"finding_count\": " + std::to_string(finding_count) + ",\n  \"findings\": [\n";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const AuditFinding& f = findings[i];
        text += "    {\"kind\":\"" + json_escape(f.kind) + "\",\"message\":\"" + json_escape(f.message) +
                "\",\"file\":\"" + json_escape(audit_report_file_path(root, f.file)) +
                "\",\"line\":" + std::to_string(f.line) + "}" + separator(i, findings.size());
    }
    return text + "  ]\n}\n";
}

std::string audit_sarif_log(const fs::path& root, const AuditFindings& findings) {
    std::map<std::string, std::string> rules;  // kind to rule id, in byte order of kind
    for (const AuditFinding& f : findings) rules.emplace(f.kind, audit_sarif_rule_id(f.kind));
    std::string text = "{\n  \"$schema\": \"" + std::string(kSarifSchema) + "\",\n  \"version\": \"2.1.0\",\n";
    text += "  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": {\n";
    text += "          \"name\": \"zevopkg audit\",\n          \"semanticVersion\": \"1.0.0\",\n          \"rules\": [\n";
    // The map has no index, so this counter tells separator which rule is the last.
    std::size_t i = 0;
    for (const auto& [kind, id] : rules)
        text += "            {\"id\":\"" + json_escape(id) + "\",\"name\":\"" + json_escape(kind) +
                "\",\"shortDescription\":{\"text\":\"Zevo audit: " + json_escape(kind) +
                "\"},\"defaultConfiguration\":{\"level\":\"error\"}}" + separator(i++, rules.size());
    text += "          ]\n        }\n      },\n      \"originalUriBaseIds\": {\n";
    // The closing slash makes relative URIs resolve inside the root; without it the root's last
    // segment would be replaced.
    text += "        \"SRCROOT\": {\"uri\":\"" + json_escape(path_to_generic_utf8(root)) + "/\"}\n      },\n";
    text += "      \"results\": [\n";
    for (i = 0; i < findings.size(); ++i) {
        const AuditFinding& f = findings[i];
        // Each kind was entered by the first loop, so this lookup finds its id and inserts
        // nothing.
        text += "        {\"ruleId\":\"" + json_escape(rules[f.kind]) + "\",\"level\":\"error\",\"message\":{\"text\":\"" +
                json_escape(f.message) + "\"}" + sarif_location(audit_report_file_path(root, f.file), f.line) + "}" +
                separator(i, findings.size());
    }
    return text + "      ]\n    }\n  ]\n}\n";
}

}  // namespace ZevoPkg
