// The transport loop: header blocks with their bodies, and bare lines, on
// standard input; answers on standard output. A client speaking the
// protocol only ever sends header blocks, so it only ever reads frames.

#include <cstdint>
#include <iostream>
#include <limits>
#include <ostream>
#include <string>

#include "lsp/lsp_server.h"
#include "platform/raw_stdio.h"

namespace zevo::lsp {

namespace {

// A header field line: a name of token bytes, then a colon. A bare line
// (a JSON text, a word) is none.
bool is_header_field(std::string_view line) {
    std::size_t p = 0;
    for (; p < line.size(); ++p) {
        const unsigned char c = static_cast<unsigned char>(line[p]);
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!token) break;
    }
    return p > 0 && p < line.size() && line[p] == ':';
}

// Field names compare without regard to case.
bool is_length_field(std::string_view line) {
    constexpr std::string_view kName = "content-length:";
    if (line.size() < kName.size()) return false;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i]) return false;
    }
    return true;
}

// The header's value: blanks, an optional sign and decimal digits, any
// text after them ignored. False when there are no digits, the value is
// negative or it does not fit a signed 32-bit length.
bool parse_content_length(std::string_view value, std::size_t& length) {
    std::size_t p = 0;
    while (p < value.size() && (value[p] == ' ' || value[p] == '\t' || value[p] == '\v' || value[p] == '\f'))
        ++p;
    bool negative = false;
    if (p < value.size() && (value[p] == '+' || value[p] == '-')) negative = value[p++] == '-';
    std::uint64_t n = 0;
    std::size_t digits = 0;
    for (; p < value.size() && value[p] >= '0' && value[p] <= '9'; ++p, ++digits) {
        n = n * 10 + static_cast<std::uint64_t>(value[p] - '0');
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    }
    if (digits == 0 || (negative && n != 0)) return false;
    length = static_cast<std::size_t>(n);
    return true;
}

void strip_cr(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

void lsp_run(bool strict_syntax) {
    zevo_ignore_broken_pipe();
    LspState state;
    bool output_open = true;
    lsp_init_state(state, strict_syntax, LspSink{[&output_open](std::string_view bytes) {
                       // A client that went away takes no more answers; the
                       // loop ends at its end of input.
                       if (output_open) output_open = zevo_write_stdout(bytes);
                   }});
    ZevoRawReader in;
    lsp_serve(in, state, std::cerr);
}

void lsp_serve(ZevoRawReader& in, LspState& state, std::ostream& log) {
    std::string line, header, body;
    while (in.read_line(line)) {
        strip_cr(line);
        if (line.empty()) continue;
        if (!is_header_field(line)) {
            if (!lsp_handle_message(state, line, false)) return;
            continue;
        }
        // A header block: fields in any order and case up to an empty line;
        // only Content-Length is read, the first one counting.
        bool seen = false, valid = false;
        std::size_t length = 0;
        std::string length_text;
        for (bool more = true; more;) {
            if (!seen && is_length_field(line)) {
                seen = true;
                length_text = line.substr(15);
                valid = parse_content_length(length_text, length);
            }
            more = in.read_line(header);
            if (more) {
                strip_cr(header);
                more = !header.empty();
                line.swap(header);
            }
        }
        if (!valid) {
            log << "[lsp] skipped a message with "
                << (seen ? "a bad Content-Length: " + length_text : std::string("no Content-Length header"))
                << std::endl;
            continue;
        }
        body.clear();
        std::size_t got = in.read_bytes(length, body);
        bool more = lsp_handle_message(state, body, true);
        if (!more || got < length) return;
    }
}

}  // namespace zevo::lsp
