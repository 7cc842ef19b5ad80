/*
 * Builds the JSON array of quick fixes for one document. A Finder splits the text into lines and
 * runs a fixed series of passes over them; each pass hands its byte ranges and replacement text to
 * an ActionList, which writes the JSON as it goes. The passes find a call by name, take its extent
 * with lsp_call_extent and cut its arguments with lsp_split_call_args, so a call that does not
 * close on its own line gets no edit that needs its arguments. The lines are views into the
 * request's text, which must outlive the Finder.
 */
#include "lsp/lsp_code_actions.h"

#include "frontend/block_layout.h"
#include "frontend/token.h"
#include "lsp/lsp_documents.h"
#include "lsp/lsp_fields.h"
#include "lsp/lsp_line_rules.h"
#include "lsp/lsp_patterns.h"
#include "lsp/lsp_words.h"

namespace zevo::lsp {

namespace {

// Kept as plain source text with bare quotes, since ActionList::add escapes the replacement when
// it writes the JSON.
constexpr std::string_view kStarterPolicy =
    R"({tools: ["http_get"], url_prefixes: ["file://"], http_methods: ["GET"], allow_shell: false})";

// The redaction pass tries these in order and stops at the first one with a complete call on the
// line. Names that begin alike do not clash, because counted_call wants the parenthesis right
// after the name: console_print does not match console_println(.
constexpr std::string_view kLoggingCallNames[] = {
    "log_debug",      "log_info",        "log_warn",       "log_error",          "log.debug",     "log.info",
    "log.warn",       "log.error",       "log.event",      "console_log",        "console_print", "console_println",
    "console_write",  "console_write_line", "console_info", "console_debug",     "console_warn",  "console_error",
    "console.log",    "console.print",   "console.println", "console.write",     "console.write_line",
    "console.info",   "console.debug",   "console.warn",   "console.error",
};

struct InteropPair {
    std::string_view old_name, new_name;
};
// One pass runs per pair, so the actions come out grouped by pair and not by line.
constexpr InteropPair kInteropPairs[] = {
    {"python_available", "python.available"},
    {"python_executable", "python.executable"},
    {"python_call_json", "python.call_json"},
    {"python_call", "python.call"},
    {"ffi_load", "ffi.load"},
    {"ffi_call", "ffi.call"},
    {"plugin_load_manifest", "plugin.load_manifest"},
    {"plugin_load", "plugin.load"},
    {"plugin_call", "plugin.call"},
    {"plugin_info", "plugin.info"},
    {"plugin_unload", "plugin.unload"},
};

// In print_command, group 2 is the printed expression; it is lazy, so trailing blanks fall to
// group 3. Both call patterns end on the opening parenthesis, which direct_tool_calls relies on to
// find it, and which keeps tool_call from matching tool_call_policy(.
struct ActionPatterns {
    LinePattern print_command{R"(^(\s*print(?:_n)?\s+)(.+?)(\s*)$)"};
    LinePattern tool_call{R"(\btool_call\s*\()"};
    LinePattern module_tool_call{R"(\btool\.call\s*\()"};
};

// The patterns are compiled on the first call and shared by later requests; C++ makes the
// initialisation of a local static thread-safe.
const ActionPatterns& patterns() {
    static const ActionPatterns p;
    return p;
}

// The actions in order of discovery, each one edit on the request's URI.
class ActionList {
public:
    // The URI is escaped once here, as each action repeats it.
    explicit ActionList(std::string_view uri) : escaped_uri_(lsp_json_escape(uri)) { out_ = "["; }

