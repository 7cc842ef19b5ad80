// index.html: one self-contained page with an inline style sheet and a
// client-side search over the three tables.
#include <string>

#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "docs/docs_inputs.h"
#include "docs/html_text.h"

namespace ZevoPkg {

namespace {

// Inserted raw into the page head by render_docs_page, so the page needs no separate style file.
// The docs-search class here must match the class on the search input, and code keeps its line
// breaks while still wrapping, so long signatures stay inside their cells.
const char* const kStyle =
    "<style>"
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,sans-serif;"
    "max-width:1100px;margin:32px auto;padding:0 20px;line-height:1.45}"
    "table{border-collapse:collapse;width:100%;margin:12px 0 24px}"
    "th,td{border:1px solid #d4d4d8;padding:8px;text-align:left;vertical-align:top}"
    "th{background:#f4f4f5}"
    ".docs-search{display:block;width:100%;max-width:460px;padding:9px 10px;margin:8px 0 12px;"
    "border:1px solid #a1a1aa}"
    "pre{background:#f8fafc;border:1px solid #e4e4e7;padding:12px;overflow:auto}"
    "code{white-space:pre-wrap}"
    "</style>";

// Pairs each table id with the id of its "no match" row; both must equal the ids written by
// render_docs_page. Only rows carrying data-search are filtered and counted, so headers and
// placeholders are left alone. The function runs as soon as the browser parses it, hence it has to
// come after the input and the tables. A "no match" row appears only when its table has searchable
// rows and all of them are hidden; an empty query shows every row.
const char* const kScript =
    "<script>(function(){"
    "var input=document.getElementById(\"symbol-search\");"
    "if(!input)return;"
    "var groups=[[\"api-table\",\"search-empty\"],[\"stdlib-table\",\"stdlib-search-empty\"],"
    "[\"search-index-table\",\"index-search-empty\"]].map(function(g){"
    "var table=document.getElementById(g[0]);"
    "return{rows:table?Array.prototype.slice.call(table.querySelectorAll(\"tr[data-search]\")):[],"
    "empty:document.getElementById(g[1])};});"
    "function update(){"
    "var q=input.value.toLowerCase().trim();"
    "groups.forEach(function(g){"
    "var shown=0;"
    "g.rows.forEach(function(row){"
    "var hit=q===\"\"||row.getAttribute(\"data-search\").toLowerCase().indexOf(q)!==-1;"
    "row.style.display=hit?\"\":\"none\";"
    "if(hit)shown++;});"
    "if(g.empty)g.empty.style.display=g.rows.length>0&&shown===0?\"\":\"none\";});}"
    "input.addEventListener(\"input\",update);"
    "update();"
    "})();</script>";

// Text taken from the package or its reports goes through this before it joins the markup. Apply
// it once, at the point of output, because a second pass would escape the escapes.
std::string e(std::string_view text) { return html_escape(text); }
// Returns text that is already escaped; where the plain path is needed first, as for a data-search
// value, path_to_generic_utf8 is called directly instead.
std::string gp(const std::filesystem::path& p) { return html_escape(path_to_generic_utf8(p)); }
const char* word(bool b) { return b ? "true" : "false"; }

// Escapes the items itself and returns markup, so the result must not pass through e again. It
// goes into row rather than code_row, since each item brings its own code element: {"a", "b"}
// becomes two code elements joined by a comma and a space.
std::string code_list(const std::vector<std::string>& items) {
    if (items.empty()) return "<em>none</em>";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + std::string("<code>") + e(items[i]) + "</code>";
    return out;
}

// Both arguments are inserted as they are. The caller escapes any text that comes from the
// package; heads are fixed strings.
std::string row(const std::string& head, const std::string& cell) {
    return "<tr><th>" + head + "</th><td>" + cell + "</td></tr>";
}
// The value is not escaped here either, so free text such as a grade is wrapped in e by the
// caller, while numbers and true/false words go in directly.
std::string code_row(const std::string& head, const std::string& value) { return row(head, "<code>" + value + "</code>"); }

// The caller picks the word for an absent value: report sections pass "unknown", policy sections
// "unspecified". A present zero is still printed as a number.
std::string whole_or(const std::optional<double>& v, const char* missing) {
    return v ? docs_whole_number(*v) : missing;
}
// Tests for presence, not truth: a stored false prints "false" and only an unset value gives the
// missing word.
std::string bool_or(const std::optional<bool>& v, const char* missing) { return v ? word(*v) : missing; }

// Builds JSON, not HTML, so the caller still has to escape the result. No pairs gives {}, and one
// pair gives {"Accept": "text/html"}; order and duplicates are kept as in the input.
std::string json_string_object(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = "{";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        out += (i ? ", " : "") + json_quote(pairs[i].first) + ": " + json_quote(pairs[i].second);
    return out + "}";
}

// Every "approval_token": "..." keeps its key and quotes; the value becomes
// [REDACTED].
std::string mask_approval_tokens(const std::string& text) {
    // The offsets begin and end are relative to the substring handed to the finder, not to the
    // whole text. For {"approval_token": "abc"} the value spans 20 to 23: the first 20 characters
    // are copied, the marker replaces abc, and the scan resumes at the closing quote.
    const std::string_view all(text);
    std::string out;
    std::size_t at = 0, begin = 0, end = 0;
    while (at < all.size() && find_string_value(all.substr(at), "approval_token", begin, end)) {
        out.append(all.substr(at, begin));
        out += "[REDACTED]";
        // Moves past the value just replaced, so the next search starts behind it and the closing
        // quote is copied with the following piece.
        at += end;
    }
    // Copies what follows the last match, or the whole text when there was no match.
    out.append(all.substr(at));
    return out;
}

// Each section depends on its own found or present flag, so a package without reports adds nothing
// here. Fields inside a found report may still be unset and then print a fallback word.
void report_sections(const PackageDocInputs& in, std::string& out) {
    if (const PackageDocBenchmark& b = in.benchmark; b.present) {
        out += "<h2>Benchmark Summary</h2><table>" + code_row("Report", gp(b.report)) +
               code_row("JIT speedup", b.speedup ? docs_ratio(*b.speedup) + "x" : "unknown") +
               code_row("Zevo faster than Python",
                        b.faster_than_python ? docs_ratio(*b.faster_than_python) + "x" : "not measured") +
               "</table>\n";
    }
    if (const PackageDocQualityReport& r = in.quality; r.found) {
        // The maximum is joined to the score only when the report gives one: a score of 8 with a
        // possible 10 reads 8/10, without it just 8.
        std::string score = whole_or(r.score, "unknown");
        if (r.possible) score += "/" + docs_whole_number(*r.possible);
        out += "<h2>Quality Summary</h2><table>" + code_row("Report", gp(r.report)) + code_row("Score", score) +
               code_row("Grade", r.grade ? e(*r.grade) : "unknown") + code_row("Passed", bool_or(r.passed, "unknown")) +
               code_row("Warnings", whole_or(r.warnings, "unknown")) + code_row("Errors", whole_or(r.errors, "unknown")) +
               "</table>\n";
    }
    if (const PackageDocTestReport& r = in.tests; r.found) {
        out += "<h2>Test Summary</h2><table>" + code_row("Report", gp(r.report)) + code_row("OK", bool_or(r.ok, "unknown")) +
               code_row("Total", whole_or(r.total, "unknown")) + code_row("Passed", whole_or(r.passed, "unknown")) +
               code_row("Failed", whole_or(r.failed, "unknown")) + code_row("JIT", bool_or(r.jit, "unknown")) +
               "</table>\n";
    }
    if (const PackageDocAuditReport& r = in.audit; r.found) {
        // The count comes from docs_audit_finding_count, which prefers the report's own number, so
        // it can differ from the number of rows in the table below.
        out += "<h2>Security Audit Summary</h2><table>" + code_row("Report", gp(r.report)) +
               code_row("Passed", bool_or(r.passed, "unknown")) + code_row("Findings", docs_audit_finding_count(r)) +
               "</table>\n";
        if (!r.findings.empty()) {
            out += "<table><tr><th>Kind</th><th>Message</th><th>Source</th></tr>\n";
            for (const PackageDocAuditFinding& f : r.findings) {
                std::string where = f.file;
                if (f.line > 0) where += ":" + std::to_string(f.line);
                out += "<tr><td><code>" + e(f.kind) + "</code></td><td>" + e(f.message) + "</td><td><small>" +
                       e(where) + "</small></td></tr>\n";
            }
            out += "</table>\n";
        }
    }
}

void policy_sections(const PackageDocInputs& in, std::string& out) {
    // Non-empty text is what tells that the policy fields hold, so nothing is read from them
    // before this test.
    if (const PackageDocToolPolicy& t = in.tool_policy; !t.text.empty()) {
        // A boolean approval wins over a textual one. The flag is tested for presence, so an
        // explicit false prints "false" and does not fall through to the text, which alone needs
        // escaping.
        const std::string approval = t.approval_flag  ? word(*t.approval_flag)
                                     : t.approval_text ? e(*t.approval_text)
                                                       : "unspecified";
        // The token shows up only as configured or not configured. In the raw policy below,
        // masking runs before escaping because it searches JSON text, quotes included, which
        // escaping would change.
        out += "<h2>Tool Policy Summary</h2><table>" + row("Tools", code_list(t.tools)) +
               row("URL prefixes", code_list(t.url_prefixes)) + row("HTTP methods", code_list(t.http_methods)) +
               row("Allowed headers", code_list(t.allowed_headers)) +
               code_row("Required headers", e(json_string_object(t.required_headers))) +
               code_row("Max body bytes", whole_or(t.max_body_bytes, "unspecified")) +
               code_row("Max timeout", t.max_timeout ? docs_six_decimals(*t.max_timeout) : "unspecified") +
               code_row("Shell allowed", bool_or(t.allow_shell, "unspecified")) +
               row("Command prefixes", code_list(t.command_prefixes)) + code_row("Approval", approval) +
               code_row("Approval token", t.approval_token_configured ? "configured" : "not configured") +
               "</table>\n<h2>Tool Policy</h2><pre>" + e(mask_approval_tokens(t.text)) + "</pre>\n";
    }
    // Follows the same rule as the tool policy: the fields count only when the text is not empty.
    // Sandbox is free text and is escaped, the two quotas are printed as whole numbers.
    if (const PackageDocPluginPolicy& p = in.plugin_policy; !p.text.empty()) {
        out += "<h2>Plugin Policy Summary</h2><table>" + code_row("Sandbox", p.sandbox ? e(*p.sandbox) : "unspecified") +
               row("Manifests", code_list(p.manifests)) + row("Allowed exports", code_list(p.allowed_exports)) +
               row("Host capabilities", code_list(p.host_capabilities)) +
               code_row("Max memory bytes", whole_or(p.max_memory_bytes, "unspecified")) +
               code_row("Max call ms", whole_or(p.max_call_ms, "unspecified")) + "</table>\n<h2>Plugin Policy</h2><pre>" +
               e(p.text) + "</pre>\n";
    }
}

}  // namespace

// The entries must be those that render_docs_search_index filled for the same inputs, so that
// function runs first. This one does not build them, it only lists them in the third table.
std::string render_docs_page(const PackageDocInputs& in, const std::vector<PackageDocSearchEntry>& entries) {
    std::string out = "<!doctype html><meta charset=\"utf-8\"><title>" + e(in.name) + " docs</title>" + kStyle +
                      "<h1>" + e(in.name) + " " + e(in.version) + "</h1>\n";
    // The links are relative, so both JSON files have to sit in the same directory as the page.
    out += "<p><a href=\"api.json\">api.json</a> | <a href=\"search-index.json\">search-index.json</a></p>\n";
    // The script looks this input up by its id and does nothing at all when it cannot find it.
    out += "<h2>API Reference</h2><label for=\"symbol-search\"><strong>Search Docs</strong></label>"
           "<input class=\"docs-search\" id=\"symbol-search\" type=\"search\" placeholder=\"Function, type, source, "
           "tool, or policy\" aria-label=\"Search docs\">\n";

    out += "<table id=\"api-table\"><tr><th>Kind</th><th>Name</th><th>Signature</th><th>Source</th></tr>\n";
    // Has no data-search attribute, so the script neither hides it nor counts it, and the "no
    // match" row stays hidden in an empty table.
    if (in.symbols.empty()) out += "<tr><td colspan=\"4\"><em>No public Zevo symbols found.</em></td></tr>\n";
    for (const PackageDocSymbol& s : in.symbols) {
        // Kept unescaped because it is used twice below, once inside a longer string that is
        // escaped as a whole.
        const std::string file = path_to_generic_utf8(s.file);
        out += "<tr data-search=\"" + e(s.kind + " " + s.name + " " + s.signature + " " + file) + "\"><td>" +
               e(s.kind) + "</td><td><code>" + e(s.name) + "</code></td><td><code>" + e(s.signature) +
               "</code></td><td><small>" + e(file) + ":" + std::to_string(s.line) + "</small></td></tr>\n";
    }
    // Starts hidden, so it stays out of sight when scripts do not run; update shows it when a
    // query hides all rows of this table.
    out += "<tr id=\"search-empty\" style=\"display:none\"><td colspan=\"4\"><em>No matching API symbols.</em></td></tr>\n"
           "</table>\n";

    out += "<h2>Standard Library Modules</h2><table id=\"stdlib-table\"><tr><th>Module</th><th>Name</th>"
           "<th>Signature</th><th>Source</th></tr>\n";
    for (const auto& [module, members] : in.modules) {
        for (const PackageInfoSymbol& m : members) {
            // The qualified name, such as math.sqrt for member sqrt of module math, matches the
            // name given to the same member in the search index.
            const std::string q = module + "." + m.name;
            // The leading word stdlib is part of the search text only, so typing it keeps all rows
            // of this table visible.
            out += "<tr data-search=\"" + e("stdlib " + module + " " + q + " " + m.signature + " " + m.source) +
                   "\"><td><code>" + e(module) + "</code></td><td><code>" + e(q) + "</code></td><td><code>" +
                   e(m.signature) + "</code></td><td><small>" + e(m.source) + ":" + std::to_string(m.line) +
                   "</small></td></tr>\n";
        }
    }
    out += "<tr id=\"stdlib-search-empty\" style=\"display:none\"><td colspan=\"4\"><em>No matching standard library "
           "symbols.</em></td></tr>\n</table>\n";

    out += "<h2>Search Index</h2><table id=\"search-index-table\"><tr><th>Type</th><th>Kind</th><th>Name</th>"
           "<th>Text</th><th>Source</th></tr>\n";
    for (const PackageDocSearchEntry& en : entries) {
        std::string where = path_to_generic_utf8(en.source);
        if (en.line > 0) where += ":" + std::to_string(en.line);
        // The title has no column of its own but is searched, so a query can match a row through
        // words that are not visible in it.
        out += "<tr data-search=\"" +
               e(en.type + " " + en.kind + " " + en.name + " " + en.title + " " + en.text + " " + where) +
               "\"><td><code>" + e(en.type) + "</code></td><td><code>" + e(en.kind) + "</code></td><td><code>" +
               e(en.name) + "</code></td><td>" + e(en.text) + "</td><td><small>" + e(where) + "</small></td></tr>\n";
    }
    out += "<tr id=\"index-search-empty\" style=\"display:none\"><td colspan=\"5\"><em>No matching search index "
           "entries.</em></td></tr>\n</table>\n";

    // Has to follow the three tables, since the script collects their rows once, when it runs. The
    // sections after it are not filtered.
    out += std::string(kScript) + "\n";
    out += "<h2>Manifest</h2><pre>" + e(in.manifest_text) + "</pre>\n";
    report_sections(in, out);
    policy_sections(in, out);
    return out;
}

}  // namespace ZevoPkg
