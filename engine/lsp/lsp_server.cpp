// Method dispatch: the id and method are read from the raw message, every
// answer is built by concatenation.

#include "lsp/lsp_server.h"

#include <stdexcept>
#include <string>

#include "cli/format_mode.h"
#include "lsp/lsp_code_actions.h"
#include "lsp/lsp_completion.h"
#include "lsp/lsp_diagnostics.h"
#include "lsp/lsp_documents.h"
#include "lsp/lsp_fields.h"
#include "lsp/lsp_hover.h"
#include "lsp/lsp_navigation.h"
#include "lsp/lsp_semantic_tokens.h"
#include "lsp/lsp_symbols.h"
#include "lsp/lsp_words.h"
#include "lsp/lsp_workspace.h"

namespace zevo::lsp {

namespace {

// Each provider listed here has its branch in dispatch, and a new one needs both. The tokenTypes
// order is that of TokenType in lsp_semantic_tokens.cpp, and the two modifiers are the bits that
// scanner sets. Value 2 for change asks for incremental edits, which didChange passes to
// lsp_apply_changes.
constexpr std::string_view kCapabilities =
    R"({"capabilities":{"textDocumentSync":{"openClose":true,"change":2},)"
    R"("completionProvider":{"triggerCharacters":[".","("]},"hoverProvider":true,)"
    R"("signatureHelpProvider":{"triggerCharacters":["(",","]},)"
    R"("documentSymbolProvider":true,"workspaceSymbolProvider":true,"definitionProvider":true,)"
    R"("referencesProvider":true,"documentFormattingProvider":true,"renameProvider":true,)"
    R"("codeActionProvider":{"codeActionKinds":["quickfix"]},)"
    R"("semanticTokensProvider":{"legend":{"tokenTypes":["keyword","function","class","enum","struct",)"
    R"("variable","number","string","comment","operator"],"tokenModifiers":["declaration","definition"]},)"
    R"("full":true}}})";

// The frame is built in one buffer: a result can run to many megabytes
// (the references of a common word), and each extra copy shows.
void respond(LspState& state, const std::string& id, std::string_view result) {
    // A notification that names a request's method still gets no answer.
    if (!state.answering) return;
    std::string head = "{\"jsonrpc\":\"2.0\",\"id\":";
    head += id;
    head += ",\"result\":";
    std::string frame = "Content-Length: ";
    // The length counts bytes of the body alone, and the 1 is the closing brace added last. For id
    // 1 and result null, head has 33 bytes, so 33 + 4 + 1 gives 38.
    frame += std::to_string(head.size() + result.size() + 1);
    frame += "\r\n\r\n";
    frame.reserve(frame.size() + head.size() + result.size() + 1);
    frame += head;
    frame += result;
    frame += '}';
    state.sink.write(frame);
}

// id and message are spliced in as they are: id must already be JSON text, and message must
// already be escaped for a JSON string.
void respond_error(LspState& state, const std::string& id, int code, std::string_view message) {
    std::string body = "{\"jsonrpc\":\"2.0\",\"id\":";
    body += id;
    body += ",\"error\":{\"code\":";
    body += std::to_string(code);
    body += ",\"message\":\"";
    body += message;
    body += "\"}}";
    lsp_write_message(state, body);
}

// The line text of a wire position, for turning its UTF-16 character into
// a byte offset.
std::int32_t byte_character(const std::string& text, std::int32_t line, std::int32_t character) {
    std::vector<std::string> lines = lsp_split_lines(text);
    // A line outside the text has nothing to convert against, so the character comes back
    // unchanged. The result is then no checked offset, and whoever takes it must cope with a
    // position outside the text.
    if (line < 0 || static_cast<std::size_t>(line) >= lines.size()) return character;
    return static_cast<std::int32_t>(lsp_utf16_to_byte(lines[static_cast<std::size_t>(line)], character));
}

// Builds a single edit that replaces the whole document, from 0,0 to the end of its last line. The
// end is measured on the old text, since the client applies the range to what it holds, and in
// UTF-16 units. Only the formatted text needs escaping; the rest is numbers and fixed JSON.
std::string formatting_result(const std::string& text) {
    const std::string formatted = zevo::cli::format_zevo_text(text);
    std::vector<std::string> lines = lsp_split_lines(text);
    std::size_t last_line = lines.empty() ? 0 : lines.size() - 1;
    std::int32_t last_character = lines.empty() ? 0 : lsp_byte_to_utf16(lines.back(), lines.back().size());
    std::string result = "[{\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":";
    result += std::to_string(last_line);
    result += ",\"character\":";
    result += std::to_string(last_character);
    result += "}},\"newText\":\"";
    lsp_json_escape_into(result, formatted);
    result += "\"}]";
    return result;
}

// Runs the method. True when a table row took it; `keep_going` false
// for shutdown and exit.
bool dispatch(LspState& state, std::string_view body, const std::string& method, const std::string& id,
              bool& keep_going) {
    if (method == "initialize") {
        // The root is stored first because the indexer is given nothing but the state. Indexing
        // finishes before the answer goes out, so the client waits for it.
        state.workspace_root = lsp_root_from_uri(lsp_string_field(body, "rootUri"));
        lsp_index_workspace(state);
        respond(state, id, kCapabilities);
        return true;
    }
    if (method == "textDocument/didOpen") {
        std::string uri = lsp_string_field(body, "uri");
        // A message without a URI is dropped but still counts as handled; returning false would
        // bring the unknown-method answer.
        if (uri.empty()) return true;
        // The map is keyed by what lsp_remember_uri returns, while diagnostics go out under the
        // URI of this message. Opening a document again replaces its text.
        std::string& text = state.open_documents[lsp_remember_uri(state, uri)];
        text = lsp_string_field(body, "text");
        lsp_publish_diagnostics(state, uri, text);
        return true;
    }
    if (method == "textDocument/didChange") {
        std::string uri = lsp_string_field(body, "uri");
        if (uri.empty()) return true;
        // The new text is worked out before the map is touched: operator[] would first insert an
        // empty entry for a document not yet open, and lsp_apply_changes would find that instead
        // of the earlier state.
        std::string text = lsp_apply_changes(state, uri, body);
        std::string& stored = state.open_documents[lsp_remember_uri(state, uri)];
        stored = std::move(text);
        lsp_publish_diagnostics(state, uri, stored);
        return true;
    }
    if (method == "textDocument/didClose") {
        std::string uri = lsp_string_field(body, "uri");
        if (uri.empty()) return true;
        // Erases by the canonical key, since the client may spell the URI differently on closing
        // than on opening. The diagnostics are cleared under the spelling it just sent.
        state.open_documents.erase(lsp_canonical_uri(uri));
        lsp_clear_diagnostics(state, uri);
        return true;
    }
    if (method == "textDocument/completion") {
        std::string uri = lsp_string_field(body, "uri");
        std::string text = lsp_document_text(state, uri);
        std::int32_t line = lsp_int_field(body, "line", 0);
        // The wire counts characters in UTF-16 units, the scanners count bytes. The conversion
        // needs the document's text, so that is fetched first.
        std::int32_t character = byte_character(text, line, lsp_int_field(body, "character", 0));
        std::string result = "{\"isIncomplete\":false,\"items\":";
        result += lsp_completion(state, uri, text, line, character);
        result += '}';
        respond(state, id, result);
        return true;
    }
    if (method == "textDocument/hover" || method == "textDocument/signatureHelp") {
        std::string uri = lsp_string_field(body, "uri");
        std::string text = lsp_document_text(state, uri);
        std::int32_t line = lsp_int_field(body, "line", 0);
        std::int32_t character = byte_character(text, line, lsp_int_field(body, "character", 0));
        respond(state, id,
                method == "textDocument/hover" ? lsp_hover(state, uri, text, line, character)
                                               : lsp_signature_help(state, uri, text, line, character));
        return true;
    }
    if (method == "textDocument/documentSymbol") {
        respond(state, id, lsp_document_symbols(lsp_document_text(state, lsp_string_field(body, "uri"))));
        return true;
    }
    if (method == "workspace/symbol") {
        respond(state, id, lsp_workspace_symbols(state, lsp_string_field(body, "query")));
        return true;
    }
    if (method == "textDocument/semanticTokens/full") {
        respond(state, id, lsp_semantic_tokens(lsp_document_text(state, lsp_string_field(body, "uri")),
                                               state.sorted_builtin_names));
        return true;
    }
    if (method == "textDocument/formatting") {
        std::string result;
        try {
            // Only the building of the result is guarded, and it is sent after the try block, so a
            // failed format sends an error and no partial result. Exceptions other than
            // runtime_error go on to the handler in lsp_handle_message.
            result = formatting_result(lsp_document_text(state, lsp_string_field(body, "uri")));
        } catch (const std::runtime_error& e) {
            // Text that does not lex or nests too deep is left as it is.
            std::string message;
            // respond_error does not escape its message, and the exception text could hold quotes
            // or backslashes.
            lsp_json_escape_into(message, e.what());
            respond_error(state, id, -32803, message);
            return true;
        }
        respond(state, id, result);
        return true;
    }
    if (method == "textDocument/definition" || method == "textDocument/references" ||
        method == "textDocument/rename") {
        std::string uri = lsp_string_field(body, "uri");
        std::string text = lsp_document_text(state, uri);
        std::int32_t line = lsp_int_field(body, "line", 0);
        // All three methods start from the word under the cursor, not from a resolved symbol.
        // Definition also passes the URI on, so that the asking document is searched first; the
        // other two cover every document alike.
        const std::string word = lsp_word_at(text, line, byte_character(text, line, lsp_int_field(body, "character", 0)));
        if (method == "textDocument/definition") respond(state, id, lsp_find_definition(state, uri, word));
        else if (method == "textDocument/references") respond(state, id, lsp_find_references(state, word));
        else respond(state, id, lsp_rename_edits(state, word, lsp_string_field(body, "newName")));
        return true;
    }
    if (method == "textDocument/codeAction") {
        std::string uri = lsp_string_field(body, "uri");
        respond(state, id, lsp_code_actions(uri, lsp_document_text(state, uri)));
        return true;
    }
    if (method == "shutdown") {
        // The answer is written before the loop is told to stop. The server stops here already and
        // does not wait for an exit message.
        respond(state, id, "null");
        keep_going = false;
        return true;
    }
    if (method == "exit") {
        keep_going = false;
        return true;
    }
    // No branch took the method; lsp_handle_message chooses the reply by whether the input was
    // framed.
    return false;
}

}  // namespace

std::string_view lsp_capabilities() { return kCapabilities; }

void lsp_write_message(LspState& state, std::string_view body) {
    std::string frame = "Content-Length: ";
    frame += std::to_string(body.size());
    frame += "\r\n\r\n";
    frame += body;
    // Header and body go to the sink in one call, so no other output can come between them.
    state.sink.write(frame);
}

bool lsp_handle_message(LspState& state, std::string_view body, bool framed) {
    const std::string id = lsp_message_id(body);
    const std::string method = lsp_message_method(body);
    // Only a message with its own id is a request: a notification, even one
    // whose params carry an id (a cancellation), is never answered.
    const bool request = lsp_has_top_level_id(body);
    // Must be set before dispatch, because respond reads it to decide whether to write at all.
    state.answering = request;
    bool keep_going = true;
    bool handled = false;
    try {
        handled = dispatch(state, body, method, id, keep_going);
    } catch (...) {
        // An exception costs only the message that raised it: a request gets an error, a
        // notification gets nothing, and the server goes on.
        if (request) respond_error(state, id, -32603, "internal error");
        return true;
    }
    if (handled) return keep_going;
    // An unknown method in a frame is an error for a request and is ignored for a notification. A
    // bare line goes on to the completion list below instead.
    if (framed) {
        if (request) respond_error(state, id, -32601, "method not found");
        return true;
    }
    // Whatever the bare line said, it gets the completion list under the fixed id 1, as one line
    // ended by a line feed and without a Content-Length header. A bare line whose method dispatch
    // knows never gets here, and its answer is framed.
    std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":";
    line += lsp_completion_items(state, "");
    line += "}\n";
    state.sink.write(line);
    return true;
}

}  // namespace zevo::lsp
