// zevopkg docs [outdir] [--json report.json]: generate the package's
// documentation and, on request, report what was written, read back from
// the files on disk.
#include <iostream>
#include <map>
#include <memory>
#include <system_error>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "docs/docs_command.h"
#include "docs/docs_inputs.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Compares with the six characters directly, so the result depends neither on the locale nor on
// the sign of char, as std::isspace would.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// After `"key"` at `at`: the index just past `\s*:`, or npos.
std::size_t past_colon(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at < text.size() && text[at] == ':' ? at + 1 : std::string_view::npos;
}

// Each `"key"\s*:\s*"..."` left to right, without overlap: the string body
// as written.
template <class Visit>
void for_each_string_value(std::string_view text, std::string_view key, Visit visit) {
    std::size_t at = 0, begin = 0, end = 0;
    // Each search runs on the rest of the text, so begin and end are offsets from at; the step
    // below also passes the closing quote.
    while (at < text.size() && find_string_value(text.substr(at), key, begin, end)) {
        visit(text.substr(at + begin, end - begin));
        at += end + 1;
    }
}

// A plain substring test: any quoted occurrence of the word counts.
bool quoted_key_present(const std::string& api, const char* key) {
    return api.find("\"" + std::string(key) + "\"") != std::string::npos;
}

const char* word(bool b) { return b ? "true" : "false"; }

// 7.9 gives "7" and 0.5 gives "0". Writing the test as !(v > 0) also sends NaN to "0", along with
// zero and negative values.
std::string count_text(double v) {
    // Truncation toward zero into an unsigned count.
    if (!(v > 0)) return "0";
    // As a double this literal is rounded up to 2^64, the first value that does not fit.
    // Converting such a value to the integer type would be undefined, so it is capped beforehand.
    if (v >= 18446744073709551615.0) return "18446744073709551615";
    return std::to_string(static_cast<std::uint64_t>(v));
}

struct DocsOptions {
    fs::path out_dir{"docs"};
    std::string out_dir_text = "docs";
    fs::path report;
    bool help = false;
};

// Prints its own message before returning false, so the caller only has to stop. Help ends the
// parsing at once: arguments after it are not checked, but a mistake before it still fails. When
// --json is repeated, the last path wins.
bool parse_docs_options(const Args& args, DocsOptions& o) {
    // A flag of its own is needed because out_dir already holds its default, so its value cannot
    // show whether a directory was given.
    bool have_dir = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            if (i + 1 >= args.size()) {
                err("docs --json requires an output path");
                return false;
            }
            o.report = fs::path(args[++i]);
        } else if (a.rfind("--json=", 0) == 0) {
            // Seven is the length of "--json=", so nothing follows the equals sign.
            if (a.size() == 7) {
                err("docs --json requires an output path");
                return false;
            }
            o.report = fs::path(a.substr(7));
        } else if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        } else {
            if (have_dir) {
                err("docs accepts one output directory and optional --json");
                return false;
            }
            have_dir = true;
            o.out_dir = fs::path(a);
            o.out_dir_text = a;
        }
    }
    return true;
}

}  // namespace

