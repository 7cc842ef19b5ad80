// The lint scan: every source line goes through the same fixed steps, in a
// fixed order, with two name sets and a block depth that live for one file.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/regex_wrapper.h"
#include "core/host_text.h"
#include "core/package_files.h"
#include "core/whole_files.h"
#include "frontend/block_layout.h"
#include "frontend/token.h"
#include "tools/lint.h"

namespace ZevoPkg {

namespace {

using ZevoStd::Regex;
using RegexPtr = std::shared_ptr<const Regex>;

// Each pattern is compiled once per process. "Whole" forms anchor both ends,
// which with `$` meaning only the very end of the text is a full match.
RegexPtr search_form(const char* pattern) { return Regex::compile(pattern); }
RegexPtr whole_form(const char* pattern) { return Regex::compile(std::string("^(?:") + pattern + ")$"); }

struct RiskyRule {
    const char* name;
    RegexPtr pattern;
};

struct LintPatterns {
    RiskyRule risky[5] = {
        {"network access",
         search_form(R"re((http_(get|post|json|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes)|http\.(get|post|json|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes))\s*\()re")},
        {"file deletion",
         search_form(R"re((file_delete|file_remove_tree|remove_tree)\s*\(|fs\.(delete|remove|remove_tree|delete_tree)\s*\()re")},
        {"python bridge", search_form(R"re(python_[A-Za-z_]*\s*\()re")},
        {"native ffi/plugin", search_form(R"re((ffi_|plugin_|c_call|load_library))re")},
        {"shell execution",
         search_form(R"re(\b(async_cmd|cmd_run(?:_checked)?|task)\s*\(|\b(os\.run(?:_checked)?|os\.cmd|async\.cmd)\s*\()re")},
    };
    // Line rules for blocks, only for a file the lexer refuses.
    RegexPtr end_line = search_form(R"re(^\s*end\b)re");
    RegexPtr openers[4] = {
        search_form(R"re(^\s*if\b.*\bthen\s*$)re"),
        search_form(R"re(^\s*(while|for|foreach|repeat)\b.*\bdo\s*$)re"),
        search_form(R"re(^\s*func\b.*\bdo\s*$)re"),
        search_form(R"re(^\s*(class|enum|try)\b)re"),
    };
    RegexPtr assignment = whole_form(R"re(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+(?:is|=)\s*(.+)$)re");
    RegexPtr sensitive = search_form(
        R"re((?i)\b(auth_bearer|auth_basic|headers_merge)\s*\(|\bhttp\.(auth_bearer|auth_basic|headers_merge)\s*\(|\b(authorization|proxy-authorization|cookie|set-cookie|x-api-key|api-key|x-auth-token|x-csrf-token|x-xsrf-token|token|secret|api[-_]?key)\b)re");
    RegexPtr log_call =
        search_form(R"re(^\s*(print(?:_n)?\b|log_(debug|info|warn|error)\s*\(|log\.(debug|info|warn|error|event)\s*\())re");
    RegexPtr empty_dictionary = whole_form(R"re(^\s*\{\s*\}\s*$)re");
    RegexPtr dictionary = whole_form(R"re(^\s*\{[^\n]*\}\s*$)re");
    RegexPtr tools_with_http =
        search_form(R"re((?i)\btools\b[^\n}]*http_(get|request)|http_(get|request)[^\n}]*\btools\b)re");
    RegexPtr policy_call = search_form(
        R"re(\b(tool_call_policy|tool\.call_policy)\s*\(.*?,\s*(\{[^\n]*\}|[A-Za-z_][A-Za-z0-9_]*)\s*\))re");
    RegexPtr legacy = search_form(
        R"re(^\s*(print|print_n|print_no_nl|assert|assert_eq|assert_ne|assert_neq|assert_type|assert_len|assert_between|assert_approx|input|exit|clock|type|random)\s+[^\s(])re");
};

const LintPatterns& patterns() {
    static const LintPatterns p;
    return p;
}

bool found(const RegexPtr& re, std::string_view text) {
    ZevoStd::RegexMatches m(*re, text);
    return m.next();
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

bool word_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "\b" + name + "\b" for an identifier: an occurrence with no word byte on
// either side.
bool mentions_word(std::string_view text, std::string_view name) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        if ((at == 0 || !word_byte(static_cast<unsigned char>(text[at - 1]))) &&
            (after == text.size() || !word_byte(static_cast<unsigned char>(text[after]))))
            return true;
    }
    return false;
}

using NameSet = std::unordered_set<std::string>;

bool mentions_any(std::string_view text, const NameSet& names) {
    for (const std::string& name : names)
        if (mentions_word(text, name)) return true;
    return false;
}

// A one-line dictionary literal that is empty, or that reaches HTTP tools
// without naming the URL prefixes it may reach.
bool weak_dictionary(std::string_view text) {
    const LintPatterns& p = patterns();
    if (!found(p.dictionary, text)) return false;
    return found(p.empty_dictionary, text) || (!contains(text, "url_prefixes") && found(p.tools_with_http, text));
}

std::string_view trim_line_ends(std::string_view line) {
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = line.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kBlank) - first + 1);
}

class FileScan {
public:
    FileScan(LintReport& report, const std::filesystem::path& file)
        : report_(report), file_(file), shown_(path_to_generic_utf8(file)) {}