    // Replaces bytes [from, to) of the line; the wire counts UTF-16 units.
    void add(std::string_view title, std::size_t line_number, std::string_view line, std::size_t from,
             std::size_t to, std::string_view new_text) {
        if (count_++ > 0) out_ += ',';
        const std::string l = std::to_string(line_number);
        out_ += "{\"title\":\"";
        // The title goes in unescaped, so it must hold no quote, backslash or control character.
        // The titles used here are fixed words and names from the tables.
        out_ += title;
        out_ += "\",\"kind\":\"quickfix\",\"edit\":{\"changes\":{\"";
        out_ += escaped_uri_;
        out_ += "\":[{\"range\":{\"start\":{\"line\":";
        out_ += l;
        out_ += ",\"character\":";
        // Columns are converted from bytes: after a leading é, two bytes in UTF-8, byte offset 2
        // becomes character 1.
        out_ += std::to_string(lsp_byte_to_utf16(line, from));
        out_ += "},\"end\":{\"line\":";
        out_ += l;
        out_ += ",\"character\":";
        out_ += std::to_string(lsp_byte_to_utf16(line, to));
        out_ += "}},\"newText\":\"";
        lsp_json_escape_into(out_, new_text);
        out_ += "\"}]}}}";
    }

    std::string finish() {
        out_ += ']';
        // Moves the buffer out, so the list is spent after this call.
        return std::move(out_);
    }

private:
    std::string escaped_uri_;
    std::string out_;
    std::size_t count_ = 0;
};

// The "(" of the first name( in line, when that occurrence counts: it
// starts the line or follows a byte that is no identifier byte.
std::optional<std::size_t> counted_call(std::string_view line, std::string_view name) {
    std::size_t at = 0;
    for (;;) {
        at = line.find(name, at);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t open = at + name.size();
        if (open < line.size() && line[open] == '(') {
            // This keeps a short name from being picked out of a longer one, such as http_get out
            // of async_http_get(.
            if (at > 0 && lsp_identifier_byte(line[at - 1])) return std::nullopt;
            return open;
        }
        // The name was there without a parenthesis, so the search resumes one byte further on.
        ++at;
    }
}

// A call that closes on its line. The offsets are bytes in the line, and arguments is a view into
// it, valid only while the text lives.
struct Call {
    std::size_t open = 0, close = 0;
    std::string_view arguments;  // between the parentheses
};

std::optional<Call> call_at(std::string_view line, std::size_t open) {
    std::optional<std::size_t> close = lsp_call_extent(line, open);
    if (!close) return std::nullopt;
    // For "f(a, b)" open is 1 and close is 6, so the arguments are the 4 bytes from offset 2: "a,
    // b".
    return Call{open, *close, line.substr(open + 1, *close - open - 1)};
}

class Finder {
public:
    Finder(std::string_view uri, std::string_view text) : text_(text), lines_(lsp_split_line_views(text)), actions_(uri) {}

    // The order of the passes is the order of the actions in the reply. Only missing_end looks at
    // uri_known; the others run either way.
    std::string run(bool uri_known) {
        missing_end(uri_known);
        redaction();
        direct_tool_calls(patterns().tool_call, "Wrap tool_call with tool_call_policy", "tool_call_policy(");
        direct_tool_calls(patterns().module_tool_call, "Wrap tool.call with tool.call_policy", "tool.call_policy(");
        weak_assignments();
        weak_policy_calls();
        for (const InteropPair& pair : kInteropPairs) interop(pair);
        request_conversions();
        return actions_.finish();
    }

private:
    void missing_end(bool uri_known) {
        // Blocks counted from the tokens, as the diagnostics count them.
        long depth = 0;
        // Text that cannot be tokenised leaves depth at 0, so no end is offered for it, while the
        // line-based passes still run.
        try {
            depth = scan_source_blocks(std::string(text_)).unclosed;
        } catch (const LexError&) {
        }
        if (depth <= 0 || !uri_known) return;
        std::string insert;
        // The end must stand on its own line: text that stops in mid-line gets "\nend\n", text
        // with a final newline gets "end\n". One end is inserted however many blocks are open.
        if (!text_.empty() && text_.back() != '\n') insert += '\n';
        insert += "end\n";
        if (lines_.empty()) {
            actions_.add("Insert missing end", 0, {}, 0, 0, insert);
        } else {
            // An empty range at the end of the last line makes the edit a pure insertion.
            const std::string_view last = lines_.back();
            actions_.add("Insert missing end", lines_.size() - 1, last, last.size(), last.size(), insert);
        }
    }

