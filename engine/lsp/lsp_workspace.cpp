// Workspace indexing and document listings.

#include "lsp/lsp_workspace.h"

#include <algorithm>
#include <map>

#include "platform/regular_file_reader.h"
#include "platform/script_tree.h"

namespace zevo::lsp {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Matches the whole name, case included, at whatever depth the folder lies.
bool skipped_folder(const std::string& name) {
    static const char* const kSkipped[] = {".git", "node_modules", "zevo_packages", ".zevo", "dist", "build"};
    for (const char* s : kSkipped)
        if (name == s) return true;
    return false;
}

bool has_script_extension(const std::string& name) {
    // The extension as a path sees it: ".zevo" alone is a hidden name.
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".zevo") == 0;
}

// Canonical URI to text over both maps, the open text winning; views into
// the state.
std::map<std::string_view, std::string_view> merged(const LspState& state) {
    // Open documents are written second, so their text replaces the index's under the same key.
    // Binding the entries by reference matters: views into copies would dangle once the loop moved
    // on.
    std::map<std::string_view, std::string_view> all;
    for (const auto& [uri, text] : state.workspace_index) all[uri] = text;
    for (const auto& [uri, text] : state.open_documents) all[uri] = text;
    return all;
}

// Swaps the canonical key for the client's spelling when one is recorded. The early return saves
// building a std::string key for each entry when no spelling is recorded at all.
std::pair<std::string_view, std::string_view> named(const LspState& state,
                                                    const std::pair<const std::string_view, std::string_view>& entry) {
    if (state.client_uris.empty()) return entry;
    auto spelled = state.client_uris.find(std::string(entry.first));
    return {spelled == state.client_uris.end() ? entry.first : std::string_view(spelled->second), entry.second};
}

// The bytes a percent-escape spells, a "%" without two hex digits kept.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound needs two bytes after the "%", so a trailing "%4" stays as it is. "%2B" gives
        // 2 * 16 + 11 = 43, a "+". Decoded bytes are not looked at again: "%2541" becomes "%41",
        // not "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string lsp_root_from_uri(std::string_view uri) {
    if (uri.substr(0, 7) != "file://") return {};
    return percent_decode(uri.substr(7));
}

std::string lsp_canonical_uri(std::string_view uri) { return lsp_percent_encode(percent_decode(uri)); }

std::string lsp_remember_uri(LspState& state, const std::string& uri) {
    std::string key = lsp_canonical_uri(uri);
    auto [it, fresh] = state.client_uris.try_emplace(key, uri);
    // try_emplace leaves an existing entry alone, so the newer spelling is assigned here and the
    // latest one wins.
    if (!fresh) it->second = uri;
    return key;
}

std::string lsp_percent_encode(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        // Bytes from 0x80 up may be negative as plain char, which would make the hex index below
        // negative. As unsigned, 0xC3 splits into 12 and 3 and is written "%C3".
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '/' || c == ':' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void lsp_index_workspace(LspState& state) {
    state.workspace_index.clear();
    // The symbol cache is keyed by the address of each indexed text, so it has to go together with
    // the texts; an old address could otherwise match a new string. Clearing the ready flag makes
    // the next symbol search build it again.
    state.indexed_symbols.clear();
    state.indexed_symbols_ready = false;
    if (state.workspace_root.empty()) return;
    std::size_t indexed = 0;
    std::string text;
    zevo_walk_tree(state.workspace_root, [&](const ZevoTreeEntry& entry) {
        if (entry.is_directory) return skipped_folder(entry.name) ? ZevoTreeStep::skip_folder : ZevoTreeStep::next;
        if (!entry.is_regular || !has_script_extension(entry.name)) return ZevoTreeStep::next;
        // A file that cannot be read within the size limit, or that is empty, is passed over and
        // does not count towards the file limit.
        if (!zevo_read_small_file(entry.path, kMaxIndexedFileBytes, text) || text.empty()) return ZevoTreeStep::next;
        std::string path = zevo_absolute_generic(entry.path);
        std::string key = path.starts_with("/") ? "file://" : "file:///";
        key += lsp_percent_encode(path);
        state.workspace_index[key] = std::move(text);
        // Gives the shared read buffer a definite empty value after the move, before the next file
        // uses it.
        text = std::string();
        // Counts after storing, so the walk stops once file number kMaxIndexedFiles is in the
        // index.
        return ++indexed < kMaxIndexedFiles ? ZevoTreeStep::next : ZevoTreeStep::stop;
    });
}

DocumentListing lsp_all_documents(const LspState& state) {
    std::map<std::string_view, std::string_view> all = merged(state);
    DocumentListing listing;
    listing.reserve(all.size());
    // The map dies on return, but its views point into the state's strings, so the listing stays
    // usable.
    for (const auto& entry : all) listing.push_back(named(state, entry));
    return listing;
}

DocumentListing lsp_documents_for(const LspState& state, const std::string& uri) {
    std::map<std::string_view, std::string_view> all = merged(state);
    DocumentListing listing;
    listing.reserve(all.size());
    const std::string key = uri.empty() ? std::string() : lsp_canonical_uri(uri);
    // An empty or unknown uri leaves own at end(), which the loop below never reaches, so every
    // document is then listed in plain key order. A known one is pushed first and skipped in the
    // loop, so it appears once.
    auto own = key.empty() ? all.end() : all.find(key);
    if (own != all.end()) listing.push_back(named(state, *own));
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it != own) listing.push_back(named(state, *it));
    return listing;
}

}  // namespace zevo::lsp
