/*
 * Answers hover and signature-help requests with JSON built by concatenation. Both go through
 * lsp_lookup_signature, which asks its sources in a fixed order and stops at the first that knows
 * the word, filling one LspSignatureInfo. Hover turns that into markdown and, when no source knows
 * the word, falls back to a type read from assignments in the given text. Signature help first
 * finds the call around the cursor and has no such fallback. The source scans work line by line
 * with shared regular expressions, so a declaration must fit on one line to be seen.
 */
#include "lsp/lsp_hover.h"

#include <algorithm>

#include "lsp/lsp_fields.h"
#include "lsp/lsp_patterns.h"
#include "lsp/lsp_words.h"
#include "lsp/lsp_workspace.h"
#include "stdlib/catalogue/module_member_signatures.h"

namespace zevo::lsp {

namespace {

// Patterns are matched against one line or one value at a time. The lazy value groups in constant
// and assignment leave trailing whitespace to \s*, which also takes the CR that each_line keeps.
struct HoverPatterns {
    LinePattern func{R"(^\s*func\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(([^)]*)\)\s*(?:->\s*([^\s]+))?\s*do\b)"};
    LinePattern constant{R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+is\s+(.+?)\s*$)"};
    // The anchors allow no space around the value, so callers trim it first. An expression such as
    // 1 + 2 is no literal.
    LinePattern literal{R"(^([-+]?[0-9]+(\.[0-9]+)?|"(\\.|[^"])*"|true|false|nil)$)"};
    LinePattern assignment{R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+(?:is|=)\s+(.+?)\s*$)"};
    LinePattern number{R"(^[-+]?[0-9]+(\.[0-9]+)?$)"};
    LinePattern string{R"(^"(\\.|[^"])*"$)"};
};

// Built on the first call and shared afterwards, so a request does not compile the expressions
// again.
const HoverPatterns& patterns() {
    static const HoverPatterns p;
    return p;
}

// Calls on_line for every line of text, cut at LF (CR kept), until it
// returns true.
template <class OnLine>
bool each_line(std::string_view text, OnLine&& on_line) {
    // Empty text gives no call, and a final LF opens no extra empty line: "a\n" calls on_line
    // once, with "a".
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
        if (on_line(text.substr(start, stop - start))) return true;
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return false;
}

// A parameter list split at commas outside square brackets, pieces trimmed,
// empty ones dropped.
std::vector<std::string> split_parameters(std::string_view params) {
    // For "a, b[1,2], c" the comma inside the brackets is seen at depth 1 and kept, giving "a",
    // "b[1,2]" and "c".
    std::vector<std::string> out;
    int depth = 0;
    std::string piece;
    auto flush = [&] {
        std::string t = ZevoStd::trim_lsp_text(piece);
        if (!t.empty()) out.push_back(std::move(t));
        piece.clear();
    };
    for (char c : params) {
        // Depth stops at 0 on a stray closing bracket; a negative depth would keep later commas
        // from splitting.
        if (c == '[') ++depth;
        else if (c == ']') depth = std::max(0, depth - 1);
        if (c == ',' && depth == 0) flush();
        else piece += c;
    }
    // The last piece has no comma after it, so it is flushed here.
    flush();
    return out;
}

// Splits at the first dot and needs text on both sides: "a.b" asks module a for b, while ".b" and
// "a." are refused. out is written only once the member is found.
bool module_member(const std::string& word, ZevoStd::LspSignatureInfo& out) {
    std::size_t dot = word.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= word.size()) return false;
    const std::string module = word.substr(0, dot);
    const std::string member = word.substr(dot + 1);
    for (const auto& [name, signature] : ZevoStd::module_member_signatures(module)) {
        if (name != member) continue;
        out.label = signature;
        out.documentation = "Zevo " + ZevoStd::normalize_module_alias(module) + " standard library module member.";
        out.parameters = ZevoStd::split_signature_parameters(out.label);
        return true;
    }
    return false;
}

// The first header "func word(params) [-> type] do" in document order.
bool script_function(const DocumentListing& docs, const std::string& word, ZevoStd::LspSignatureInfo& out) {
    const HoverPatterns& p = patterns();
    for (const auto& [uri, text] : docs) {
        bool found = each_line(text, [&](std::string_view line) {
            // Only a line naming the word can declare it.
            if (line.find(word) == std::string_view::npos || line.find("func") == std::string_view::npos)
                return false;
            // Returning from the inner lambda leaves only that lambda, so hit carries the outcome
            // to the line scan.
            bool hit = false;
            p.func.found(line, [&](const ZevoStd::RegexMatches& m) {
                // The substring test above also passes longer names, such as "rerun" for "run";
                // the exact comparison rejects them.
                if (m.group(1) != word) return;
                const std::string params = ZevoStd::trim_lsp_text(std::string(m.group(2)));
                out.label = word + "(" + params + ")";
                if (m.matched(3)) out.label += " -> " + std::string(m.group(3));
                out.documentation = "Zevo function.";
                out.parameters = split_parameters(params);
                hit = true;
            });
            return hit;
        });
        if (found) return true;
    }
    return false;
}

// The first top-level "word is <literal>" line in document order.
bool top_level_constant(const DocumentListing& docs, const std::string& word, ZevoStd::LspSignatureInfo& out) {
    const HoverPatterns& p = patterns();
    for (const auto& [uri, text] : docs) {
        // Number of open do blocks, started afresh for each document. A constant counts only at
        // depth 0, and a line is judged before its own do or end changes the depth.
        long depth = 0;
        bool found = each_line(text, [&](std::string_view line) {
            const std::string_view trimmed = lsp_trim_view(line);
            bool hit = false;
            if (depth == 0 && lsp_may_end_in_literal(trimmed) && line.find(word) != std::string_view::npos) {
                p.constant.whole(line, [&](const ZevoStd::RegexMatches& m) {
                    // "limit is 10" qualifies for limit, but "limit is other" does not, since its
                    // value is no literal.
                    if (m.group(1) != word || !p.literal.whole(lsp_trim_view(m.group(2)))) return;
                    out.label = std::string(trimmed);
                    out.documentation = "Zevo top-level constant.";
                    out.parameters.clear();
                    hit = true;
                });
            }
            if (hit) return true;
            if (lsp_ends_with_do(trimmed)) ++depth;
            // An unmatched end must not take depth below 0, or the depth == 0 test would fail for
            // the top-level lines after it.
            if (trimmed == "end" && depth > 0) --depth;
            return false;
        });
        if (found) return true;
    }
    return false;
}

// Takes raw markdown and escapes it here; text escaped beforehand would be escaped twice.
std::string hover_object(std::string_view markdown) {
    std::string out = "{\"contents\":{\"kind\":\"markdown\",\"value\":\"";
    lsp_json_escape_into(out, markdown);
    out += "\"}}";
    return out;
}

}  // namespace

// Script declarations are tried before builtins, so a function that reuses a builtin's name shows
// its own header. Module members come first and need no document listing.
bool lsp_lookup_signature(const LspState& state, const std::string& uri, const std::string& word,
                          ZevoStd::LspSignatureInfo& out) {
    if (word.empty()) return false;
    if (module_member(word, out)) return true;
    const DocumentListing docs = lsp_documents_for(state, uri);
    if (script_function(docs, word, out)) return true;
    if (top_level_constant(docs, word, out)) return true;
    ZevoStd::BuiltinSignatureLookup lookup(state.sorted_builtin_names);
    return lookup.lookup_builtin_signature(word, out);
}

std::string lsp_hover_inferred(std::string_view text, std::int32_t line, const std::string& word) {
    if (word.empty() || word.find('.') != std::string::npos || line < 0) return "null";
    const HoverPatterns& p = patterns();
    std::string type, from;
    std::int32_t i = 0;
    each_line(text, [&](std::string_view l) {
        if (i++ > line) return true;
        if (l.find(word) == std::string_view::npos) return false;
        p.assignment.whole(l, [&](const ZevoStd::RegexMatches& m) {
            if (m.group(1) != word) return;
            const std::string_view value = lsp_trim_view(m.group(2));
            // Arrays and dicts are told by their first byte alone, so a literal that continues on
            // later lines is still recognised.
            const char* kind = nullptr;
            if (p.number.whole(value)) kind = "number";
            else if (p.string.whole(value)) kind = "string";
            else if (value == "true" || value == "false") kind = "bool";
            else if (value == "nil") kind = "nil";
            else if (!value.empty() && value[0] == '[') kind = "array";
            else if (!value.empty() && value[0] == '{') kind = "dict";
            // A value of no known kind, such as a call, leaves an earlier finding in place.
            if (!kind) return;
            type = kind;
            from = std::string(lsp_trim_view(l));
        });
        return false;
    });
    if (type.empty()) return "null";
    return hover_object("```zevo\n" + word + ": " + type + "\n```\nInferred from `" + from + "`.");
}

// The lookup searches the documents of state, while the inference reads the text passed in.
std::string lsp_hover(const LspState& state, const std::string& uri, const std::string& text, std::int32_t line,
                      std::int32_t character) {
    const std::string word = lsp_hover_word(text, line, character);
    ZevoStd::LspSignatureInfo info;
    if (lsp_lookup_signature(state, uri, word, info))
        return hover_object("```zevo\n" + info.label + "\n```\n" + info.documentation);
    return lsp_hover_inferred(text, line, word);
}

std::string lsp_signature_help(const LspState& state, const std::string& uri, const std::string& text,
                               std::int32_t line, std::int32_t character) {
    LspCallInfo call;
    if (!lsp_enclosing_call(text, line, character, call)) return "null";
    ZevoStd::LspSignatureInfo info;
    if (!lsp_lookup_signature(state, uri, call.callee, info)) return "null";
    // Keeps the index inside the list: the fourth argument (index 3) of a two-parameter function
    // highlights index 1. An empty list is handled apart because size - 1 would be -1.
    const std::int32_t active =
        info.parameters.empty()
            ? 0
            : std::min<std::int32_t>(call.active_parameter, static_cast<std::int32_t>(info.parameters.size()) - 1);
    // Only one signature is ever listed, hence the fixed activeSignature of 0 below.
    std::string out = "{\"signatures\":[{\"label\":\"";
    lsp_json_escape_into(out, info.label);
    out += "\",\"documentation\":\"";
    lsp_json_escape_into(out, info.documentation);
    out += "\",\"parameters\":[";
    for (std::size_t i = 0; i < info.parameters.size(); ++i) {
        if (i) out += ',';
        out += "{\"label\":\"";
        lsp_json_escape_into(out, info.parameters[i]);
        out += "\"}";
    }
    out += "]}],\"activeSignature\":0,\"activeParameter\":";
    out += std::to_string(active);
    out += '}';
    return out;
}

}  // namespace zevo::lsp
