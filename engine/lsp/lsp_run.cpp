// The transport loop: Content-Length framed messages and bare lines on
// standard input, answers on standard output, which carries frames only.

#include <cstdint>
#include <iostream>
#include <limits>
#include <string>

#include "lsp/lsp_server.h"
#include "platform/raw_stdio.h"

namespace zevo::lsp {

namespace {

constexpr std::string_view kLengthHeader = "Content-Length:";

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
    std::string line, header, body;
    while (in.read_line(line)) {
        strip_cr(line);
        if (line.compare(0, kLengthHeader.size(), kLengthHeader) == 0) {
            std::size_t length = 0;
            bool valid = parse_content_length(std::string_view(line).substr(kLengthHeader.size()), length);
            while (in.read_line(header)) {
                strip_cr(header);
                if (header.empty()) break;
            }
            if (!valid) {
                std::cerr << "[lsp] skipped a message with a bad Content-Length: "
                          << line.substr(kLengthHeader.size()) << std::endl;
                continue;
            }
            body.clear();
            std::size_t got = in.read_bytes(length, body);
            bool more = lsp_handle_message(state, body, true);
            if (!more || got < length) return;
            continue;
        }
        if (line.empty()) continue;
        if (!lsp_handle_message(state, line, false)) return;
    }
}

}  // namespace zevo::lsp
