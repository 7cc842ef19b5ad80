// Document texts, change application and line splitting.

#include "lsp/lsp_documents.h"

#include <algorithm>

#include "lsp/lsp_fields.h"
#include "lsp/lsp_workspace.h"

namespace zevo::lsp {

namespace {

// Bytes and UTF-16 units of the character starting at p.
struct CharShape {
    std::size_t bytes;
    // 2 for a four-byte character, which UTF-16 writes as a surrogate pair, else 1.
    std::int32_t units;
};

bool continuation(std::string_view s, std::size_t p) {
    return p < s.size() && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80;
}

// Chooses by the lead byte and checks that the following bytes are present: C3 A9 gives {2, 1}, F0
// 9F 98 80 gives {4, 2}. A stray or cut-off sequence gives {1, 1}, so the loops that step by bytes
// keep advancing. p must lie inside s.
CharShape char_shape(std::string_view s, std::size_t p) {
    const unsigned char c = static_cast<unsigned char>(s[p]);
    if (c >= 0xC2 && c < 0xE0 && continuation(s, p + 1)) return {2, 1};
    if (c >= 0xE0 && c < 0xF0 && continuation(s, p + 1) && continuation(s, p + 2)) return {3, 1};
    if (c >= 0xF0 && c < 0xF5 && continuation(s, p + 1) && continuation(s, p + 2) && continuation(s, p + 3))
        return {4, 2};
    return {1, 1};
}

// [start, end) of the line-th line, end before a CR that precedes the LF.
std::pair<std::size_t, std::size_t> line_span(std::string_view text, std::int32_t line) {
    std::size_t start = 0;
    for (std::int32_t i = 0; i < line; ++i) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            start = text.size();
            break;
        }
        start = lf + 1;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    return {start, end};
}

// The byte offset of a wire position (line, UTF-16 character).
std::size_t wire_offset(std::string_view text, std::int32_t line, std::int32_t character) {
    auto [start, end] = line_span(text, line);
    return start + lsp_utf16_to_byte(text.substr(start, end - start), character);
}

}  // namespace

std::string lsp_document_text(const LspState& state, const std::string& uri) {
    // Both maps are looked up by the canonical form, so whatever fills them has to use the same
    // form for its keys.
    const std::string key = lsp_canonical_uri(uri);
    auto open = state.open_documents.find(key);
    if (open != state.open_documents.end()) return open->second;
    auto indexed = state.workspace_index.find(key);
    if (indexed != state.workspace_index.end()) return indexed->second;
    return {};
}

std::vector<std::string_view> lsp_split_line_views(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    // The loop stops once start reaches the end, so the empty line after a final LF is added here:
    // "a\n" gives "a" and "". The view still points into text, at its end.
    if (!text.empty() && text.back() == '\n') lines.push_back(text.substr(text.size()));
    return lines;
}

std::vector<std::string> lsp_split_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : lsp_split_line_views(text)) lines.emplace_back(line);
    return lines;
}

std::size_t lsp_position_offset(std::string_view text, std::int32_t line, std::int32_t character) {
    auto [start, end] = line_span(text, line);
    std::size_t c = character < 0 ? 0 : static_cast<std::size_t>(character);
    return start + std::min(c, end - start);
}

std::size_t lsp_utf16_to_byte(std::string_view line, std::int32_t units) {
    std::size_t p = 0;
    std::int32_t counted = 0;
    while (p < line.size()) {
        CharShape shape = char_shape(line, p);
        // Stops before a character that would pass the requested count. With a surrogate-pair
        // character first, 1 unit gives offset 0 and 2 units give 4; a negative count gives 0.
        if (counted + shape.units > units) break;
        counted += shape.units;
        p += shape.bytes;
    }
    return p;
}

std::int32_t lsp_byte_to_utf16(std::string_view line, std::size_t bytes) {
    std::size_t p = 0;
    std::int32_t units = 0;
    bytes = std::min(bytes, line.size());
    // An offset inside a character counts the whole character: 1 byte into a two-byte one gives 1
    // unit.
    while (p < bytes) {
        CharShape shape = char_shape(line, p);
        units += shape.units;
        p += shape.bytes;
    }
    return units;
}

std::vector<std::string_view> lsp_change_objects(std::string_view body) {
    std::vector<std::string_view> objects;
    std::size_t key = body.find("\"contentChanges\"");
    if (key == std::string_view::npos) return objects;
    // 16 is the length of the key with its two quotes.
    std::size_t open = body.find('[', key + 16);
    if (open == std::string_view::npos) return objects;
    int brackets = 0, braces = 0;
    std::size_t object_start = std::string_view::npos;
    bool in_string = false;
    for (std::size_t i = open; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            // Skips the escaped byte, so \" inside replacement text does not end the string and
            // brackets or braces typed by the user are not counted.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            // This closes the contentChanges array itself, and the rest of the body is left
            // unread.
            if (brackets <= 1) break;
            --brackets;
        } else if (brackets == 1 && c == '{') {
            if (braces == 0) object_start = i;
            ++braces;
        } else if (brackets == 1 && c == '}') {
            // Only the brace that brings the depth back to the element's own level ends it; those
            // of the nested range, start and end objects just lower the count.
            if (braces == 1 && object_start != std::string_view::npos) {
                objects.push_back(body.substr(object_start, i - object_start + 1));
                braces = 0;
                object_start = std::string_view::npos;
            } else {
                --braces;
            }
        }
    }
    return objects;
}

std::string lsp_apply_changes(const LspState& state, const std::string& uri, std::string_view body) {
    std::vector<std::string_view> changes = lsp_change_objects(body);
    // With no change objects to apply, the body's first "text" string becomes the document, or an
    // empty text when there is none.
    if (changes.empty()) return lsp_string_field(body, "text");
    std::string text = lsp_document_text(state, uri);
    // Changes apply in order, each to the result of the one before, so the positions of a later
    // change refer to the already edited text and the offsets must be computed inside the loop.
    for (std::string_view change : changes) {
        std::string replacement = lsp_string_field(change, "text");
        if (change.find("\"range\"") == std::string_view::npos) {
            text = std::move(replacement);
            continue;
        }
        std::vector<std::int32_t> lines = lsp_int_fields(change, "line");
        std::vector<std::int32_t> characters = lsp_int_fields(change, "character");
        // A range without two full positions can't be placed, so the change is taken as a
        // replacement of the whole text.
        if (lines.size() < 2 || characters.size() < 2) {
            text = std::move(replacement);
            continue;
        }
        std::size_t first = wire_offset(text, lines[0], characters[0]);
        std::size_t second = wire_offset(text, lines[1], characters[1]);
        std::size_t a = std::min(first, second);
        std::size_t n = std::min(std::max(first, second) - a, text.size() - a);
        text.replace(a, n, replacement);
    }
    return text;
}

}  // namespace zevo::lsp