    // Text that mentions headers_redact is exempt from the credential pattern only; a name tracked
    // as sensitive still counts.
    bool sensitive(std::string_view text) const {
        return (text.find("headers_redact") == std::string_view::npos && lsp_rule_patterns().credential.found(text)) ||
               lsp_mentions_sensitive_name(sensitive_names_, text);
    }

    void add_redaction(std::size_t i, std::size_t column, std::string_view expression) {
        std::string wrapped = "headers_redact(";
        wrapped += expression;
        wrapped += ')';
        actions_.add("Wrap sensitive headers with headers_redact", i, lines_[i], column, column + expression.size(),
                     wrapped);
    }

    void redaction() {
        const LspRulePatterns& rules = lsp_rule_patterns();
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            // Assignments are tracked before any line is skipped, so a line that already uses
            // headers_redact still updates the names. The lines are read top to bottom, and a use
            // is judged by the assignments up to and including its own line.
            rules.assignment.whole(line, [&](const ZevoStd::RegexMatches& m) {
                lsp_track_assignment(sensitive_names_, m.group(1), m.group(2));
            });
            if (line.find("headers_redact") != std::string_view::npos) continue;
            if (line.find("print") != std::string_view::npos) {
                patterns().print_command.whole(line, [&](const ZevoStd::RegexMatches& m) {
                    const std::string_view expression = lsp_trim_view(m.group(2));
                    if (!expression.empty() && sensitive(expression))
                        add_redaction(i, line.find(expression), expression);
                });
            }
            for (std::string_view name : kLoggingCallNames) {
                std::optional<std::size_t> open = counted_call(line, name);
                if (!open) continue;
                std::optional<Call> call = call_at(line, *open);
                if (!call) continue;
                std::size_t search_from = 0;
                for (const std::string& argument : lsp_split_call_args(call->arguments)) {
                    if (argument.empty()) continue;
                    // Each search starts after the previous argument, so a short argument is not
                    // found inside an earlier one: in "ab, b" the second argument is found at 4,
                    // not at 1.
                    std::size_t at = call->arguments.find(argument, search_from);
                    if (at == std::string_view::npos) at = call->arguments.find(argument);
                    search_from = at + argument.size();
                    if (sensitive(argument)) {
                        // The argument's offset counts from just after the parenthesis, hence open
                        // + 1. One argument is wrapped per call.
                        add_redaction(i, call->open + 1 + at, argument);
                        break;
                    }
                }
                // The first complete logging call settles the line, whether or not an argument was
                // sensitive. Names without such a call went on to the next name through continue.
                break;
            }
        }
    }

