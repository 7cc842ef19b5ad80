/*
 * Answers editor queries about builtins from the modules' entry rows. A lookup tries the hash map
 * of labelled rows first, then the sorted list of registered names, for which it makes up a
 * generic record. Parameter labels are not stored in the rows but cut out of the label text on
 * each successful map lookup.
 */
#include "stdlib/catalogue/builtin_signatures.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/registry.h"

namespace ZevoStd {

namespace {

// Keys and values point into the modules' constant entry rows, so building
// the map copies no text. The first catalogued row of a name wins.
using DocsMap = std::unordered_map<std::string_view, const BuiltinEntry*, BuiltinNameHash, std::equal_to<>>;

DocsMap build_docs() {
    // Counts all rows, labelled or not, so the reservation is an upper bound and filling the map
    // needs no rehash.
    std::size_t count = 0;
    for (EntryListFn module : builtin_modules()) count += module().size();
    DocsMap docs;
    docs.reserve(count);
    for (EntryListFn module : builtin_modules()) {
        for (const BuiltinEntry& e : module())
            if (!e.label.empty()) docs.emplace(e.name, &e);
    }
    return docs;
}

// Built on the first lookup. A function-local static is initialised once
// even with concurrent callers, and an initialiser that throws (out of
// memory) leaves it unset, so the next lookup builds it again.
const DocsMap& docs() {
    static const DocsMap map = build_docs();
    return map;
}

bool is_lsp_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void append_piece(std::vector<std::string>& out, std::string& piece) {
    std::string trimmed = trim_lsp_text(std::move(piece));
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
    // piece was moved from, which leaves its content unspecified; clearing it gives the caller an
    // empty string for the next parameter.
    piece.clear();
}

}  // namespace

// Walks the rows directly instead of the map, which keeps their order and also keeps repeated
// names that the map would drop.
std::vector<BuiltinSignatureRow> catalogued_builtins() {
    std::vector<BuiltinSignatureRow> rows;
    for (EntryListFn module : builtin_modules()) {
        for (const BuiltinEntry& e : module())
            if (!e.label.empty()) rows.push_back({e.name, e.label, e.description});
    }
    return rows;
}

bool BuiltinSignatureLookup::lookup_builtin_signature(const std::string& name,
                                                      LspSignatureInfo& record) const {
    const DocsMap& map = docs();
    if (auto it = map.find(std::string_view(name)); it != map.end()) {
        record.label.assign(it->second->label);
        record.documentation.assign(it->second->description);
        // Reads record.label, so it must follow the assignment of the label.
        record.parameters = split_signature_parameters(record.label);
        return true;
    }
    // Needs the byte-wise order the constructor asks for. Nothing has been written to record by
    // this point, which keeps it untouched on failure.
    if (!std::binary_search(sorted_names_.begin(), sorted_names_.end(), name)) return false;
    record.label = name + "(...)";
    record.documentation = "Zevo stdlib function.";
    record.parameters.assign(1, "...");
    return true;
}

std::vector<std::string> split_signature_parameters(const std::string& label) {
    std::vector<std::string> out;
    std::size_t open = label.find('(');
    if (open == std::string::npos) return out;
    std::size_t close = label.find(')', open + 1);
    // An unclosed label and an empty "f()" both give no parameters.
    if (close == std::string::npos || close == open + 1) return out;
    std::string piece;
    int depth = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        char c = label[i];
        if (c == ',' && depth == 0) {
            append_piece(out, piece);
            continue;
        }
        if (c == '[') ++depth;
        // The guard stops a stray "]" from driving depth below zero, where later commas would no
        // longer split. "f(a, [b, c])" gives "a" and "[b, c]".
        if (c == ']' && depth > 0) --depth;
        piece.push_back(c);
    }
    // The last parameter has no comma after it, so it is added here.
    append_piece(out, piece);
    return out;
}

std::string trim_lsp_text(std::string text) {
    std::size_t begin = 0;
    while (begin < text.size() && is_lsp_space(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && is_lsp_space(text[end - 1])) --end;
    // The tail goes first because end indexes the untrimmed text; erasing the front first would
    // shift it. For " ab " begin is 1 and end is 3. All-blank text ends up empty.
    text.erase(end);
    text.erase(0, begin);
    return text;
}

}  // namespace ZevoStd
