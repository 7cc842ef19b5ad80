#include "lsp/lsp_navigation.h"

#include <cstring>

#include "lsp/lsp_documents.h"
#include "lsp/lsp_fields.h"
#include "lsp/lsp_symbols.h"
#include "lsp/lsp_words.h"
#include "lsp/lsp_workspace.h"

namespace zevo::lsp {

namespace {

void append_range(std::string& out, std::int32_t line, std::int32_t start, std::int32_t end) {
    const std::string l = std::to_string(line);
    out += "{\"start\":{\"line\":";
    out += l;
    out += ",\"character\":";
    out += std::to_string(start);
    out += "},\"end\":{\"line\":";
    out += l;
    out += ",\"character\":";
    out += std::to_string(end);
    out += "}}";
}

// Whole-word occurrences of word in one document, left to right, each
// search starting where the previous match ended. Since word is made of
// word bytes and holds no line feed, a match never crosses a line, and the
// boundary test of the whole text equals the line's. on_match gets the
// line number, the line's text and the match's byte span in it; its
// characters are then counted in UTF-16 units, as the wire wants.
class WordMatches {
public:
    WordMatches(std::string_view text, std::string_view word) : text_(text), word_(word) {}

    template <class OnMatch>
    void each(OnMatch&& on_match) {
        std::size_t from = 0;
        while (from < text_.size()) {
            const std::size_t at = text_.find(word_, from);
            if (at == std::string_view::npos) return;
            const std::size_t end = at + word_.size();
            if ((at > 0 && lsp_identifier_byte(text_[at - 1])) ||
                (end < text_.size() && lsp_identifier_byte(text_[end]))) {
                from = at + 1;
                continue;
            }
            move_to(at);
            const std::size_t stop = text_.find('\n', line_start_);
            const std::string_view line =
                text_.substr(line_start_, (stop == std::string_view::npos ? text_.size() : stop) - line_start_);
            const std::int32_t s = units_to(line, at - line_start_);
            const std::int32_t e = s + static_cast<std::int32_t>(word_.size());
            on_match(line_, s, e);
            from = end;
        }
    }

private:
    // Advances the current line to the one holding offset.
    void move_to(std::size_t offset) {
        while (true) {
            const void* lf = std::memchr(text_.data() + line_start_, '\n', offset - line_start_);
            if (!lf) return;
            line_start_ = static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1;
            ++line_;
            counted_bytes_ = 0;
            counted_units_ = 0;
        }
    }

    // UTF-16 units of the line's first `bytes` bytes, counted on from the
    // previous match of the same line (both offsets sit on word bytes, so
    // on character boundaries).
    std::int32_t units_to(std::string_view line, std::size_t bytes) {
        counted_units_ += lsp_byte_to_utf16(line.substr(counted_bytes_), bytes - counted_bytes_);
        counted_bytes_ = bytes;
        return counted_units_;
    }

    std::string_view text_, word_;
    std::size_t line_start_ = 0;
    std::int32_t line_ = 0;
    std::size_t counted_bytes_ = 0;
    std::int32_t counted_units_ = 0;
};

// About the size of an answer with one entry per occurrence (at most
// per_entry bytes beside the URI): a common word can give a very large
// answer, which is then written without regrowing.
std::size_t answer_bytes(const DocumentListing& documents, std::string_view word, std::size_t per_entry) {
    std::size_t bytes = 16;
    for (const auto& [uri, text] : documents) {
        std::size_t n = 0;
        for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size()))
            ++n;
        bytes += n * (uri.size() + per_entry);
    }
    return bytes;
}

bool valid_new_name(std::string_view name) {
    if (name.empty()) return false;
    const char first = name[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')) return false;
    for (char c : name)
        if (!lsp_identifier_byte(c)) return false;
    return true;
}

}  // namespace

std::string lsp_location_json(std::string_view uri, std::int32_t line, std::int32_t start, std::int32_t end) {
    std::string out = "{\"uri\":\"";
    lsp_json_escape_into(out, uri);
    out += "\",\"range\":";
    append_range(out, line, start, end);
    out += '}';
    return out;
}

std::string lsp_find_definition(const LspState& state, const std::string& uri, std::string_view word) {
    if (word.empty()) return "null";
    for (const auto& [doc_uri, text] : lsp_documents_for(state, uri)) {
        LspSymbol s;
        if (!lsp_find_declaration(text, word, s)) continue;
        return lsp_location_json(doc_uri, s.line, lsp_byte_to_utf16(s.line_text, s.name_start),
                                 lsp_byte_to_utf16(s.line_text, s.name_end));
    }
    return "null";
}

std::string lsp_find_references(const LspState& state, std::string_view word) {
    std::string out = "[";
    if (!word.empty()) {
        const DocumentListing documents = lsp_all_documents(state);
        out.reserve(answer_bytes(documents, word, 96));
        bool first = true;
        for (const auto& document : documents) {
            // Named, not bound: lambdas may not capture structured bindings everywhere.
            const std::string_view uri = document.first, text = document.second;
            std::string escaped_uri;
            WordMatches(text, word).each([&](std::int32_t line, std::int32_t s, std::int32_t e) {
                if (escaped_uri.empty()) escaped_uri = lsp_json_escape(uri);
                if (!first) out += ',';
                first = false;
                out += "{\"uri\":\"";
                out += escaped_uri;
                out += "\",\"range\":";
                append_range(out, line, s, e);
                out += '}';
            });
        }
    }
    out += ']';
    return out;
}

std::string lsp_rename_edits(const LspState& state, std::string_view word, std::string_view new_name) {
    if (word.empty() || !valid_new_name(new_name)) return "null";
    const std::string replacement = lsp_json_escape(new_name);
    const DocumentListing documents = lsp_all_documents(state);
    std::string out = "{\"changes\":{";
    out.reserve(answer_bytes(documents, word, 80 + replacement.size()));
    bool first_document = true;
    for (const auto& document : documents) {
        const std::string_view uri = document.first, text = document.second;
        bool first_edit = true;
        WordMatches(text, word).each([&](std::int32_t line, std::int32_t s, std::int32_t e) {
            if (first_edit) {
                if (!first_document) out += ',';
                first_document = false;
                out += '"';
                lsp_json_escape_into(out, uri);
                out += "\":[";
            } else {
                out += ',';
            }
            first_edit = false;
            out += "{\"range\":";
            append_range(out, line, s, e);
            out += ",\"newText\":\"";
            out += replacement;
            out += "\"}";
        });
        if (!first_edit) out += ']';
    }
    out += "}}";
    return out;
}

}  // namespace zevo::lsp
