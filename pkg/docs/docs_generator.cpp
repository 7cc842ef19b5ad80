// Gathering a package's documentation inputs and writing the three files.
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/regex_wrapper.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/package_files.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "docs/docs_inputs.h"
#include "docs/source_patterns.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

using RegexPtr = std::shared_ptr<const ZevoStd::Regex>;

// The expression is compiled on the first call and kept for later ones. For "func add(a, b) -> int
// do", group 1 is add, group 2 the parameter list and group 3 int; parameters and return type may
// both be missing, but the word "do" must be there.
const ZevoStd::Regex& function_pattern() {
    static const RegexPtr re = ZevoStd::Regex::compile(
        R"re(^\s*func\s+([A-Za-z_][A-Za-z0-9_]*)\s*(\([^)]*\))?\s*(?:->\s*([^\s]+))?\s*do\b)re");
    return *re;
}

// Group 1 is the keyword and becomes the symbol's kind, group 2 is the name. "class Dog extends
// Animal do" gives kind class and name Dog; the parent is shown just through the signature text.
const ZevoStd::Regex& type_pattern() {
    static const RegexPtr re = ZevoStd::Regex::compile(
        R"re(^\s*(class|struct|enum)\s+([A-Za-z_][A-Za-z0-9_]*)(?:\s+extends\s+([A-Za-z_][A-Za-z0-9_]*))?\s+do\b)re");
    return *re;
}


fs::path relative_or_self(const fs::path& file, const fs::path& root) {
    std::error_code ec;
    fs::path rel = fs::relative(file, root, ec);
    // The condition groups as (ec || rel.empty()). An empty result without an error is possible,
    // for example when the paths have different root names, and then the file's path is shown as
    // given.
    return ec || rel.empty() ? file : rel;
}

// A line the matcher gives up on (its limits) declares nothing it could
// show, and is counted as not scanned.
void scan_doc_file(const fs::path& file, const fs::path& root, std::vector<PackageDocSymbol>& out,
                   std::uint64_t& unscanned) {
    const std::string text = read_all(file);
    const fs::path shown = relative_or_self(file, root);
    // The tests run in a fixed order, function, type, constant, and a match ends the work on that
    // line, so a line gives at most one symbol. The trimmed line serves as the signature.
    for_each_source_line(text, [&](std::string_view, const std::string& trimmed, std::int32_t line_no, int depth) {
        try {
            ZevoStd::RegexMatches func(function_pattern(), trimmed);
            if (func.next()) {
                out.push_back({"function", std::string(func.group(1)), trimmed, shown, line_no});
                return;
            }
            ZevoStd::RegexMatches type(type_pattern(), trimmed);
            if (type.next()) {
                out.push_back({std::string(type.group(1)), std::string(type.group(2)), trimmed, shown, line_no});
                return;
            }
        } catch (const ZevoStd::RegexError&) {
            ++unscanned;
            return;
        }
        std::string_view name;
        // Constants count only at depth 0, while functions and types are taken at every depth.
        if (depth == 0 && constant_declaration(trimmed, name))
            out.push_back({"constant", std::string(name), trimmed, shown, line_no});
    });
}

// The found flag, not the value, decides the result, so a stated 0 stays apart from a missing key.
// bool_of and string_of work the same way.
std::optional<double> number_of(std::string_view text, std::string_view key) {
    bool found = false;
    const double v = manifest_number_field(text, key, 0, &found);
    return found ? std::optional<double>(v) : std::nullopt;
}

std::optional<bool> bool_of(std::string_view text, std::string_view key) {
    bool found = false;
    const bool v = manifest_bool_field(text, key, false, &found);
    return found ? std::optional<bool>(v) : std::nullopt;
}

std::optional<std::string> string_of(std::string_view text, std::string_view key) {
    bool found = false;
    std::string v = manifest_string_field(text, key, "", &found);
    return found ? std::optional<std::string>(std::move(v)) : std::nullopt;
}

