#include "platform/detached_spawn.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/machine_stack.h"
#include "platform/process_spawn.h"

extern char** environ;

namespace {

// What the grandchild tells the engine through the report pipe: first its
// pid, then, only when exec fails, the errno. A successful exec closes the
// pipe (it is close-on-exec), so end of file after the pid means started.
struct Report {
    std::int32_t value;
};

bool write_report(int fd, std::int32_t value) noexcept {
    const Report r{value};
    return ::write(fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
}

// Reads one report; false at end of file or on a short read.
bool read_report(int fd, std::int32_t& value) noexcept {
    Report r{};
    for (;;) {
        const ssize_t n = ::read(fd, &r, sizeof r);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof r)) return false;
        value = r.value;
        return true;
    }
}

// Every descriptor above standard error closes at exec. Only async-signal-safe
// calls: close_range where the kernel has it, else fcntl one by one.
void cloexec_everything_else(int max_fd) noexcept {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (int fd = 3; fd < max_fd; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// The grandchild: after fork, only async-signal-safe calls until exec.
[[noreturn]] void exec_program(char* const* argv, char* const* envp, int null_fd, int out_fd, int report_fd,
                               int max_fd) noexcept {
    if (!write_report(report_fd, static_cast<std::int32_t>(::getpid()))) ::_exit(127);
    if (::setsid() < 0) {
        write_report(report_fd, errno);
        ::_exit(127);
    }
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP, SIGXFSZ}) ::signal(sig, SIG_DFL);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null_fd, fd);
    if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
    cloexec_everything_else(max_fd);
    zevo_restore_startup_stack_limit();
    ::execve(argv[0], argv, envp);
    write_report(report_fd, errno);
    ::_exit(127);
}

// Collects the program's first line from fd until it comes, the output ends
// or the time limit passes.
void await_first_line(int fd, int timeout_ms, ZevoDetachedStart& result) {
    constexpr std::size_t kMaxLine = 4096;
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            result.output_ended = true;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
        if (const auto nl = text.find('\n'); nl != std::string::npos) {
            text.resize(nl);
            result.line_seen = true;
            break;
        }
        if (text.size() >= kMaxLine) break;
    }
    if (text.size() > kMaxLine) text.resize(kMaxLine);
    result.first_line = std::move(text);
}

}  // namespace

ZevoDetachedStart zevo_spawn_detached(const std::vector<std::string>& argv_text, int ready_timeout_ms) {
    ZevoDetachedStart result;
    if (argv_text.empty()) {
        result.error = EINVAL;
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const long open_max = ::sysconf(_SC_OPEN_MAX);
    const int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        result.error = errno;
        return result;
    }
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = errno;
        ::close(null_fd);
        return result;
    }

    int out[2] = {-1, -1};
    if (ready_timeout_ms >= 0 && ::pipe2(out, O_CLOEXEC) != 0) {
        result.error = errno;
        ::close(report[0]);
        ::close(report[1]);
        ::close(null_fd);
        return result;
    }

    pid_t middle = -1;
    {
        ZevoEnvReadLock lock;
        char* const* envp = environ;
        middle = ::fork();
        if (middle == 0) {
            // The intermediate child leaves the engine's session, starts the
            // program and exits; _Fork runs no fork handlers.
            ::setsid();
            const pid_t pid = ::_Fork();
            if (pid == 0) exec_program(argv.data(), envp, null_fd, out[1], report[1], max_fd);
            ::_exit(pid > 0 ? 0 : 127);
        }
    }
    const int fork_error = middle < 0 ? errno : 0;
    ::close(report[1]);
    ::close(null_fd);
    if (out[1] >= 0) ::close(out[1]);
    if (middle < 0) {
        ::close(report[0]);
        if (out[0] >= 0) ::close(out[0]);
        result.error = fork_error;
        return result;
    }
    zevo_wait_child(middle);

    std::int32_t pid = -1, exec_error = 0;
    if (!read_report(report[0], pid)) {
        result.error = ECHILD;  // the intermediate child could not fork
    } else if (read_report(report[0], exec_error)) {
        result.error = exec_error;  // started, then exec failed; it has exited
    } else {
        result.pid = static_cast<pid_t>(pid);
    }
    ::close(report[0]);
    if (out[0] >= 0) {
        if (result.pid > 0) await_first_line(out[0], ready_timeout_ms, result);
        ::close(out[0]);
    }
    return result;
}
