// One file of the linter. Every pattern runs on the PCRE2 wrapper, which
// ends a runaway match with a RegexError instead of exhausting the stack.
#include <array>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/regex_wrapper.h"
#include "cli/lint_mode.h"
#include "cli/messages.h"
#include "frontend/block_layout.h"
#include "frontend/token.h"

namespace zevo::cli {

namespace {

using ZevoStd::Regex;
using RegexPtr = std::shared_ptr<const Regex>;

// One line of the risk table: the label is printed after "risky" in the warning for a line where
// the pattern is found.
struct RiskRule {
    const char* label;
    RegexPtr pattern;
};

// The compiled patterns, none of which depends on the file being linted. They are meant for a
// single line of text without its newline.
struct LintPatterns {
    std::array<RiskRule, 6> risks{{
        {"shell execution",
         Regex::compile("\\b(async_cmd|cmd_run(?:_checked)?|task)\\s*\\(|"
                        "\\b(os\\.run(?:_checked)?|os\\.cmd|async\\.cmd)\\s*\\(")},
        {"network access",
         Regex::compile("\\b(http_(get|post|json|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_"
                        "json)?|serve_static|serve_routes)|http\\.(get|post|json|request(_retry_json_checked|_json_"
                        "checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes))\\s*\\(")},
        {"file deletion", Regex::compile("\\b(file_delete|file_remove_tree|remove_tree)\\s*\\(|\\bfs\\.(delete|remove|"
                                         "remove_tree|delete_tree)\\s*\\(")},
        {"python bridge", Regex::compile("\\bpython_[A-Za-z_]*\\s*\\(")},
        {"native ffi", Regex::compile("\\b(ffi_load|ffi_call|plugin_call)\\s*\\(|\\b(ffi|plugin)\\.(load|call|load_"
                                      "manifest|info|unload)\\s*\\(")},
        {"unpolicyed tool call", Regex::compile("\\btool_call\\s*\\(|\\btool\\.call\\s*\\(")},
    }};
    // Group 1 is the name and group 2 the rest of the line: "h = auth_bearer(t)" gives "h" and
    // "auth_bearer(t)". The word "is" assigns just as "=" does.
    RegexPtr assignment = Regex::compile("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s+(?:is|=)\\s*(.+)$");
    RegexPtr sensitive = Regex::compile(
        "(?i)\\b(auth_bearer|auth_basic|headers_merge)\\s*\\(|\\bhttp\\.(auth_bearer|auth_basic|headers_merge)\\s*\\(|"
        "\\b(authorization|proxy-authorization|cookie|set-cookie|x-api-key|api-key|x-auth-token|x-csrf-token|x-xsrf-"
        "token|token|secret|api[-_]?key)\\b");
    // Anchored at the start, so a logging call counts when it is the first thing on the line after
    // white space.
    RegexPtr logging = Regex::compile(
        "^\\s*(print(?:_n)?\\b|log_(debug|info|warn|error)\\s*\\(|log\\.(debug|info|warn|error|event)\\s*\\(|console_("
        "log|print|println|write|write_line|writeln|line|info|debug|warn|warning|error|exception|assert|time_log|time_"
        "end|time_stamp|count|count_reset|table|dir|dirxml|trace|group|group_collapsed|profile|profile_end)\\s*\\(|"
        "console\\.(log|print|println|write|write_line|writeln|line|info|debug|warn|warning|error|exception|assert|"
        "time_log|timeLog|time_end|timeEnd|time_stamp|timeStamp|count|count_reset|countReset|table|dir|dirxml|trace|"
        "group|group_collapsed|groupCollapsed|profile|profile_end|profileEnd)\\s*\\()");
    RegexPtr empty_dict = Regex::compile("^\\s*\\{\\s*\\}\\s*$");
    RegexPtr one_line_dict = Regex::compile("^\\s*\\{[^\\n]*\\}\\s*$");
    // Accepts the two words in either order, with no closing brace between them.
    RegexPtr tools_http =
        Regex::compile("(?i)\\btools\\b[^\\n}]*http_(get|request)|http_(get|request)[^\\n}]*\\btools\\b");
    // Group 2 is the last argument, a dict literal or a plain name. In tool_call_policy("t", a,
    // {}) the name "a" is tried first, fails because no ")" follows, and the group ends up as
    // "{}".
    RegexPtr policy_call = Regex::compile(
        "\\b(tool_call_policy|tool\\.call_policy)\\s*\\(.*?,\\s*(\\{[^\\n]*\\}|[A-Za-z_][A-Za-z0-9_]*)\\s*\\)");
    // Needs white space and then something other than "(" after the command: print "hi" matches,
    // print("hi") and print ("hi") do not.
    RegexPtr legacy = Regex::compile(
        "^\\s*(print|print_n|print_no_nl|assert|assert_eq|assert_ne|assert_neq|assert_type|assert_len|assert_between|"
        "assert_approx|input|exit|clock|type|random)\\s+[^\\s(]");
};

const LintPatterns& patterns() {
    // Compiled on first use and then shared by every file of the run.
    static const LintPatterns p;
    return p;
}

bool found(const RegexPtr& re, std::string_view text) {
    ZevoStd::RegexMatches m(*re, text);
    return m.next();
}

// A whole-text match of a pattern anchored at both ends: with `^` and an
// end-only `$`, the first search hit spans the whole text or there is none.
bool whole(const RegexPtr& re, std::string_view text) {
    ZevoStd::RegexMatches m(*re, text);
    return m.next() && m.begin() == 0 && m.end() == text.size();
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// A policy value is weak when it grants everything ({}), or names HTTP tools
// with no URL restriction.
bool weak_policy_literal(const LintPatterns& p, std::string_view v) {
    // Anything but a dict literal on its own is not judged here; a variable name is looked up
    // among the tracked weak names by the caller.
    if (!whole(p.one_line_dict, v)) return false;
    if (whole(p.empty_dict, v)) return true;
    // {"tools": ["http_get"]} is weak, and the same literal with url_prefixes anywhere in it is
    // not.
    return !contains(v, "url_prefixes") && found(p.tools_http, v);
}

// Prints the findings for one file and counts them. Call read_blocks first, then line for each
// line in ascending order, then finish, and read counts last: unmatched ends are reported as their
// lines pass, and the tracked names depend on the assignments seen so far.
class FileLinter {
public:
    explicit FileLinter(std::string shown) : shown_(std::move(shown)) {}

    // Blocks are counted from the tokens, as the parser nests them; a file
    // that does not lex reports the lexer's error instead.
    void read_blocks(const std::string& source) {
        try {
            const BlockLayout layout = scan_source_blocks(source);
            unmatched_ends_ = layout.unmatched_end_lines;
            unclosed_ = layout.unclosed;
        } catch (const LexError& e) {
            // The block results stay empty after this, so no block message follows, but the line
            // patterns still run on the file.
            std::cout << "[lint] " << shown_ << ": " << localize_message(e.what()) << "\n";
            ++errors_;
        }
    }

    void line(std::string_view raw, int number) {
        const LintPatterns& p = patterns();
        for (; next_end_ < unmatched_ends_.size() && unmatched_ends_[next_end_] <= number; ++next_end_) {
            std::cout << "[lint] unmatched end at " << shown_ << ":" << number << "\n";
            ++errors_;
        }
        // The rules are independent: a line can draw one warning from each, but a rule found twice
        // on a line still warns once.
        for (const RiskRule& rule : p.risks) {
            if (found(rule.pattern, raw)) {
                std::cout << "[lint] risky " << rule.label << " at " << shown_ << ":" << number << "\n";
                ++warnings_;
            }
        }
        // Runs ahead of the checks below, so they see the names as this line's own assignment
        // leaves them.
        track_assignment(p, raw);
        // After h = auth_bearer(t), the line print(h) warns because h is tracked, while
        // print(headers_redact(h)) is excused by the first test. That test also spares the regex
        // searches.
        if (!contains(raw, "headers_redact") && found(p.logging, raw) &&
            (found(p.sensitive, raw) || mentions_tracked_name(sensitive_names_, raw))) {
            std::cout << "[lint] risky unredacted sensitive headers at " << shown_ << ":" << number
                      << " (use headers_redact before logging)\n";
            ++warnings_;
        }
        {
            ZevoStd::RegexMatches m(*p.policy_call, raw);
            if (m.next()) {
                const std::string_view arg = m.group(2);
                // The argument is weak either as a literal written in the call or as a name last
                // assigned such a literal.
                if (weak_policy_literal(p, arg) || weak_names_.count(std::string(arg)) != 0) {
                    std::cout << "[lint] risky weak tool policy at " << shown_ << ":" << number
                              << " (restrict tools, url_prefixes, http_methods, and allow_shell)\n";
                    ++warnings_;
                }
            }
        }
        if (found(p.legacy, raw)) {
            std::cout << "[lint] legacy command syntax at " << shown_ << ":" << number
                      << " (use function-call syntax such as print(...))\n";
            ++warnings_;
        }
    }

    void finish() {
        // One error however many blocks are open; the depth appears only in the message.
        if (unclosed_ != 0) {
            std::cout << "[lint] unclosed block depth " << unclosed_ << " in " << shown_ << "\n";
            ++errors_;
        }
    }

    void count_error() { ++errors_; }
    std::uint64_t counts() const {
        // 3 warnings and 1 error give 0x0000000300000001. The casts to 32 bits before widening
        // keep a sign from spreading into the other half.
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(warnings_)) << 32) |
               static_cast<std::uint32_t>(errors_);
    }

private:
    void track_assignment(const LintPatterns& p, std::string_view raw) {
        ZevoStd::RegexMatches m(*p.assignment, raw);
        // A line that is not an assignment from end to end leaves both sets untouched.
        if (!m.next() || m.begin() != 0 || m.end() != raw.size()) return;
        std::string name(m.group(1));
        const std::string_view value = m.group(2);
        // Sensitivity sticks: a later plain value leaves the name tracked, and only a value that
        // mentions headers_redact drops it. A sensitive value, or one that uses a tracked name,
        // adds the new name, so the mark follows copies.
        if (contains(value, "headers_redact"))
            sensitive_names_.erase(name);
        else if (found(p.sensitive, value) || mentions_tracked_name(sensitive_names_, value))
            sensitive_names_.insert(name);
        // Weakness follows the latest assignment instead: p = {} adds p, and any other value that
        // is not weak removes it.
        if (weak_policy_literal(p, value))
            weak_names_.insert(std::move(name));
        else
            weak_names_.erase(name);
    }

