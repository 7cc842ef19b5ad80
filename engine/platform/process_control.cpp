/*
 * Learns about other processes from their files under /proc and ends them with signals. The start
 * time and the state both come from the stat file, the arguments from cmdline.
 * zevo_wait_process_ended polls process_state, since waitpid works just for the caller's own
 * children.
 */
#include "platform/process_control.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

std::optional<unsigned long long> zevo_process_start_ticks(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[1024];
    ssize_t n;
    do {
        // One byte is kept free for the terminator that strrchr needs.
        n = ::read(fd, buf, sizeof buf - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    buf[n] = '\0';
    // The name in parentheses may hold anything; fields follow the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p) return std::nullopt;
    // The loop makes 19 passes, skipping fields 3 to 21, and leaves p at the space before field
    // 22, which strtoull skips.
    ++p;
    // After it: state (field 3) ... starttime (field 22).
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
        if (!*p) return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(p, &end, 10);
    if (end == p) return std::nullopt;
    return ticks;
}

std::optional<std::vector<std::string>> zevo_process_argv(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    std::vector<std::string> argv;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // Arguments end in a NUL, and empty ones are kept: the bytes a, NUL, NUL, b, NUL give "a",
        // "" and "b".
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        argv.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return argv;
}

bool zevo_kill_group_or_process(pid_t pid) noexcept {
    // Zero and negative ids would address whole groups of processes, the caller's own among them.
    if (pid <= 0) return false;
    // Fails when no group has this id, as for a process that does not lead one; then the single
    // process is tried.
    if (::killpg(pid, SIGKILL) == 0) return true;
    return ::kill(pid, SIGKILL) == 0;
}

namespace {

// 'R', 'S', 'Z' and so on from /proc/<pid>/stat; 0 when it cannot be read.
char process_state(pid_t pid) noexcept {
    char path[32];
    // The longest path, with a ten-digit pid, takes 22 bytes including the terminator.
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[512];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    // The command name in parentheses may hold anything; the state follows
    // the last closing parenthesis.
    const char* close_paren = std::strrchr(buf, ')');
    // For "42 (a) b) S 1" the last parenthesis is the one after b, so the result is 'S'.
    return close_paren && close_paren[1] == ' ' ? close_paren[2] : 0;
}

}  // namespace

bool zevo_wait_process_ended(pid_t pid, int timeout_ms) noexcept {
    const timespec step{0, 1000000};  // 1 ms
    // Counts sleeps of 1 ms rather than measured time, so the limit is approximate; a timeout of 0
    // checks once.
    for (int waited = 0;; ++waited) {
        const char state = process_state(pid);
        // A state of 0 counts as ended, because the stat file disappears with the process.
        if (state == 0 || state == 'Z' || state == 'X') return true;
        if (waited >= timeout_ms) return false;
        ::nanosleep(&step, nullptr);
    }
}
