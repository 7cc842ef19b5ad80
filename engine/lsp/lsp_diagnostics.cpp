// The two diagnostic passes and the publishDiagnostics notification.

#include "lsp/lsp_diagnostics.h"

#include <exception>
#include <set>
#include <vector>

#include "frontend/block_layout.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/typecheck.h"
#include "lsp/lsp_fields.h"
#include "lsp/lsp_line_rules.h"
#include "lsp/lsp_patterns.h"

namespace zevo::lsp {

namespace {

// Computes the diagnostics of a text in two passes that append to one DiagnosticArray, then wraps
// the array in a notification. line_pass goes through the raw lines with patterns, carrying the
// names assigned so far from line to line, and takes block balance from a separate token scan.
// front_end_pass lexes and parses, and runs the type checker only when no parse error was
// collected. Line numbers are 0-based in the output, while the front end and the block scan count
// from 1. Publishing and clearing share send.
constexpr std::string_view kUnmatchedEnd = "unmatched end";
constexpr std::string_view kUnclosedBlock = "unclosed block: expected end";
constexpr std::string_view kUnredacted = "unredacted sensitive headers; use headers_redact before logging";
constexpr std::string_view kDirectCall =
    "direct tool call bypasses policy; use tool_call_policy(spec, policy) or tool.call_policy(spec, policy)";
constexpr std::string_view kWeakPolicy =
    "weak tool policy is too broad; restrict tools, url_prefixes, http_methods, and allow_shell";
constexpr std::string_view kLegacySyntax = "legacy command syntax; use function-call syntax such as print(...)";

struct LinePatterns {
    // Matches only at the start of a line, after blanks. The print forms need no parenthesis, so
    // the older command form is caught too; the other names must be followed by "(".
    LinePattern logging{
        R"(^\s*(print(?:_n)?\b|log_(debug|info|warn|error)\s*\(|log\.(debug|info|warn|error|event)\s*\(|console_(log|print|println|write|write_line|writeln|line|info|debug|warn|warning|error|exception|assert|time_log|time_end|time_stamp|count|count_reset|table|dir|dirxml|trace|group|group_collapsed|profile|profile_end)\s*\(|console\.(log|print|println|write|write_line|writeln|line|info|debug|warn|warning|error|exception|assert|time_log|timeLog|time_end|timeEnd|time_stamp|timeStamp|count|count_reset|countReset|table|dir|dirxml|trace|group|group_collapsed|groupCollapsed|profile|profile_end|profileEnd)\s*\())"};
    // Only blanks may stand between the name and "(", which keeps tool_call_policy(...) from
    // matching as a direct call.
    LinePattern direct_call{R"(\btool_call\s*\(|\btool\.call\s*\()"};
    // Group 2 is the argument just before the closing parenthesis, either a brace literal or a
    // plain name: tool_call_policy(spec, p) gives "p".
    LinePattern policy_call{
        R"(\b(tool_call_policy|tool\.call_policy)\s*\(.*?,\s*(\{[^\n]*\}|[A-Za-z_][A-Za-z0-9_]*)\s*\))"};
    // Needs a blank and then something other than "(", so print "x" matches while print("x") and
    // print ("x") do not.
    LinePattern command_syntax{
        R"(^\s*(print|print_n|print_no_nl|assert|assert_eq|assert_ne|assert_neq|assert_type|assert_len|assert_between|assert_approx|input|exit|clock|type|random)\s+[^\s(])"};
};

const LinePatterns& patterns() {
    // Built on the first call and shared afterwards, so the patterns are not compiled again for
    // each document.
    static const LinePatterns p;
    return p;
}

class DiagnosticArray {
public:
    DiagnosticArray() { out_ = "["; }

    void add(long line, int severity, std::string_view source, std::string_view message) {
        if (count_++ > 0) out_ += ',';
        // Callers subtract 1 from 1-based lines, so a line of 0 arrives as -1 and is reported on
        // the first line.
        std::string l = std::to_string(line < 0 ? 0 : line);
        out_ += "{\"range\":{\"start\":{\"line\":";
        out_ += l;
        out_ += ",\"character\":0},\"end\":{\"line\":";
        out_ += l;
        out_ += ",\"character\":1}},\"severity\":";
        // Writes a single digit, so severity has to stay within 0 to 9; the passes use 1 for
        // errors and 2 for warnings.
        out_ += static_cast<char>('0' + severity);
        out_ += ",\"source\":\"";
        lsp_json_escape_into(out_, source);
        out_ += "\",\"message\":\"";
        lsp_json_escape_into(out_, message);
        out_ += "\"}";
    }

