/*
 * Starts a child in one of two ways and hands its pid and the read end of its output pipe to the
 * caller, who must close the one and reap the other. zevo_spawn forks and execs when the child
 * must die with its parent or the stack limit was raised; otherwise it uses posix_spawn. Both
 * paths apply the same group, folder and stream requests. The environment lock is held until the
 * child has been created, because the child's block points into the strings of environ.
 */
#include "platform/process_spawn.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/machine_stack.h"

extern char** environ;

namespace {

// Guards no other data, so relaxed order is enough. It is tested before any pipe or process is
// made.
std::atomic<bool> g_fail_groups{false};

// An entry without '=' counts as all name.
std::size_t name_length(const char* entry) {
    const char* eq = std::strchr(entry, '=');
    return eq ? static_cast<std::size_t>(eq - entry) : std::strlen(entry);
}

bool replaced_by(const char* entry, const std::vector<std::string>& extra) {
    const std::size_t n = name_length(entry);
    for (const std::string& e : extra) {
        // For the entry "PATH=/bin" n is 4: "PATH=/opt" replaces it, while "PATHS=x" does not,
        // since its character 4 is 'S'. The size test keeps e[n] inside the string.
        if (e.size() > n && e[n] == '=' && e.compare(0, n, entry, n) == 0) return true;
    }
    return false;
}

// The environment block for the child; call with the environment lock held.
std::vector<char*> child_environment(const std::vector<std::string>& extra, const std::vector<std::string>& removed) {
    // Holds pointers, not copies: kept entries belong to environ and extra ones to the request, so
    // both must stay unchanged until the child has been created.
    std::vector<char*> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry = *e;
        const std::string_view name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const std::string& r : removed) dropped = dropped || name == r;
        if (!dropped && !replaced_by(*e, extra)) out.push_back(*e);
    }
    // Added after the removals, so a name in both lists reaches the child with its extra value.
    for (const std::string& e : extra) out.push_back(const_cast<char*>(e.c_str()));
    out.push_back(nullptr);
    return out;
}

// posix_spawn attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Setting fd to -1 makes a second call harmless, so error paths can close descriptors that were
// not opened.
void close_fd(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// In the child after fork: only async-signal-safe calls until exec.
// A failure before or at exec is written to report_fd as its errno.
[[noreturn]] void report_and_exit(int report_fd, int error) noexcept {
    // An int is far smaller than PIPE_BUF, so it arrives whole or not at all. _exit then skips the
    // exit handlers and stdio buffers copied from the parent.
    [[maybe_unused]] ssize_t n = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void exec_child(const ZevoSpawnRequest& request, char* const* argv, char* const* envp, int out_fd,
                             int report_fd, pid_t parent) {
    const auto fail = [report_fd](int error) { report_and_exit(report_fd, error); };
    if (request.new_process_group && ::setpgid(0, 0) != 0) fail(errno);
    if (!request.working_dir.empty() && ::chdir(request.working_dir.c_str()) != 0) fail(errno);
    if (request.die_with_parent) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no signal would come. Its pid was taken
        // before the fork, so a different parent id here reveals that case.
        if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    }
    // Ignored signals stay ignored across exec, so they need an explicit reset; caught ones would
    // revert by themselves.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGXFSZ}) ::signal(sig, SIG_DFL);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    if (request.null_stdin || request.null_stdout) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0) fail(errno);
        if (request.null_stdin) ::dup2(null_fd, STDIN_FILENO);
        if (request.null_stdout && !request.capture_stdout) ::dup2(null_fd, STDOUT_FILENO);
        // When the engine runs with a standard stream closed, open can return 0, 1 or 2, and
        // closing that would undo the stream just set up.
        if (null_fd > STDERR_FILENO) ::close(null_fd);
    }
    if (out_fd >= 0) {
        if (request.capture_stdout) ::dup2(out_fd, STDOUT_FILENO);
        if (request.capture_stderr) ::dup2(out_fd, STDERR_FILENO);
    }
    // Runs in the child alone, so the engine keeps its raised limit.
    zevo_restore_startup_stack_limit();
    ::execve(argv[0], argv, envp);
    report_and_exit(report_fd, errno);
}

// The errno a forked child reported before exec, or 0 once exec closed the
// report pipe.
int read_child_report(int report_fd) noexcept {
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(report_fd, &error, sizeof error);
        if (n < 0 && errno == EINTR) continue;
        // End of file gives n == 0, which means that exec succeeded.
        return n == static_cast<ssize_t>(sizeof error) ? error : 0;
    }
}

}  // namespace

