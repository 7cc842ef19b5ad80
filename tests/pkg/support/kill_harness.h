#pragma once
// Crash tests for zevopkg: runs the built program in a child and stops it
// with SIGKILL, either at a named step (the ZEVO_PKG_TEST_KILL_AT seam) or
// after a chosen delay, or runs it under a small file-size limit as though
// the disk filled up. Every wait is bounded.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command_harness.h"

extern char** environ;

namespace pkg_test {

// How a child run ended.
struct ChildEnd {
    bool exited = false;
    int status = -1;  // the exit code, or the signal
};

// Starts the built zevopkg in `dir` with no ZEVO_* variables but `env`,
// output discarded; `file_limit` > 0 sets RLIMIT_FSIZE (with SIGXFSZ
// ignored, so writes past it fail with EFBIG as on a full disk).
inline pid_t start_pkg(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}, rlim_t file_limit = 0) {
    std::vector<std::string> words = {ZEVOPKG_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ZEVO_", 0) != 0) entries.emplace_back(*e);
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string where = dir.string();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: only calls that are safe after fork.
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    if (file_limit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {file_limit, file_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Waits up to `limit` for the child; one still running then is killed and
// counts as killed.
inline ChildEnd wait_child(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        ::usleep(2000);
    if (done != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ChildEnd end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

// Runs the command and kills it after `delay` (or lets it end first).
inline ChildEnd run_pkg_killed_after(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                     std::chrono::microseconds delay, const std::vector<std::string>& env = {}) {
    const pid_t pid = start_pkg(dir, args, env);
    const auto deadline = std::chrono::steady_clock::now() + delay;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ChildEnd end;
            end.exited = WIFEXITED(status);
            end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
            return end;
        }
        ::usleep(500);
    }
    ::kill(pid, SIGKILL);
    return wait_child(pid);
}

// Runs the command with the seam set, so it kills itself at `step`.
inline CommandResult run_pkg_killed_at(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                       const std::string& step, std::vector<std::string> env = {}) {
    env.push_back("ZEVO_PKG_TEST_KILL_AT=" + step);
    return run_pkg_command(dir, args, env);
}

}  // namespace pkg_test
