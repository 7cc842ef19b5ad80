/*
 * Checks command text and quotes single arguments for the shell. The two jobs are separate: the
 * check returns the text unaltered or throws, and quoting accepts whatever it is given.
 */
#include "stdlib/host/command_text.h"

#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail_command(const char* name, const char* what, int line) {
    std::string msg = name;
    msg += "(): command ";
    msg += what;
    throw JitThrow(std::move(msg), line);
}

// Anything not listed, including all bytes above ASCII, counts as unsafe, which only costs a pair
// of quotes.
constexpr bool safe_byte(unsigned char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '+': case '-': case '.': case '/': case ':': case '@': case '_': case '=': case ',':
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string checked_command_text(const char* name, const Value& value, int index, int line) {
    std::string text = need_str(name, value, index, line);
    if (text.empty()) fail_command(name, "must not be empty", line);
    if (text.find_first_of("\r\n") != std::string::npos) fail_command(name, "contains unsupported newline characters", line);
    if (text.find('\0') != std::string::npos) fail_command(name, "contains unsupported characters", line);
    return text;
}

std::string shell_quote_arg(const std::string& text) {
    if (text.empty()) return "''";
    bool plain = true;
    for (char c : text) plain = plain && safe_byte(static_cast<unsigned char>(c));
    if (plain) return text;
    std::string out;
    // Counts the two outer quotes only; each inner quote adds three more bytes and may make the
    // string grow.
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so this closes the run, adds an escaped
            // quote and opens a new run: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

}  // namespace ZevoStd
