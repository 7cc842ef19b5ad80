// Keys typed on standard input, for the key-reading builtins: a terminal
// is switched to unbuffered input without echo on first use (and restored
// at exit, on SIGINT and SIGTERM); a pipe or file is read alike. Escape
// sequences of the usual terminals become key names.
#pragma once

#include <string>
#include <string_view>

// Turns bytes into key names.
class ConsoleKeyDecoder {
public:
    void add(std::string_view bytes) { pending_.append(bytes); }
    bool empty() const noexcept { return pending_.empty(); }

    // The next key's name ("" for a byte that names no key). False when
    // there is none yet: nothing is pending, or the pending bytes may be
    // the start of an escape sequence and more may come (at_rest false).
    // At rest, an escape with nothing after it is "escape".
    bool next(std::string& name, bool at_rest);

private:
    std::string pending_;
};

// The next key from standard input, without waiting (beyond a few
// milliseconds to complete an escape sequence). False when none is there,
// at end of input too.
bool zevo_console_key(std::string& name);
