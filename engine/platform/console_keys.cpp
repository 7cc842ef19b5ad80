/*
 * Turns the bytes a terminal sends into key names such as "up", "enter" or "a". The first call of
 * zevo_console_key() switches the terminal to key mode; each call then takes one key from a
 * decoder that lives as long as the process, reading more input only when that decoder is empty.
 * An ESC byte may be a key of its own or the start of a sequence, so the decoder holds back until
 * more bytes come or the caller says the input is at rest. The saved terminal mode returns at
 * normal exit or on SIGINT or SIGTERM.
 */
#include "platform/console_keys.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {

struct CsiName {
    std::string_view body;  // between "ESC [" and the end, final byte included
    std::string_view name;
};
constexpr CsiName kCsiNames[] = {
    {"A", "up"},       {"B", "down"},     {"C", "right"},    {"D", "left"},     {"H", "home"},
    {"F", "end"},      {"1~", "home"},    {"4~", "end"},     {"2~", "insert"},  {"3~", "delete"},
    {"5~", "pageup"},  {"6~", "pagedown"}, {"15~", "f5"},    {"17~", "f6"},     {"18~", "f7"},
    {"19~", "f8"},     {"20~", "f9"},     {"21~", "f10"},    {"23~", "f11"},    {"24~", "f12"},
};

// "ESC O x": the first four function keys, and the cursor keys in a
// terminal's application mode.
std::string_view ss3_name(char c) {
    switch (c) {
        case 'P': return "f1";
        case 'Q': return "f2";
        case 'R': return "f3";
        case 'S': return "f4";
        case 'A': return "up";
        case 'B': return "down";
        case 'C': return "right";
        case 'D': return "left";
        case 'H': return "home";
        case 'F': return "end";
        default: return "";
    }
}

// The result views either a literal or one, so one must outlive it. Other control bytes and those
// above 126, except 127, give an empty name.
std::string_view byte_name(unsigned char b, std::string& one) {
    switch (b) {
        case 8: case 127: return "backspace";
        case 9: return "tab";
        case 10: case 13: return "enter";
        case 27: return "escape";
        default: break;
    }
    if (b >= 32 && b <= 126) {
        one.assign(1, static_cast<char>(b));
        return one;
    }
    return "";
}

// --- the terminal's mode ---------------------------------------------------

struct TerminalMode {
    // Set only once the mode has really been changed, so saved holds valid settings whenever this
    // is true.
    bool raw = false;
    termios saved{};
};

TerminalMode& terminal_mode() {
    static TerminalMode m;
    return m;
}

// Reached from both exit and the signal handler; clearing raw turns a second call into a no-op.
void restore_terminal() {
    TerminalMode& m = terminal_mode();
    if (m.raw) {
        ::tcsetattr(0, TCSANOW, &m.saved);
        m.raw = false;
    }
}

// Raising the signal again under its default action lets the parent see a death by that signal,
// not an ordinary exit.
void restore_and_reraise(int sig) {
    restore_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void enter_key_mode() {
    static std::once_flag once;
    // An early return also counts as done, so a failed attempt is not repeated on later calls.
    std::call_once(once, [] {
        if (!::isatty(0)) return;
        TerminalMode& m = terminal_mode();
        if (::tcgetattr(0, &m.saved) != 0) return;
        termios t = m.saved;
        // ISIG stays on, so Ctrl+C still raises SIGINT; that is why the handlers below must put
        // the mode back.
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        t.c_iflag &= static_cast<tcflag_t>(~ICRNL);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (::tcsetattr(0, TCSANOW, &t) != 0) return;
        m.raw = true;
        std::atexit(restore_terminal);
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction old{};
            ::sigaction(sig, nullptr, &old);
            // A handler the program installed itself stays.
            if (old.sa_handler == SIG_DFL) ::signal(sig, restore_and_reraise);
        }
    });
}

// Reads what standard input has now, waiting at most wait_ms for the first
// byte. False when nothing came (end of input included).
bool read_available(ConsoleKeyDecoder& decoder, int wait_ms) {
    pollfd p{0, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    // POLLHUP is let through so that bytes left in a closed pipe are still read; at its end read
    // returns 0.
    if (r <= 0 || !(p.revents & (POLLIN | POLLHUP))) return false;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(0, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    decoder.add(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
}

}  // namespace

// Takes one key off the front of pending_. False leaves the bytes in place for a later call; true
// with an empty name means a key was consumed that has no name here.
bool ConsoleKeyDecoder::next(std::string& name, bool at_rest) {
    if (pending_.empty()) return false;
    const unsigned char b = static_cast<unsigned char>(pending_[0]);
    std::size_t used = 1;
    std::string one;
    std::string_view found;
    if (b != 27) {
        found = byte_name(b, one);
    } else if (pending_.size() == 1) {
        if (!at_rest) return false;
        found = "escape";
    } else if (pending_[1] == '[') {
        // Parameter and intermediate bytes up to a final byte.
        std::size_t p = 2;
        while (p < pending_.size() && static_cast<unsigned char>(pending_[p]) >= 0x20 &&
               static_cast<unsigned char>(pending_[p]) <= 0x3F)
            ++p;
        if (p < pending_.size() && static_cast<unsigned char>(pending_[p]) >= 0x40 &&
            static_cast<unsigned char>(pending_[p]) <= 0x7E) {
            // For "ESC [ 5 ~" p is 3, so the body is the two bytes "5~" and used becomes 4. A body
            // missing from the table is still consumed whole, so its bytes do not show up as typed
            // characters.
            const std::string_view body = std::string_view(pending_).substr(2, p - 1);
            for (const CsiName& c : kCsiNames)
                if (c.body == body) found = c.name;
            used = p + 1;
        } else if (p >= pending_.size() && !at_rest) {
            return false;
        } else {
            // Only the ESC is consumed; the "[" and what follows come out as keys of their own on
            // later calls.
            found = "escape";
        }
    } else if (pending_[1] == 'O') {
        if (pending_.size() == 2) {
            if (!at_rest) return false;
            found = "escape";
        } else {
            found = ss3_name(pending_[2]);
            used = 3;
        }
    } else {
        // ESC before any other byte stands alone: "ESC x" gives "escape", then "x".
        found = "escape";
    }
    name.assign(found);
    pending_.erase(0, used);
    return true;
}

bool zevo_console_key(std::string& name) {
    static ConsoleKeyDecoder decoder;
    enter_key_mode();
    if (decoder.empty() && !read_available(decoder, 0)) return false;
    while (!decoder.next(name, false)) {
        // An unfinished escape sequence: the rest of it follows at once.
        if (!read_available(decoder, 25)) return decoder.next(name, true);
    }
    return true;
}
