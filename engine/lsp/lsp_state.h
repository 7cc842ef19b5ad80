#pragma once
// The language server's whole state: created before the first message,
// owned by the run loop, reached by every handler by reference. One thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zevo::lsp {

// (label, detail) rows offered by the general completion list.
using CompletionCatalogue = std::vector<std::pair<std::string, std::string>>;

// Where framed answers and notifications go, and unframed bare-line
// answers (already with their line feed). The run loop writes to standard
// output; tests capture the bytes.
struct LspSink {
    std::function<void(std::string_view)> write;
};

// A symbol of an indexed file as offsets into its text (files are at most
// 1 MiB), kept for workspace symbol searches until the index is rebuilt.
struct LspIndexedSymbol {
    std::uint32_t line_start, line_length, name_start, name_length;
    std::int32_t line;
    int kind;
};

// Documents are keyed by the canonical spelling of their URI (see
// lsp_canonical_uri): editors spell one file's URI in several ways.
struct LspState {
    std::unordered_map<std::string, std::string> open_documents;
    std::unordered_map<std::string, std::string> workspace_index;
    // Canonical URI to the spelling the client used when it opened or
    // changed that file: answers name a file the way the client does.
    std::unordered_map<std::string, std::string> client_uris;
    // The symbols of every index text, keyed by the text's first byte: index
    // texts do not move until the next indexing, which empties this. Filled
    // by the first workspace symbol search after it.
    mutable std::unordered_map<const char*, std::vector<LspIndexedSymbol>> indexed_symbols;
    mutable bool indexed_symbols_ready = false;
    // Whether the message being handled is a request (has its own id).
    bool answering = true;
    std::string workspace_root;
    std::vector<std::string> sorted_builtin_names;
    CompletionCatalogue completion_catalogue;
    bool strict_syntax = false;
    LspSink sink;
};

// Fills the sorted builtin names and the completion catalogue.
void lsp_init_state(LspState& state, bool strict_syntax, LspSink sink);

// Writes "Content-Length: N\r\n\r\n" and the body through the sink.
void lsp_write_message(LspState& state, std::string_view body);

}  // namespace zevo::lsp
