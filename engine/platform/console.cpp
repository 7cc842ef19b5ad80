#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <iostream>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

void zevo_sleep(int ms) {
    if (ms < 1) return;
    timespec req{};
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    timespec rem{};
    // A signal cuts the sleep short; sleep again for what is left.
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

int zevo_cls() {
    std::cout << "\x1b[2J\x1b[H";
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
}

namespace {

// Puts the terminal into single-key mode and always puts it back.
class RawModeGuard {
public:
    RawModeGuard() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        // No line editing, echo, signal keys (Ctrl+C reads as 3, and no signal
        // can end the process while the mode is changed) or CR-to-LF mapping.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawModeGuard() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawModeGuard(const RawModeGuard&) = delete;
    RawModeGuard& operator=(const RawModeGuard&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

int zevo_getch() {
    std::cout.flush();  // a pending prompt must be visible before we wait
    RawModeGuard guard;
    unsigned char c = 0;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &c, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? static_cast<int>(c) : -1;
}

bool zevo_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

namespace {
std::atomic<bool> engine_colour{true};
}  // namespace

bool zevo_set_engine_colour(bool on) noexcept { return engine_colour.exchange(on, std::memory_order_relaxed); }

const char* zevo_colour(const char* sequence) noexcept {
    return engine_colour.load(std::memory_order_relaxed) ? sequence : "";
}

ZevoTerminalSize zevo_stdout_size() {
    ZevoTerminalSize size;
    winsize ws{};
    if (!zevo_stdout_is_terminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return size;
    size.width = ws.ws_col;
    size.height = ws.ws_row;
    return size;
}

const char* zevo_platform_name() { return "Linux"; }