void read_tool_policy(PackageDocToolPolicy& p) {
    const std::string& t = p.text;
    p.tools = manifest_string_array(t, "tools");
    p.url_prefixes = manifest_string_array(t, "url_prefixes");
    p.http_methods = manifest_string_array(t, "http_methods");
    p.allowed_headers = manifest_string_array(t, "allowed_headers");
    p.required_headers = manifest_string_object(t, "required_headers");
    p.max_body_bytes = number_of(t, "max_body_bytes");
    p.max_timeout = number_of(t, "max_timeout");
    p.command_prefixes = manifest_string_array(t, "command_prefixes");
    p.allow_shell = bool_of(t, "allow_shell");
    // One key is read twice because its value may be a flag or a text. Both results are kept, and
    // the api.json renderer prefers the flag.
    p.approval_flag = bool_of(t, "approval");
    p.approval_text = string_of(t, "approval");
    p.approval_token_configured = string_of(t, "approval_token").has_value();
    p.approval_message = string_of(t, "approval_message");
}

void read_plugin_policy(PackageDocPluginPolicy& p) {
    const std::string& t = p.text;
    p.sandbox = string_of(t, "sandbox");
    p.manifests = manifest_string_array(t, "manifests");
    p.allowed_exports = manifest_string_array(t, "allowed_exports");
    // The key "exports" is consulted when "allowed_exports" is missing and also when its list is
    // empty.
    if (p.allowed_exports.empty()) p.allowed_exports = manifest_string_array(t, "exports");
    p.host_capabilities = manifest_string_array(t, "host_capabilities");
    p.max_memory_bytes = number_of(t, "max_memory_bytes");
    p.max_call_ms = number_of(t, "max_call_ms");
}

// A manifest value names a file relative to the package root.
fs::path manifest_path(const fs::path& root, const std::string& value) {
    const fs::path p(value);
    return p.is_relative() ? root / p : p;
}

void read_benchmark(const fs::path& root, const std::string& manifest, PackageDocBenchmark& b) {
    const std::string value = manifest_string_field(manifest, "bench_report", "");
    if (value.empty()) return;
    const fs::path file = manifest_path(root, value);
    const std::string text = read_all(file);
    if (text.empty()) return;
    b.present = true;
    b.report = relative_or_self(file, root);
    b.speedup = number_of(text, "speedup");
    b.faster_than_python = number_of(text, "zevo_faster_by_python");
}

void load_test(const std::string& text, PackageDocTestReport& r) {
    r.ok = bool_of(text, "ok");
    r.total = number_of(text, "total");
    r.passed = number_of(text, "passed");
    r.failed = number_of(text, "failed");
    r.jit = bool_of(text, "jit");
}

void load_audit(const std::string& text, PackageDocAuditReport& r) {
    r.passed = bool_of(text, "passed");
    r.finding_count = number_of(text, "finding_count");
    r.findings.clear();
    r.unscanned = 0;
    // The pattern only ever matches a brace-free object, so each such span
    // is matched on its own: one the matcher gives up on is counted and the
    // rest of a huge report is still read.
    const std::string_view all(text);
    // open is the brace under trial. A further opening brace before any closing one means the
    // object has something nested, so the search moves inward: in {"findings": [{"kind": "x"}]}
    // the first brace is passed over and the span is {"kind": "x"}.
    for (std::size_t open = all.find('{'); open != std::string_view::npos;) {
        const std::size_t stop = all.find_first_of("{}", open + 1);
        if (stop == std::string_view::npos) break;
        if (all[stop] == '{') {
            open = stop;
            continue;
        }
        const std::string_view span = all.substr(open, stop + 1 - open);
        // Moves on before the match is tried, so each continue below goes to the next object
        // instead of repeating this one.
        open = all.find('{', stop + 1);
        std::string_view object;
        try {
            ZevoStd::RegexMatches objects(kind_object_pattern(), span);
            if (!objects.next()) continue;
            object = objects.group(0);
        } catch (const ZevoStd::RegexError&) {
            ++r.unscanned;
            continue;
        }
        PackageDocAuditFinding f;
        f.kind = manifest_string_field(object, "kind", "");
        f.message = manifest_string_field(object, "message", "");
        // An object needs a kind or a message to count as a finding; one of them is enough.
        if (f.kind.empty() && f.message.empty()) continue;
        f.file = manifest_string_field(object, "file", "");
        std::string number;
        if (json_number_field_text(object, "line", number)) f.line = line_from_number_text(number);
        r.findings.push_back(std::move(f));
    }
}