std::uint64_t file_size_or_zero(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // On failure file_size returns the largest uintmax_t value, so the error code must be checked
    // before the size is used.
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::size_t json_field_occurrences(std::string_view text, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t count = 0, at = 0;
    while ((at = text.find(quoted, at)) != std::string_view::npos) {
        const std::size_t p = past_colon(text, at + quoted.size());
        // A quoted word with no colon after it is a value, not a key. For the key "type", the text
        // "type": "type" therefore counts once.
        if (p == std::string_view::npos) {
            at += 1;
            continue;
        }
        ++count;
        at = p;
    }
    return count;
}

// Expects exactly one space after the colon, which is narrower than json_field_occurrences:
// "type":"test" is not counted. The value is compared as written, so one that needs escaping has
// to be passed in escaped.
std::size_t json_string_field_value_occurrences(std::string_view text, std::string_view key, std::string_view value) {
    const std::string needle = "\"" + std::string(key) + "\": \"" + std::string(value) + "\"";
    std::size_t count = 0, at = 0;
    while ((at = text.find(needle, at)) != std::string_view::npos) {
        ++count;
        at += needle.size();
    }
    return count;
}

// Has to run after the files are written, since sizes, symbol counts and presence flags come from
// reading them back. Package name and version are the exception: they come from the manifest under
// root, with the same defaults the generator uses.
std::string docs_report_json(const fs::path& root, const fs::path& out_dir, const std::string& out_dir_text,
                             std::uint64_t unscanned_lines) {
    const std::string manifest = read_all(root / kManifest);
    const std::string name = manifest_field(manifest, "name", project_name_from_cwd());
    const std::string version = manifest_field(manifest, "version", "0.0.0");
    const fs::path index = out_dir / "index.html", api_path = out_dir / "api.json",
                   search_path = out_dir / "search-index.json";
    const std::string api = read_all(api_path), search = read_all(search_path);

    // The fallback, the number of "kind" keys in the file, is worked out before the call even when
    // the count is stated.
    const double symbols = manifest_number_field(api, "package_symbol_count",
                                                 static_cast<double>(json_field_occurrences(api, "kind")));
    const double modules = manifest_number_field(api, "stdlib_module_count", 0);
    const double stdlib_symbols = manifest_number_field(api, "stdlib_symbol_count", 0);
    const std::size_t entries = json_field_occurrences(search, "type");

    // Each section is cut out first because they share key names: tests, audit and quality each
    // have a "passed", which a search of the whole file could not tell apart.
    const std::string tests = json_object_field(api, "tests"), audit = json_object_field(api, "audit"),
                      quality = json_object_field(api, "quality");
    const bool test_present = !tests.empty();
    const bool audit_present = quoted_key_present(api, "audit");
    const bool quality_present = quoted_key_present(api, "quality");

    // Gives null both for a missing section and for a section without the key, so false appears
    // only where it was stated.
    auto optional_bool = [](bool present, const std::string& text, const char* key) -> std::string {
        if (!present) return "null";
        bool found = false;
        const bool v = manifest_bool_field(text, key, false, &found);
        return found ? word(v) : "null";
    };
    auto number_or_zero = [](bool present, const std::string& text, const char* key) -> std::string {
        if (!present) return "0";
        return count_text(manifest_number_field(text, key, 0));
    };

    // The map keeps the types sorted by name, so the output does not depend on the order of the
    // search entries. Names are unescaped before counting, so two spellings of one name share a
    // count.
    std::map<std::string, std::uint64_t> types;
    for_each_string_value(search, "type", [&](std::string_view body) { ++types[json_unescape(body)]; });
    std::string type_counts = "{";
    for (const auto& [type, n] : types) {
        if (type_counts.size() > 1) type_counts += ", ";
        type_counts += json_quote(type) + ": " + std::to_string(n);
    }
    type_counts += "}";

    // The vector's order is the order of the report. Values are inserted as they stand, so text
    // must be quoted here. "passed" can be a constant because cmd_docs asks for the report only
    // after generation has succeeded.
    const std::vector<std::pair<const char*, std::string>> lines = {
        {"schema", json_quote("zevo.package.docs.v1")},
        {"package", json_quote(name)},
        {"version", json_quote(version)},
        {"passed", "true"},
        {"root", json_quote(path_to_generic_utf8(root))},
        {"out_dir", json_quote(path_to_generic_utf8(fs::path(out_dir_text)))},
        {"index", json_quote(path_to_generic_utf8(index))},
        {"api", json_quote(path_to_generic_utf8(api_path))},
        {"search_index", json_quote(path_to_generic_utf8(search_path))},
        {"index_bytes", std::to_string(file_size_or_zero(index))},
        {"api_bytes", std::to_string(file_size_or_zero(api_path))},
        {"search_index_bytes", std::to_string(file_size_or_zero(search_path))},
        {"symbol_count", count_text(symbols)},
        {"unscanned_line_count", std::to_string(unscanned_lines)},
        {"stdlib_module_count", count_text(modules)},
        {"stdlib_symbol_count", count_text(stdlib_symbols)},
        {"search_entry_count", std::to_string(entries)},
        {"tool_policy_present", word(quoted_key_present(api, "toolPolicy"))},
        {"plugin_policy_present", word(quoted_key_present(api, "pluginPolicy"))},
        {"benchmark_present", word(quoted_key_present(api, "benchmark"))},
        {"test_present", word(test_present)},
        {"audit_present", word(audit_present)},
        {"quality_present", word(quality_present)},
        {"test_ok", optional_bool(test_present, tests, "ok")},
        {"test_total", number_or_zero(test_present, tests, "total")},
        {"test_passed", number_or_zero(test_present, tests, "passed")},
        {"test_failed", number_or_zero(test_present, tests, "failed")},
        {"audit_passed", optional_bool(audit_present, audit, "passed")},
        {"audit_finding_count", number_or_zero(audit_present, audit, "findingCount")},
        {"quality_passed", optional_bool(quality_present, quality, "passed")},
        {"quality_score", number_or_zero(quality_present, quality, "score")},
        {"tool_policy_search_entry_count", std::to_string(json_string_field_value_occurrences(search, "type", "tool_policy"))},
        {"plugin_policy_search_entry_count",
         std::to_string(json_string_field_value_occurrences(search, "type", "plugin_policy"))},
        {"benchmark_search_entry_count", std::to_string(json_string_field_value_occurrences(search, "type", "benchmark"))},
        {"test_search_entry_count", std::to_string(json_string_field_value_occurrences(search, "type", "test"))},
        {"audit_search_entry_count", std::to_string(json_string_field_value_occurrences(search, "type", "audit"))},
        {"quality_search_entry_count", std::to_string(json_string_field_value_occurrences(search, "type", "quality"))},
        {"search_entry_type_counts", type_counts},
    };
    std::string out = "{\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ",\n";
        out += "  \"" + std::string(lines[i].first) + "\": " + lines[i].second;
    }
    return out + "\n}\n";
}

int cmd_docs(const Args& args) {
    DocsOptions o;
    if (!parse_docs_options(args, o)) return 1;
    if (o.help) {
        std::cout << "Usage: zevopkg docs [outdir] [--json report.json]\n";
        return 0;
    }
    const fs::path root = fs::current_path();
    fs::path index;
    std::uint64_t unscanned = 0;
    // The three empty paths leave the quality, audit and test reports to be found through the
    // manifest keys or the usual candidate files.
    if (!generate_package_docs(root, o.out_dir, index, {}, {}, {}, &unscanned)) {
        err("failed to write docs");
        return 1;
    }
    if (unscanned) info(std::to_string(unscanned) + " line(s) too complex to scan were left out of the docs");
    if (!o.report.empty()) {
        // When this write fails the command returns 1, but the documentation written before it
        // stays on disk.
        if (!write_all(o.report, docs_report_json(root, o.out_dir, o.out_dir_text, unscanned))) {
            err("failed to write docs JSON report: " + path_to_generic_utf8(o.report));
            return 1;
        }
        ok("docs report written: " + path_to_generic_utf8(o.report));
    }
    ok("generated docs at " + path_to_generic_utf8(index));
    return 0;
}

}  // namespace ZevoPkg
