#include "lsp/lsp_symbols.h"

#include "lsp/lsp_documents.h"
#include "lsp/lsp_fields.h"
#include "lsp/lsp_patterns.h"
#include "lsp/lsp_workspace.h"
#include "stdlib/catalogue/builtin_signatures.h"

namespace zevo::lsp {

namespace {

struct SymbolPatterns {
    LinePattern constant{R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+is\s+(.+?)\s*$)"};
    LinePattern literal{R"(^([-+]?[0-9]+(\.[0-9]+)?|"(\\.|[^"])*"|true|false|nil)$)"};
};

const SymbolPatterns& patterns() {
    static const SymbolPatterns p;
    return p;
}

int declaration_kind(std::string_view word) {
    if (word == "class") return 5;
    if (word == "enum") return 10;
    if (word == "struct") return 23;
    return 12;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whether name holds wanted (already lower-case), ASCII letters compared
// without regard to case; no copy of the name is made.
bool contains_ignoring_case(std::string_view name, std::string_view wanted) {
    if (wanted.size() > name.size()) return false;
    for (std::size_t at = 0; at + wanted.size() <= name.size(); ++at) {
        std::size_t i = 0;
        while (i < wanted.size()) {
            char c = name[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != wanted[i]) break;
            ++i;
        }
        if (i == wanted.size()) return true;
    }
    return false;
}

// A wire character: UTF-16 units of the line's first `bytes` bytes.
std::string wire(std::string_view line, std::size_t bytes) { return std::to_string(lsp_byte_to_utf16(line, bytes)); }

void write_range(std::string& out, std::int32_t line, std::string_view text, std::size_t from, std::size_t to) {
    const std::string l = std::to_string(line);
    out += "{\"start\":{\"line\":" + l + ",\"character\":" + wire(text, from) + "},\"end\":{\"line\":" + l +
           ",\"character\":" + wire(text, to) + "}}";
}

}  // namespace

namespace {

// Walks text line by line with the block depth of the scan; visit sees each
// line before the depth update and returns false to stop.
template <class Visit>
void walk_lines(std::string_view text, Visit&& visit) {
    long depth = 0;
    std::int32_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
        const std::string_view line = text.substr(start, stop - start);
        const std::string_view trimmed = lsp_trim_view(line);
        if (!visit(line, trimmed, number, depth)) return;
        if (lsp_ends_with_do(trimmed)) ++depth;
        if (trimmed == "end" && depth > 0) --depth;
        ++number;
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
}

bool space_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool name_start_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool name_byte(char c) { return name_start_byte(c) || (c >= '0' && c <= '9'); }

// A symbol found on a line, its name a view into the line.
struct SymbolSpan {
    std::string_view name;
    int kind = 0;
    std::size_t start = 0, end = 0;
};

// The declaration of line, when it has one: blanks, func, class, enum or
// struct, at least one blank, then the name. Scanned by hand: every line of
// every indexed file passes here on each workspace/symbol request.
bool declaration_span(std::string_view line, SymbolSpan& out) {
    std::size_t p = 0;
    while (p < line.size() && space_byte(line[p])) ++p;
    if (p >= line.size()) return false;
    std::string_view keyword;
    switch (line[p]) {
        case 'f': keyword = "func"; break;
        case 'c': keyword = "class"; break;
        case 'e': keyword = "enum"; break;
        case 's': keyword = "struct"; break;
        default: return false;
    }
    if (line.compare(p, keyword.size(), keyword) != 0) return false;
    p += keyword.size();
    const std::size_t after_keyword = p;
    while (p < line.size() && space_byte(line[p])) ++p;
    if (p == after_keyword || p >= line.size() || !name_start_byte(line[p])) return false;
    const std::size_t start = p;
    while (p < line.size() && name_byte(line[p])) ++p;
    out = {line.substr(start, p - start), declaration_kind(keyword), start, p};
    return true;
}

// The literal constant of a line outside do-blocks, when it is one.
bool constant_span(std::string_view line, std::string_view trimmed, SymbolSpan& out) {
    if (!lsp_may_end_in_literal(trimmed) || line.find("is") == std::string_view::npos) return false;
    const SymbolPatterns& p = patterns();
    bool found = false;
    p.constant.whole(line, [&](const ZevoStd::RegexMatches& m) {
        if (!p.literal.whole(lsp_trim_view(m.group(2)))) return;
        out = {m.group(1), 14, m.begin(1), m.end(1)};
        found = true;
    });
    return found;
}

// Calls visit(span, line, number) for each symbol of text in line order;
// visit returns false to stop.
template <class Visit>
void each_symbol(std::string_view text, Visit&& visit) {
    walk_lines(text, [&](std::string_view line, std::string_view trimmed, std::int32_t number, long depth) {
        SymbolSpan s;
        if (declaration_span(line, s) || (depth == 0 && constant_span(line, trimmed, s))) return visit(s, line, number);
        return true;
    });
}

LspSymbol symbol_of(const SymbolSpan& s, std::string_view line, std::int32_t number) {
    return {std::string(s.name), s.kind, number, s.start, s.end, line};
}

}  // namespace

std::vector<LspSymbol> lsp_symbol_scan(std::string_view text) {
    std::vector<LspSymbol> symbols;
    each_symbol(text, [&](const SymbolSpan& s, std::string_view line, std::int32_t number) {
        symbols.push_back(symbol_of(s, line, number));
        return true;
    });
    return symbols;
}

bool lsp_find_declaration(std::string_view text, std::string_view word, LspSymbol& out) {
    if (word.empty()) return false;
    bool found = false;
    walk_lines(text, [&](std::string_view line, std::string_view trimmed, std::int32_t number, long depth) {
        // Cheap refusal: a line that never mentions the word declares nothing of it.
        if (line.find(word) == std::string_view::npos) return true;
        SymbolSpan s;
        if ((declaration_span(line, s) && s.name == word) ||
            (depth == 0 && constant_span(line, trimmed, s) && s.name == word)) {
            out = symbol_of(s, line, number);
            found = true;
        }
        return !found;
    });
    return found;
}

std::string lsp_document_symbols(std::string_view text) {
    std::string out = "[";
    bool first = true;
    for (const LspSymbol& s : lsp_symbol_scan(text)) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":\"";
        lsp_json_escape_into(out, s.name);
        out += "\",\"kind\":" + std::to_string(s.kind) + ",\"range\":";
        write_range(out, s.line, s.line_text, 0, s.line_text.size());
        out += ",\"selectionRange\":";
        write_range(out, s.line, s.line_text, s.name_start, s.name_end);
        out += '}';
    }
    out += ']';
    return out;
}

namespace {

const std::vector<LspIndexedSymbol>* indexed_symbols_of(const LspState& state, std::string_view text) {
    if (!state.indexed_symbols_ready) {
        for (const auto& entry : state.workspace_index) {
            // Named, not bound: lambdas may not capture structured bindings everywhere.
            const std::string& indexed = entry.second;
            std::vector<LspIndexedSymbol>& symbols = state.indexed_symbols[indexed.data()];
            each_symbol(indexed, [&](const SymbolSpan& s, std::string_view line, std::int32_t number) {
                const auto at = [&](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
                symbols.push_back({at(static_cast<std::size_t>(line.data() - indexed.data())), at(line.size()),
                                   at(s.start), at(s.end - s.start), number, s.kind});
                return true;
            });
        }
        state.indexed_symbols_ready = true;
    }
    auto it = state.indexed_symbols.find(text.data());
    return it == state.indexed_symbols.end() ? nullptr : &it->second;
}

}  // namespace

std::string lsp_workspace_symbols(const LspState& state, std::string_view query) {
    const std::string wanted = lower_ascii(query);
    std::string out = "[";
    bool first = true;
    std::string escaped_uri;
    const auto add = [&](const SymbolSpan& s, std::string_view line, std::int32_t number) {
        if (!contains_ignoring_case(s.name, wanted)) return true;
        if (!first) out += ',';
        first = false;
        out += "{\"name\":\"";
        lsp_json_escape_into(out, s.name);
        out += "\",\"kind\":" + std::to_string(s.kind) + ",\"location\":{\"uri\":\"" + escaped_uri + "\",\"range\":";
        write_range(out, number, line, s.start, s.end);
        out += "},\"containerName\":\"" + escaped_uri + "\"}";
        return true;
    };
    for (const auto& [uri, text] : lsp_all_documents(state)) {
        escaped_uri = lsp_json_escape(uri);
        // An index text (not shadowed by an open one) was scanned before.
        if (const std::vector<LspIndexedSymbol>* known = indexed_symbols_of(state, text)) {
            for (const LspIndexedSymbol& k : *known) {
                const std::string_view line = text.substr(k.line_start, k.line_length);
                add({line.substr(k.name_start, k.name_length), k.kind, k.name_start, k.name_start + k.name_length}, line,
                    k.line);
            }
            continue;
        }
        each_symbol(text, add);
    }
    out += ']';
    return out;
}

}  // namespace zevo::lsp
