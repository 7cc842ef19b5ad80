/*
 * Gathers symbols and package facts from two kinds of input and writes them as one JSON document.
 * Local sources are read whole and matched line by line. A registry answer is not parsed into a
 * tree: its fields are looked up by key and its symbols found with a pattern. Both ways fill the
 * same symbol records, so the writer needs no knowledge of where a report came from. An optional
 * value that was not found stays an empty text until the writer turns it into null.
 */
#include "docs/package_info.h"

#include <cstdint>
#include <memory>

#include "base/regex_wrapper.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "docs/source_patterns.h"

namespace ZevoPkg {

namespace {

using RegexPtr = std::shared_ptr<const ZevoStd::Regex>;

// Matches at the start of a line after optional blanks, and needs a blank between keyword and
// name: "  func add do" gives "func" and "add", while "function x" gives nothing. The static
// pointer is compiled on first use and lives until the program ends, which keeps the returned
// reference valid.
const ZevoStd::Regex& declaration_pattern() {
    static const RegexPtr re = ZevoStd::Regex::compile(R"re(^\s*(func|class|struct|enum)\s+([A-Za-z_][A-Za-z0-9_]*))re");
    return *re;
}

void scan_file(const std::filesystem::path& file, std::vector<PackageInfoSymbol>& out) {
    const std::string text = read_all(file);
    const std::string source = path_to_generic_utf8(file);
    for_each_source_line(text, [&](std::string_view line, const std::string& trimmed, std::int32_t line_no,
                                   int depth) {
        // Declarations are tried first and at any depth, so a method inside a class block is
        // collected too.
        ZevoStd::RegexMatches decl(declaration_pattern(), line);
        if (decl.next()) {
            const std::string_view word = decl.group(1);
            // "func" is stored as "function", the kind print_functions filters on; the other
            // keywords are their own kind. The trimmed line serves as the signature.
            out.push_back({word == "func" ? "function" : std::string(word), std::string(decl.group(2)), trimmed,
                           source, line_no});
            // This leaves the lambda, not scan_file: the scan goes on with the next line.
            return;
        }
        std::string_view name;
        // depth is the nesting before this line. In "func f do", "x is 1", "end" the middle line
        // has depth 1 and is skipped. The name is a view into trimmed, so it is copied into the
        // symbol at once.
        if (depth == 0 && constant_declaration(trimmed, name))
            out.push_back({"constant", std::string(name), trimmed, source, line_no});
    });
}

// The text goes into the document without quotes, so it must already be a JSON number, true or
// false.
std::string number_or_null(const std::string& text) { return text.empty() ? "null" : text; }

}  // namespace

std::vector<PackageInfoSymbol> collect_local_info_symbols(const std::vector<std::filesystem::path>& files) {
    std::vector<PackageInfoSymbol> symbols;
    for (const std::filesystem::path& file : files) scan_file(file, symbols);
    return symbols;
}

PackageInfoReport read_registry_package_answer(std::string_view answer, std::string_view default_name,
                                               std::string_view default_version) {
    PackageInfoReport r;
    r.source = "registry";
    r.package = manifest_field(answer, "name", default_name);
    r.version = manifest_field(answer, "version", default_version);
    r.owner = manifest_string_field(answer, "owner", "");
    r.bundle = manifest_string_field(answer, "bundle", "");
    json_number_field_text(answer, "speedup", r.speedup);
    // The camel-case key is tried first and the snake-case one when that yields nothing. The
    // finding count below is read the same way.
    if (!json_number_field_text(answer, "zevoFasterByPython", r.faster))
        json_number_field_text(answer, "zevo_faster_by_python", r.faster);
    // The audit values are searched in this object's text alone, so a "passed" elsewhere in the
    // answer is not taken for the audit's.
    const std::string audit = json_object_field(answer, "audit");
    r.audit_present = !audit.empty();
    // The search for the key tells a missing value from a false one: an audit of
    // {"finding_count":2} leaves audit_passed empty, which is written as null, not false.
    if (audit.find("\"passed\"") != std::string::npos)
        r.audit_passed = json_bool_field_near(audit, "passed", false) ? "true" : "false";
    if (!json_number_field_text(audit, "finding_count", r.finding_count))
        json_number_field_text(audit, "findingCount", r.finding_count);

    ZevoStd::RegexMatches objects(kind_object_pattern(), answer);
    while (objects.next()) {
        const std::string_view object = objects.group(0);
        PackageInfoSymbol s;
        s.kind = manifest_string_field(object, "kind", "");
        s.name = manifest_string_field(object, "name", "");
        // The pattern also accepts an empty kind and does not ask for a name, so incomplete
        // objects are dropped here.
        if (s.kind.empty() || s.name.empty()) continue;
        s.signature = manifest_string_field(object, "signature", "");
        s.source = manifest_string_field(object, "source", "");
        std::string number;
        if (json_number_field_text(object, "line", number)) s.line = line_from_number_text(number);
        r.symbols.push_back(std::move(s));
    }
    return r;
}

std::string package_info_json(const PackageInfoReport& r) {
    std::string out = "{\n  \"schema\": \"zevo.package.info.v1\",\n  \"passed\": true,\n";
    // The table order is the key order in the document. It holds pointers into r, so no text is
    // copied before it is quoted.
    const std::pair<const char*, const std::string*> texts[] = {
        {"query", &r.query}, {"source", &r.source}, {"package", &r.package}, {"version", &r.version},
        {"path", &r.path},   {"owner", &r.owner},   {"bundle", &r.bundle},
    };
    for (const auto& [key, value] : texts) out += std::string("  \"") + key + "\": " + json_quote(*value) + ",\n";
    out += "  \"benchmark\": {\n    \"speedup\": " + number_or_null(r.speedup) +
           ",\n    \"zevo_faster_by_python\": " + number_or_null(r.faster) + "\n  },\n";
    // Without an audit the other two values are null whatever their texts hold.
    out += "  \"audit\": {\n    \"present\": " + std::string(r.audit_present ? "true" : "false") +
           ",\n    \"passed\": " + (r.audit_present ? number_or_null(r.audit_passed) : "null") +
           ",\n    \"finding_count\": " + (r.audit_present ? number_or_null(r.finding_count) : "null") + "\n  },\n";
    out += "  \"symbol_count\": " + std::to_string(r.symbols.size()) + ",\n  \"symbols\": [\n";
    // A comma follows each entry but the last, and an empty list leaves a valid empty array.
    for (std::size_t i = 0; i < r.symbols.size(); ++i) {
        const PackageInfoSymbol& s = r.symbols[i];
        out += "    {\"kind\":" + json_quote(s.kind) + ",\"name\":" + json_quote(s.name) +
               ",\"signature\":" + json_quote(s.signature) + ",\"source\":" + json_quote(s.source) +
               ",\"line\":" + std::to_string(s.line) + "}" + (i + 1 < r.symbols.size() ? ",\n" : "\n");
    }
    out += "  ]\n}\n";
    return out;
}

}  // namespace ZevoPkg