    // Blocks are counted from the tokens, as the parser nests them, so a
    // word in a string or comment, a name such as try_load, a function
    // expression or a loop without do is read right. A file that does not
    // lex (zevopkg check reports it) keeps the line rules.
    void read_blocks(const std::string& text) {
        try {
            const BlockLayout layout = scan_source_blocks(text);
            unmatched_ends_ = layout.unmatched_end_lines;
            unclosed_ = layout.unclosed;
            lexed_ = true;
        } catch (const LexError&) {
            lexed_ = false;
        }
    }

    // A line the matcher gives up on (its match or depth limit) is a
    // finding of its own, so a crafted line cannot hide a risky call.
    void line(std::string_view text) {
        ++line_number_;
        try {
            scan_line(text);
        } catch (const ZevoStd::RegexError&) {
            record("error", "line_too_complex", "line too complex to scan at " + at());
        }
    }

    void finish() {
        const std::int32_t depth = lexed_ ? unclosed_ : depth_;
        if (depth != 0)
            record("error", "unclosed_block", "unclosed block depth " + std::to_string(depth) + " in " + shown_);
    }

private:
    void scan_line(std::string_view text) {
        const LintPatterns& p = patterns();
        if (lexed_) {
            for (; next_end_ < unmatched_ends_.size() && unmatched_ends_[next_end_] <= line_number_; ++next_end_)
                record("error", "unmatched_end", "unmatched end at " + at());
        } else if (found(p.end_line, text) && --depth_ < 0) {
            record("error", "unmatched_end", "unmatched end at " + at());
            depth_ = 0;
        }
        for (const RiskyRule& rule : p.risky)
            if (found(rule.pattern, text)) record("warning", "risky_api", std::string("risky ") + rule.name + " at " + at());
        track_assignment(text);
        if (!contains(text, "headers_redact") && found(p.log_call, text) &&
            (found(p.sensitive, text) || mentions_any(text, sensitive_names_)))
            record("warning", "unredacted_sensitive_headers",
                   "risky unredacted sensitive headers at " + at() + " (use headers_redact before logging)");
        if (weak_policy_call(text))
            record("warning", "weak_tool_policy",
                   "risky weak tool policy at " + at() + " (restrict tools, url_prefixes, http_methods, and allow_shell)");
        if (found(p.legacy, text))
            record("warning", "legacy_command_syntax",
                   "legacy command syntax at " + at() + " (use function-call syntax such as print(...))");
        if (lexed_) return;
        const std::string_view trimmed = trim_line_ends(text);
        for (const RegexPtr& opener : p.openers) {
            if (found(opener, trimmed)) {
                ++depth_;
                break;
            }
        }
    }

    std::string at() const { return shown_ + ":" + std::to_string(line_number_); }

    void record(const char* severity, const char* kind, std::string message) {
        if (std::string_view(severity) == "error")
            ++report_.error_count;
        else
            ++report_.warning_count;
        std::cout << "[lint] " << severity << ' ' << message << '\n';
        report_.findings.push_back({severity, kind, file_, line_number_, std::move(message)});
    }

    void track_assignment(std::string_view text) {
        const LintPatterns& p = patterns();
        ZevoStd::RegexMatches m(*p.assignment, text);
        if (!m.next()) return;
        const std::string name(m.group(1));
        const std::string_view value = m.group(2);
        if (contains(value, "headers_redact"))
            sensitive_names_.erase(name);
        else if (found(p.sensitive, value) || mentions_any(value, sensitive_names_))
            sensitive_names_.insert(name);
        if (weak_dictionary(value))
            weak_policy_names_.insert(name);
        else
            weak_policy_names_.erase(name);
    }

    bool weak_policy_call(std::string_view text) const {
        ZevoStd::RegexMatches m(*patterns().policy_call, text);
        if (!m.next()) return false;
        const std::string_view argument = m.group(2);
        return weak_dictionary(argument) || weak_policy_names_.count(std::string(argument)) > 0;
    }

    LintReport& report_;
    const std::filesystem::path& file_;
    const std::string shown_;
    std::int32_t line_number_ = 0;
    bool lexed_ = false;
    std::vector<std::int32_t> unmatched_ends_;
    std::size_t next_end_ = 0;
    std::int32_t unclosed_ = 0;
    int depth_ = 0;  // the line rules' count
    NameSet sensitive_names_;
    NameSet weak_policy_names_;
};

// Lines end at line feeds; a carriage return before one stays on its line,
// and a last line without a line feed still counts.
void scan_file(LintReport& report, const std::filesystem::path& file) {
    const std::string text = read_all(file);
    const std::string_view all(text);
    FileScan scan(report, file);
    scan.read_blocks(text);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? all.size() : end;
        scan.line(all.substr(start, stop - start));
        start = stop + 1;
    }
    scan.finish();
}

}  // namespace

LintReport lint_package_sources(const std::filesystem::path& target) {
    LintReport report;
    const std::vector<std::filesystem::path> files = package_zevo_files(target);
    report.files_checked = static_cast<std::int32_t>(files.size());
    for (const std::filesystem::path& file : files) scan_file(report, file);
    return report;
}

}  // namespace ZevoPkg