    // Rewrites the first matching call on each line that has exactly one argument: tool_call(x)
    // becomes tool_call_policy(x, policy). The added argument is the bare name policy, not a
    // literal.
    void direct_tool_calls(const LinePattern& pattern, std::string_view title, std::string_view replacement) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            // A plain text search is cheaper than the regular expression and rules out lines that
            // neither pattern could match.
            if (line.find("tool") == std::string_view::npos) continue;
            std::size_t start = 0, open = 0;
            if (!pattern.found(line, [&](const ZevoStd::RegexMatches& m) {
                    start = m.begin(0);
                    // The match ends just past the parenthesis, so its end minus one is the
                    // parenthesis itself.
                    open = m.end(0) - 1;
                }))
                continue;
            std::optional<Call> call = call_at(line, open);
            if (!call) continue;
            std::vector<std::string> args = lsp_split_call_args(call->arguments);
            if (args.size() != 1 || args[0].empty()) continue;
            std::string text(replacement);
            text += args[0];
            text += ", policy)";
            actions_.add(title, i, line, start, call->close + 1, text);
        }
    }

    // Looks for weak policies stored in a variable, while weak_policy_calls handles those written
    // directly in a call.
    void weak_assignments() {
        const LspRulePatterns& rules = lsp_rule_patterns();
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            if (line.find('{') == std::string_view::npos) continue;
            rules.assignment.whole(line, [&](const ZevoStd::RegexMatches& m) {
                const std::string_view value = m.group(2);
                if (!lsp_weak_policy(value)) return;
                const std::size_t p = line.find(value);
                actions_.add("Replace empty tool policy with starter policy", i, line, p, p + value.size(),
                             kStarterPolicy);
            });
        }
    }

    void weak_policy_calls() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            for (std::string_view name : {std::string_view("tool_call_policy"), std::string_view("tool.call_policy")}) {
                std::optional<std::size_t> open = counted_call(line, name);
                if (!open) continue;
                std::optional<Call> call = call_at(line, *open);
                if (!call) continue;
                std::vector<std::string> args = lsp_split_call_args(call->arguments);
                if (args.size() != 2 || !lsp_weak_policy(args[1])) continue;
                // The policy is the last argument, so the search runs from the back. In "{}, {}"
                // rfind gives 4, where a forward search would give 0 and replace the first
                // argument.
                const std::size_t q = call->arguments.rfind(args[1]);
                const std::size_t from = call->open + 1 + q;
                actions_.add("Replace empty tool policy with starter policy", i, line, from, from + args[1].size(),
                             kStarterPolicy);
                // A line gets one such edit at most; the second name is tried only when the first
                // gave none.
                break;
            }
        }
    }

    void interop(const InteropPair& pair) {
        std::string title = "Convert ";
        title += pair.old_name;
        title += " to ";
        title += pair.new_name;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            std::size_t from = 0;
            for (;;) {
                const std::size_t at = line.find(pair.old_name, from);
                if (at == std::string_view::npos) break;
                const std::size_t open = at + pair.old_name.size();
                if (open >= line.size() || line[open] != '(') {
                    from = at + 1;
                    continue;
                }
                // Resuming just inside the parenthesis lets a nested call be found too:
                // ffi_call(ffi_call(x)) gives two actions.
                from = open + 1;
                // A preceding identifier byte means a longer name, and a dot means a member of
                // something else; neither is renamed.
                if (at > 0 && (lsp_identifier_byte(line[at - 1]) || line[at - 1] == '.')) continue;
                // Only the name is replaced, so the arguments need no parsing and the call may
                // even continue on the next line.
                actions_.add(title, i, line, at, open, pair.new_name);
            }
        }
    }

    // The first convertible call of old in the document, converted by make
    // (which returns "" for arguments that do not fit).
    template <class Make>
    void convert_first(std::string_view old_name, std::string_view title, Make&& make) {
        // A line whose call is unclosed or does not fit is passed over and the search goes on, so
        // an early misfit does not hide a later candidate. The return after the first edit limits
        // each old name to one action per document.
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            std::optional<std::size_t> open = counted_call(line, old_name);
            if (!open) continue;
            std::optional<Call> call = call_at(line, *open);
            if (!call) continue;
            const std::string text = make(lsp_split_call_args(call->arguments));
            if (text.empty()) continue;
            actions_.add(title, i, line, *open - old_name.size(), call->close + 1, text);
            return;
        }
    }

    void request_conversions() {
        // Takes a URL, a body and an optional content type: http_post(u, b, t) becomes
        // http_request({method: "POST", url: u, body: b, content_type: t}). A trailing comma gives
        // an empty third argument, which is left out.
        convert_first("http_post", "Convert http_post to http_request", [](const std::vector<std::string>& a) {
            if (a.size() < 2 || a.size() > 3 || a[0].empty() || a[1].empty()) return std::string();
            std::string t = "http_request({method: \"POST\", url: " + a[0] + ", body: " + a[1];
            if (a.size() == 3 && !a[2].empty()) t += ", content_type: " + a[2];
            return t + "})";
        });
        // Makes a converter for one-argument calls that puts the argument between two fixed texts.
        // The lambda keeps only views, so the texts must outlive it; the string literals passed
        // here do.
        auto one = [](std::string_view before, std::string_view after) {
            return [before, after](const std::vector<std::string>& a) {
                if (a.size() != 1 || a[0].empty()) return std::string();
                return std::string(before) + a[0] + std::string(after);
            };
        };
        convert_first("http_get", "Convert http_get to http_request", one("http_request({method: \"GET\", url: ", "})"));
        convert_first("http_json", "Convert http_json to http_request_json",
                      one("http_request_json({method: \"GET\", url: ", "})"));
        convert_first("async_http_get", "Convert async_http_get to async.http_get", one("async.http_get(", ")"));
        convert_first("async_http_request", "Convert async_http_request to async.http_request",
                      one("async.http_request(", ")"));
    }

    std::string_view text_;
    std::vector<std::string_view> lines_;
    ActionList actions_;
    LspNameSet sensitive_names_;
};

}  // namespace

