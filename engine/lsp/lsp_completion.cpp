// Completion items, written without blanks: {"label":..,"detail":..,"kind":N}.

#include "lsp/lsp_completion.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "lsp/lsp_documents.h"
#include "lsp/lsp_fields.h"
#include "lsp/lsp_patterns.h"
#include "lsp/lsp_symbols.h"
#include "lsp/lsp_workspace.h"
#include "stdlib/catalogue/module_member_signatures.h"

namespace zevo::lsp {

namespace {

// Builds the completion answer as one JSON array string. lsp_completion cuts the line at the
// cursor, and when what is left ends in a name, a dot and perhaps part of a member, it answers
// with that module's signatures. Otherwise, or when the module yields nothing, control passes to
// lsp_completion_items, which merges the catalogue with the symbols scanned from the listed
// documents, the first use of a label winning. Both write through ItemArray, and neither filters
// by the part already typed.
constexpr int kKindMember = 2;
constexpr int kKindCatalogue = 3;
constexpr int kKindConstant = 21;

const LinePattern& member_pattern() {
    // The "$" ties the match to the cursor, so only the name next to the last dot counts: "a.b.c"
    // gives module "b", and "x = json." matches with no member typed yet.
    static const LinePattern p{R"(([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)?$)"};
    return p;
}

class ItemArray {
public:
    ItemArray() { out_ = "["; }

    void add(std::string_view label, std::string_view detail, int kind) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += "{\"label\":\"";
        lsp_json_escape_into(out_, label);
        out_ += "\",\"detail\":\"";
        lsp_json_escape_into(out_, detail);
        out_ += "\",\"kind\":";
        out_ += std::to_string(kind);
        out_ += '}';
    }

    // Reads the flag rather than out_, which already holds "[" before the first item.
    bool empty() const { return first_; }

    std::string finish() {
        out_ += ']';
        return std::move(out_);
    }

private:
    std::string out_;
    bool first_ = true;
};

// Completion kinds of the symbol kinds the line scan gives.
int completion_kind(int symbol_kind) {
    // Symbols and completion items are numbered differently in the protocol, so a kind can't be
    // passed through: a constant is 14 as a symbol but 21 here.
    switch (symbol_kind) {
        case 5: return 7;    // class
        case 10: return 13;  // enum
        case 23: return 22;  // struct
        case 14: return kKindConstant;
        default: return kKindCatalogue;  // func
    }
}

}  // namespace

std::string lsp_completion(const LspState& state, const std::string& uri, const std::string& text,
                           std::int32_t line, std::int32_t character) {
    std::vector<std::string> lines = lsp_split_lines(text);
    if (line >= 0 && static_cast<std::size_t>(line) < lines.size()) {
        const std::string& current = lines[static_cast<std::size_t>(line)];
        // The sign is tested before the cast, since a negative character would become a huge
        // unsigned value; a character past the line's end is cut to its length.
        std::size_t length = character <= 0 ? 0 : std::min<std::size_t>(current.size(), static_cast<std::size_t>(character));
        std::string_view prefix(current.data(), length);
        std::string module;
        if (member_pattern().found(prefix, [&](const ZevoStd::RegexMatches& m) { module = m.group(1); })) {
            ItemArray items;
            for (const auto& [member, signature] : ZevoStd::module_member_signatures(module))
                items.add(member, signature, kKindMember);
            // A name that is not a known module, such as a variable before the dot, ends up with
            // no items and falls through to the general list.
            if (!items.empty()) return items.finish();
        }
    }
    return lsp_completion_items(state, uri);
}

std::string lsp_completion_items(const LspState& state, const std::string& uri) {
    ItemArray items;
    // Views into the catalogue and the listed texts, which outlive the call.
    std::unordered_set<std::string_view> seen;
    for (const auto& [label, detail] : state.completion_catalogue) {
        // The catalogue goes in first, so a document's declaration with the same name as a
        // catalogue entry is dropped below.
        if (label.empty() || !seen.insert(label).second) continue;
        items.add(label, detail, kKindCatalogue);
    }
    // The declarations and constants of every document, the request's first;
    // each scan is kept until the end, since the set views its names.
    const DocumentListing documents = lsp_documents_for(state, uri);
    std::vector<std::vector<LspSymbol>> scans;
    scans.reserve(documents.size());
    for (const auto& [doc_uri, text] : documents) {
        scans.push_back(lsp_symbol_scan(text));
        for (const LspSymbol& s : scans.back())
            if (seen.insert(s.name).second) items.add(s.name, lsp_trim_view(s.line_text), completion_kind(s.kind));
    }
    return items.finish();
}

}  // namespace zevo::lsp