    std::string finish() {
        out_ += ']';
        return std::move(out_);
    }

private:
    std::string out_;
    std::size_t count_ = 0;
};

void line_pass(std::string_view text, DiagnosticArray& out) {
    const LinePatterns& p = patterns();
    const LspRulePatterns& rules = lsp_rule_patterns();
    LspNameSet sensitive, weak;
    // Blocks are counted from the tokens; a text that does not lex gets the
    // lexer's diagnostic from the front-end pass instead.
    BlockLayout blocks;
    try {
        blocks = scan_source_blocks(std::string(text));
    } catch (const LexError&) {
    }
    std::size_t next_end = 0;
    long i = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
        const std::string_view line = text.substr(start, stop - start);

        // The recorded lines count from 1 and i from 0, so an entry of 3 is reported when i is 2.
        // next_end only moves forward, which relies on the entries being in ascending order; two
        // on one line give two diagnostics.
        for (; next_end < blocks.unmatched_end_lines.size() && blocks.unmatched_end_lines[next_end] <= i + 1;
             ++next_end)
            out.add(i, 1, "zevo-lsp", kUnmatchedEnd);

        // Runs before the rules below so they see the state after this line's assignment. The last
        // assignment decides: a name given a weak policy and later a narrower one leaves the set.
        rules.assignment.whole(line, [&](const ZevoStd::RegexMatches& m) {
            std::string name(m.group(1));
            std::string_view value = m.group(2);
            lsp_track_assignment(sensitive, name, value);
            if (lsp_weak_policy(value)) weak.insert(name);
            else weak.erase(name);
        });

        // A mention of headers_redact anywhere on the line silences this rule. Otherwise the line
        // must both log and show a credential, either directly or through a name tracked from an
        // earlier assignment.
        if (line.find("headers_redact") == std::string_view::npos && p.logging.found(line) &&
            (rules.credential.found(line) || lsp_mentions_sensitive_name(sensitive, line)))
            out.add(i, 2, "zevo-lint", kUnredacted);

        if (p.direct_call.found(line)) out.add(i, 2, "zevo-lint", kDirectCall);

        bool weak_policy = false;
        p.policy_call.found(line, [&](const ZevoStd::RegexMatches& m) {
            // The argument is judged as a literal first, then looked up by name, so a weak policy
            // stored in p some lines earlier is still reported at the call that uses p.
            std::string_view argument = m.group(2);
            weak_policy = lsp_weak_policy(argument) || weak.count(argument) > 0;
        });
        if (weak_policy) out.add(i, 2, "zevo-lint", kWeakPolicy);

        if (p.command_syntax.found(line)) out.add(i, 2, "zevo-lint", kLegacySyntax);

        // Counted before the break so that i ends as the number of lines whether or not the text
        // ends in LF: both "a\nb" and "a\nb\n" leave 2.
        ++i;
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    // Reported once, on the last line, however many blocks are open; the test on i keeps an empty
    // text from giving line -1.
    if (blocks.unclosed > 0) out.add(i > 0 ? i - 1 : 0, 1, "zevo-lsp", kUnclosedBlock);
}

void front_end_pass(std::string_view text, bool strict_syntax, DiagnosticArray& out) {
    const std::string source(text);
    try {
        Lexer lexer;
        Parser parser;
        parser.allow_legacy = !strict_syntax;
        parser.tokens = lexer.tokenize(source);
        std::vector<ParseErrorRecord> errors = parser.collect_errors(Parser::kMaxCollectedErrors);
        // The first parser only collects errors. A clean result is parsed again from the source by
        // a fresh parser to get the tree that the type checker walks.
        if (errors.empty()) {
            Parser whole;
            whole.allow_legacy = !strict_syntax;
            std::unique_ptr<ZevoBlock> root = whole.parse_source(source);
            TypeChecker checker;
            checker.check(root.get());
            for (const StaticDiagnostic& d : checker.diagnostics)
                out.add(static_cast<long>(d.line) - 1, 2, "zevo-typechecker",
                        d.text.empty() ? std::string_view("type checker warning") : std::string_view(d.text));
        } else {
            for (const ParseErrorRecord& e : errors)
                out.add(static_cast<long>(e.line) - 1, 1, "zevo-parser", "parse error: " + e.what);
        }
    } catch (const LexError& e) {
        out.add(static_cast<long>(e.line) - 1, 1, "zevo-lexer", std::string("lex error: ") + e.what());
    } catch (const ParseError& e) {
        out.add(static_cast<long>(e.line) - 1, 1, "zevo-parser", std::string("parse error: ") + e.what());
    } catch (const std::exception& e) {
        out.add(0, 1, "zevo-analyzer", std::string("analysis error: ") + e.what());
    }
}

// The uri is escaped here but diagnostics is inserted as it is, so it must already be a complete
// JSON array.
void send(LspState& state, const std::string& uri, std::string_view diagnostics) {
    std::string body = "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":\"";
    lsp_json_escape_into(body, uri);
    body += "\",\"diagnostics\":";
    body += diagnostics;
    body += "}}";
    lsp_write_message(state, body);
}

}  // namespace

std::string lsp_compute_diagnostics(std::string_view text, bool strict_syntax) {
    DiagnosticArray out;
    line_pass(text, out);
    front_end_pass(text, strict_syntax, out);
    return out.finish();
}

void lsp_publish_diagnostics(LspState& state, const std::string& uri, std::string_view text) {
    if (uri.empty()) return;
    send(state, uri, lsp_compute_diagnostics(text, state.strict_syntax));
}

void lsp_clear_diagnostics(LspState& state, const std::string& uri) {
    if (uri.empty()) return;
    // A published list replaces the client's earlier one for the same uri, so an empty array
    // removes the old marks.
    send(state, uri, "[]");
}

}  // namespace zevo::lsp