    std::string shown_;
    std::vector<std::int32_t> unmatched_ends_;
    // Index of the first unmatched end not yet reported.
    std::size_t next_end_ = 0;
    std::int32_t unclosed_ = 0;
    std::int32_t errors_ = 0;
    std::int32_t warnings_ = 0;
    // Both sets last for the whole file, whatever block an assignment stands in.
    std::unordered_set<std::string> sensitive_names_;
    std::unordered_set<std::string> weak_names_;
};

}  // namespace

bool mentions_tracked_name(const std::unordered_set<std::string>& names, std::string_view text) {
    auto word = [](unsigned char c) {
        // Setting bit 0x20 folds ASCII capitals onto small letters. Bytes from 0x80 up are not
        // word characters, so a name next to one still counts as whole.
        return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    };
    for (const std::string& name : names) {
        // An empty name would be found between any two non-word characters.
        if (name.empty()) continue;
        // A hit inside a longer word does not end the search: for "key" in "monkey key", the hit
        // at 3 is rejected because "n" precedes it, and the one at 7 is accepted.
        for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
            const std::size_t after = at + name.size();
            if ((at == 0 || !word(static_cast<unsigned char>(text[at - 1]))) &&
                (after == text.size() || !word(static_cast<unsigned char>(text[after]))))
                return true;
        }
    }
    return false;
}

std::uint64_t lint_source_file(const std::filesystem::path& path) {
    const std::string shown = path.generic_string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "[lint] cannot open " << shown << "\n";
        // In the packed result this is one error and no warnings.
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FileLinter linter(shown);
    linter.read_blocks(source);
    int number = 0;
    // Text after the last newline is still a line, but a final newline does not start an empty
    // one: "a\n" is one line. The views point into source, which outlives the loop.
    for (std::size_t start = 0; start < source.size();) {
        std::size_t stop = source.find('\n', start);
        if (stop == std::string::npos) stop = source.size();
        std::string_view view(source.data() + start, stop - start);
        start = stop + 1;
        ++number;
        // Left in place, the byte order mark would keep the patterns anchored at the start from
        // matching on the first line.
        if (number == 1 && view.size() > 2 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        // Caught per line, so the lines after a failing one are still checked.
        try {
            linter.line(view, number);
        } catch (const ZevoStd::RegexError& e) {
            // A line the patterns cannot finish on is not silently passed.
            std::cerr << "[lint] cannot check " << shown << ":" << number << " (" << e.what() << ")\n";
            linter.count_error();
        }
    }
    linter.finish();
    return linter.counts();
}

}  // namespace zevo::cli