// Returns the offset of the parenthesis that closes the one at open, which must point at a "(" for
// the depth to start at 1. Parentheses inside double quotes do not count: in f(")", (a)) the
// result for open 1 is 10.
std::optional<std::size_t> lsp_call_extent(std::string_view line, std::size_t open) {
    long depth = 0;
    for (std::size_t p = open; p < line.size(); ++p) {
        const char c = line[p];
        if (c == '"') {
            // A backslash skips the byte after it, so an escaped quote does not end the string.
            // The loop stops on the closing quote, and the outer loop then steps past it.
            for (++p; p < line.size() && line[p] != '"'; ++p)
                if (line[p] == '\\') ++p;
            if (p >= line.size()) return std::nullopt;
        } else if (c == '#') {
            // A # outside a string starts a comment, so nothing after it can close the call.
            return std::nullopt;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return p;
        }
    }
    return std::nullopt;
}

// Cuts at commas outside strings and brackets and trims each piece: "a, [b, c]" gives "a" and "[b,
// c]". Empty input gives no pieces, but a single blank gives one empty piece, which is why callers
// test the text of an argument as well as the count.
std::vector<std::string> lsp_split_call_args(std::string_view arguments) {
    std::vector<std::string> out;
    if (arguments.empty()) return out;
    long parens = 0, brackets = 0, braces = 0;
    std::size_t start = 0;
    // Depth stops at zero, so a stray closing bracket cannot push it negative and keep later
    // commas from splitting.
    auto lower = [](long& depth) {
        if (depth > 0) --depth;
    };
    for (std::size_t p = 0; p < arguments.size(); ++p) {
        const char c = arguments[p];
        if (c == '"') {
            for (++p; p < arguments.size() && arguments[p] != '"'; ++p)
                if (arguments[p] == '\\') ++p;
            continue;
        }
        switch (c) {
            case '(': ++parens; break;
            case ')': lower(parens); break;
            case '[': ++brackets; break;
            case ']': lower(brackets); break;
            case '{': ++braces; break;
            case '}': lower(braces); break;
            case ',':
                if (parens == 0 && brackets == 0 && braces == 0) {
                    out.emplace_back(lsp_trim_view(arguments.substr(start, p - start)));
                    start = p + 1;
                }
                break;
            default: break;
        }
    }
    // The last piece has no comma after it. With a trailing comma start equals the size and the
    // piece is empty: "a," gives "a" and "".
    out.emplace_back(lsp_trim_view(arguments.substr(std::min(start, arguments.size()))));
    return out;
}

// An empty URI suppresses the missing-end action. The returned string owns its bytes, so it
// outlives the temporary Finder and the views inside it.
std::string lsp_code_actions(std::string_view uri, std::string_view text) {
    return Finder(uri, text).run(!uri.empty());
}

}  // namespace zevo::lsp