void load_quality(const std::string& text, PackageDocQualityReport& r) {
    r.score = number_of(text, "score");
    r.possible = number_of(text, "possible");
    r.grade = string_of(text, "grade");
    r.passed = bool_of(text, "passed");
    r.warnings = number_of(text, "warnings");
    r.errors = number_of(text, "errors");
}

// Loads `file` as given (callers have already placed it under the root);
// whether it was found.
template <class Report, class Loader>
bool load_report(const fs::path& root, const fs::path& file, Report& r, Loader load) {
    if (file.empty()) return false;
    const std::string text = read_all(file);
    // Empty text leaves r untouched, which lets find_report go on to its next source.
    if (text.empty()) return false;
    r.found = true;
    r.report = relative_or_self(file, root);
    load(text, r);
    return true;
}

// Explicit path, then the manifest key, then the newest candidate (a tie
// keeps the earlier one).
template <class Report, class Loader>
void find_report(const fs::path& root, const std::string& manifest, const fs::path& explicit_path,
                 const char* key, const std::vector<fs::path>& candidates, Report& r, Loader load) {
    // An explicit path that yields no text is not an error: the search falls through to the
    // manifest key and then to the candidates.
    if (load_report(root, explicit_path, r, load)) return;
    const std::string value = manifest_string_field(manifest, key, "");
    if (!value.empty() && load_report(root, manifest_path(root, value), r, load)) return;
    const fs::path* chosen = nullptr;
    fs::file_time_type chosen_time{};
    for (const fs::path& c : candidates) {
        // Candidates without text are dropped before their times are compared, so a new but empty
        // file cannot displace an older one with content.
        if (read_all(c).empty()) continue;
        std::error_code ec;
        const fs::file_time_type t = fs::last_write_time(c, ec);
        if (ec) continue;
        if (chosen == nullptr || t > chosen_time) {
            chosen = &c;
            chosen_time = t;
        }
    }
    if (chosen != nullptr) load_report(root, *chosen, r, load);
}

fs::path gate_report(const fs::path& root, const std::string& stage, const char* suffix) {
    return root / "artifacts" / (stage + suffix);
}

}  // namespace

fs::path package_gate_test_report_path(const fs::path& root, const std::string& stage) {
    return gate_report(root, stage, "-test.json");
}
fs::path package_gate_audit_report_path(const fs::path& root, const std::string& stage) {
    return gate_report(root, stage, "-audit.json");
}
fs::path package_gate_quality_report_path(const fs::path& root, const std::string& stage) {
    return gate_report(root, stage, "-quality.json");
}

std::vector<PackageDocSymbol> scan_package_doc_symbols(const fs::path& root, std::uint64_t* unscanned) {
    std::vector<PackageDocSymbol> symbols;
    std::uint64_t skipped = 0;
    for (const fs::path& file : package_zevo_files(root)) scan_doc_file(file, root, symbols, skipped);
    // Adds to the caller's counter instead of setting it, so the counter must be initialised
    // beforehand.
    if (unscanned) *unscanned += skipped;
    return symbols;
}

