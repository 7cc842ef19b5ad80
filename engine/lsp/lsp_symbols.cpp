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

// The declaration of line, when it has one: blanks, func, class, enum or
// struct, at least one blank, then the name. Scanned by hand: every line of
// every indexed file passes here on each workspace/symbol request.
bool declaration_at(std::string_view line, std::int32_t number, LspSymbol& out) {
    std::size_t p = 0;
    while (p < line.size() && space_byte(line[p])) ++p;
    std::string_view keyword;
    for (std::string_view k : {"func", "class", "enum", "struct"}) {
        if (line.compare(p, k.size(), k) == 0) {
            keyword = k;
            break;
        }
    }
    if (keyword.empty()) return false;
    p += keyword.size();
    const std::size_t after_keyword = p;
    while (p < line.size() && space_byte(line[p])) ++p;
    if (p == after_keyword || p >= line.size() || !name_start_byte(line[p])) return false;
    const std::size_t start = p;
    while (p < line.size() && name_byte(line[p])) ++p;
    out = {std::string(line.substr(start, p - start)), declaration_kind(keyword), number, start, p, line};
    return true;
}

// The literal constant of a line outside do-blocks, when it is one.
bool constant_at(std::string_view line, std::string_view trimmed, std::int32_t number, LspSymbol& out) {
    if (!lsp_may_end_in_literal(trimmed) || line.find("is") == std::string_view::npos) return false;
    const SymbolPatterns& p = patterns();
    bool found = false;
    p.constant.whole(line, [&](const ZevoStd::RegexMatches& m) {
        if (!p.literal.whole(lsp_trim_view(m.group(2)))) return;
        out = {std::string(m.group(1)), 14, number, m.begin(1), m.end(1), line};
        found = true;
    });
    return found;
}

}  // namespace

std::vector<LspSymbol> lsp_symbol_scan(std::string_view text) {
    std::vector<LspSymbol> symbols;
    walk_lines(text, [&](std::string_view line, std::string_view trimmed, std::int32_t number, long depth) {
        LspSymbol s;
        if (declaration_at(line, number, s) || (depth == 0 && constant_at(line, trimmed, number, s)))
            symbols.push_back(std::move(s));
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
        LspSymbol s;
        if (declaration_at(line, number, s) && s.name == word) {
            out = std::move(s);
            found = true;
        } else if (depth == 0 && constant_at(line, trimmed, number, s) && s.name == word) {
            out = std::move(s);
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

std::string lsp_workspace_symbols(const LspState& state, std::string_view query) {
    const std::string wanted = lower_ascii(query);
    std::string out = "[";
    bool first = true;
    for (const auto& [uri, text] : lsp_all_documents(state)) {
        std::string escaped_uri = lsp_json_escape(uri);
        for (const LspSymbol& s : lsp_symbol_scan(text)) {
            if (!contains_ignoring_case(s.name, wanted)) continue;
            if (!first) out += ',';
            first = false;
            out += "{\"name\":\"";
            lsp_json_escape_into(out, s.name);
            out += "\",\"kind\":" + std::to_string(s.kind) + ",\"location\":{\"uri\":\"" + escaped_uri + "\",\"range\":";
            write_range(out, s.line, s.line_text, s.name_start, s.name_end);
            out += "},\"containerName\":\"" + escaped_uri + "\"}";
        }
    }
    out += ']';
    return out;
}

}  // namespace zevo::lsp