ZevoSpawnResult zevo_spawn(const ZevoSpawnRequest& request) {
    ZevoSpawnResult result;
    if (request.argv.empty()) {
        result.error = EINVAL;
        return result;
    }
    if (request.new_process_group && g_fail_groups.load(std::memory_order_relaxed)) {
        result.error = EPERM;
        result.group_failed = true;
        return result;
    }
    // Both stay -1 when nothing is captured; close_fd ignores that value and read_fd passes it on
    // as no pipe.
    int fds[2] = {-1, -1};
    if (request.capture_stdout || request.capture_stderr) {
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            result.error = errno;
            result.pipe_failed = true;
            return result;
        }
    }

    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    for (const std::string& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    if (request.die_with_parent || zevo_stack_limit_raised()) {
        // posix_spawn can neither ask for a parent-death signal nor give the
        // child the stack limit the engine started with: this path forks.
        int report[2] = {-1, -1};
        // Close-on-exec is what signals success here: exec closes the child's write end, and
        // read_child_report sees end of file.
        if (::pipe2(report, O_CLOEXEC) != 0) {
            result.error = errno;
            close_fd(fds[0]);
            close_fd(fds[1]);
            return result;
        }
        pid_t pid = -1;
        int fork_error = 0;
        {
            ZevoEnvReadLock lock;
            // Built before the fork, because another thread may hold the allocator's lock at that
            // moment and the child could then wait on it forever.
            std::vector<char*> envp = child_environment(request.extra_env, request.removed_env);
            const pid_t parent = ::getpid();
            pid = ::fork();
            if (pid == 0) exec_child(request, argv.data(), envp.data(), fds[1], report[1], parent);
            if (pid < 0) fork_error = errno;
        }
        close_fd(fds[1]);
        // Must come before read_child_report: while the parent keeps a write end open, the read
        // cannot reach end of file and would block after a successful exec.
        close_fd(report[1]);
        if (pid > 0) fork_error = read_child_report(report[0]);
        close_fd(report[0]);
        if (fork_error != 0) {
            // The child exits right after reporting, so this wait is short and leaves no zombie.
            if (pid > 0) zevo_wait_child(pid);
            close_fd(fds[0]);
            result.error = fork_error;
            return result;
        }
        result.pid = pid;
        result.read_fd = fds[0];
        return result;
    }

    SpawnSetup setup;
    if (request.null_stdin) posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (request.null_stdout && !request.capture_stdout) {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // A relative argv[0] is looked up from this folder, as on the fork path, since the change
    // happens before exec.
    if (!request.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, request.working_dir.c_str());
    // dup2 onto 1 and 2 clears close-on-exec on the child's copies only.
    if (request.capture_stdout) posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDOUT_FILENO);
    if (request.capture_stderr) posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDERR_FILENO);

    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGXFSZ}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    if (request.new_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    // The signal sets and the group take effect only through their flags.
    posix_spawnattr_setflags(&setup.attr, flags);

    pid_t pid = -1;
    int rc;
    {
        ZevoEnvReadLock lock;
        // With nothing to add or remove, environ itself can be passed, still under the lock.
        if (request.extra_env.empty() && request.removed_env.empty()) {
            rc = posix_spawn(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
        } else {
            std::vector<char*> envp = child_environment(request.extra_env, request.removed_env);
            rc = posix_spawn(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
        }
    }
    close_fd(fds[1]);
    if (rc != 0) {
        close_fd(fds[0]);
        // posix_spawn returns the error number instead of setting errno.
        result.error = rc;
        // EPERM is setpgid's refusal; starting /bin/sh or the engine does not
        // report it in practice.
        result.group_failed = request.new_process_group && rc == EPERM;
        return result;
    }
    result.pid = pid;
    result.read_fd = fds[0];
    return result;
}

// An exit with code 3 gives 3, and a death by SIGKILL, signal 9, gives 137. A program that exits
// with 137 itself looks the same.
int zevo_decode_wait_status(int status) noexcept {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int zevo_wait_child(pid_t pid) noexcept {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) return zevo_decode_wait_status(status);
        if (r < 0 && errno == EINTR) continue;
        // Reached, for example, when pid is not a child of this process or has already been
        // reaped.
        return -1;
    }
}

void zevo_fail_process_groups_for_testing(bool fail) noexcept { g_fail_groups.store(fail, std::memory_order_relaxed); }