// Collects in one struct what the renderers need. The manifest is read first, because the name,
// the version and the report keys are looked up in its text.
PackageDocInputs gather_package_doc_inputs(const fs::path& root, const fs::path& quality_report,
                                           const fs::path& audit_report, const fs::path& test_report) {
    PackageDocInputs in;
    in.manifest_text = read_all(root / kManifest);
    in.name = manifest_field(in.manifest_text, "name", project_name_from_cwd());
    in.version = manifest_field(in.manifest_text, "version", "0.0.0");
    in.symbols = scan_package_doc_symbols(root, &in.unscanned_lines);
    for (std::string_view module : kBuiltinStdlibModules) {
        std::vector<PackageInfoSymbol> members = builtin_stdlib_module_symbols(module);
        // The size has to be added before the members are moved into the list on the next line.
        in.stdlib_symbol_total += members.size();
        in.modules.emplace_back(std::string(module), std::move(members));
    }
    // The text is kept as well as the parsed fields, since the renderer of api.json tests it to
    // see whether the policy is present.
    in.tool_policy.text = read_all(root / kToolPolicyManifest);
    if (!in.tool_policy.text.empty()) read_tool_policy(in.tool_policy);
    in.plugin_policy.text = read_all(root / kPluginPolicyManifest);
    if (!in.plugin_policy.text.empty()) read_plugin_policy(in.plugin_policy);
    read_benchmark(root, in.manifest_text, in.benchmark);

    const fs::path artifacts = root / "artifacts";
    find_report(root, in.manifest_text, test_report, "test_report",
                {artifacts / "test-report.json", package_gate_test_report_path(root, "ci"),
                 package_gate_test_report_path(root, "release"), root / "zevo-test-report.json"},
                in.tests, load_test);
    find_report(root, in.manifest_text, audit_report, "audit_report",
                {artifacts / "audit-report.json", package_gate_audit_report_path(root, "ci"),
                 package_gate_audit_report_path(root, "release"), root / "audit-report.json"},
                in.audit, load_audit);
    find_report(root, in.manifest_text, quality_report, "quality_report",
                {artifacts / "quality-report.json", package_gate_quality_report_path(root, "ci"),
                 package_gate_quality_report_path(root, "release"), root / "quality-report.json"},
                in.quality, load_quality);
    // Objects the matcher gave up on are added to the skipped source lines, so this has to come
    // after the audit report is loaded.
    in.unscanned_lines += in.audit.unscanned;
    return in;
}

// Gathers once and renders all three texts before the first write, so the files are built from the
// same inputs. *unscanned_lines is set even when a write fails later.
bool generate_package_docs(const fs::path& root, const fs::path& out_dir, fs::path& index_path,
                           const fs::path& quality_report, const fs::path& audit_report,
                           const fs::path& test_report, std::uint64_t* unscanned_lines) {
    const PackageDocInputs in = gather_package_doc_inputs(root, quality_report, audit_report, test_report);
    if (unscanned_lines) *unscanned_lines = in.unscanned_lines;
    // This overload throws on failure, so a directory that cannot be made does not come back as
    // false.
    fs::create_directories(out_dir);
    const std::string api = render_docs_api_json(in);
    std::vector<PackageDocSearchEntry> entries;
    const std::string search = render_docs_search_index(in, entries);
    // Takes the entries list that was handed to the search index renderer above, so the two calls
    // must keep this order.
    const std::string page = render_docs_page(in, entries);
    index_path = out_dir / "index.html";
    // The first failed write stops the chain; files written before it stay on disk.
    return write_all(index_path, page) && write_all(out_dir / "api.json", api) &&
           write_all(out_dir / "search-index.json", search);
}

namespace {

// The first call only measures, the second writes. The size passed is one larger than the string
// because snprintf also stores a terminator, which lands on the string's own. The format must take
// exactly one double.
std::string printf_double(const char* format, double value) {
    const int n = std::snprintf(nullptr, 0, format, value);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, value);
    return out;
}

}  // namespace

// Truncated toward zero; out-of-range values saturate instead of overflowing.
std::string docs_whole_number(double value) {
    if (value != value) return "0";
    // This literal rounds to 2^63 as a double, one above the largest long long, so equality must
    // be capped too.
    if (value >= 9223372036854775807.0) return "9223372036854775807";
    if (value <= -9223372036854775808.0) return "-9223372036854775808";
    // 2.9 gives "2" and -2.9 gives "-2".
    return std::to_string(static_cast<long long>(value));
}

std::string docs_ratio(double value) { return printf_double("%.3f", value); }

std::string docs_six_decimals(double value) { return printf_double("%f", value); }

}  // namespace ZevoPkg
