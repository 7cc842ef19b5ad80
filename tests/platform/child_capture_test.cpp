// The command runners: bytes as written, exit statuses, the cancellable
// runner's limits, time limit, cancellation, process-group clean-up and the
// no-group paths.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/process_spawn.h"
#include "stdlib/host/command_runner.h"
#include "stdlib/host/host_test_util.h"

namespace {

using ZevoStd::AsyncCancellationState;
using ZevoStd::AsyncCancellationToken;
using ZevoStd::AsyncCancelled;
using ZevoStd::CommandCapture;
using ZevoStd::run_capture_command_cancellable_status;
using ZevoStd::run_capture_command_status;
using clock_type = std::chrono::steady_clock;

// 64 MiB, far above the largest output here (3000000 bytes), so the limit plays no part in the
// tests that pass it.
constexpr std::uint64_t kBig = 67108864;

// Each call makes its own state, so cancelling one run cannot reach another.
AsyncCancellationToken fresh_token() { return AsyncCancellationToken{std::make_shared<AsyncCancellationState>()}; }

// The runtime error the cancellable runner throws, or "" when it returns.
std::string runner_error(const std::string& command, std::uint64_t limit, std::int64_t timeout_ms,
                         bool require = false) {
    try {
        run_capture_command_cancellable_status(command, fresh_token(), limit, timeout_ms, require);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// A process that is gone or only waits to be reaped by its new parent.
bool process_gone(pid_t pid) {
    // A killed process does not vanish at once, so its state is polled for up to ten seconds.
    const auto until = clock_type::now() + std::chrono::seconds(10);
    while (clock_type::now() < until) {
        // Signal 0 delivers nothing and only asks whether the pid exists.
        if (kill(pid, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_field, comm, state;
        // A zombie still answers signal 0, so the state, the third field, has to be read as well.
        // A failed read means the process went away in between. Splitting at spaces works for
        // command names without any, such as sleep.
        if (!(stat >> pid_field >> comm >> state) || state == "Z" || state == "X") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The pid a command wrote into path, once the file holds a whole line.
pid_t pid_from_file(const std::string& path) {
    const auto until = clock_type::now() + std::chrono::seconds(10);
    while (clock_type::now() < until) {
        const std::string text = host_test::slurp(path);
        // The shell creates the file before the pid is in it, so text without its line end may be
        // empty or cut short. After ten seconds the caller gets -1, which its check for a positive
        // pid turns into a failure.
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Sends the test's own standard error to /dev/null while it lives.
class QuietStderr {
public:
    // dup keeps the real standard error open under another number, because dup2 closes descriptor
    // 2 before reusing it. Children started meanwhile inherit the redirected one.
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDERR_FILENO);
        close(null_fd);
    }
    ~QuietStderr() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

TEST(PlainRunner, StandardOutputByteForByte) {
    struct Case {
        const char* command;
        std::string output;
        int status;
    };
    // The 300000 bytes exceed a default Linux pipe buffer of 64 KiB, so the runner must read while
    // the command is still writing or both would wait forever. The first output needs its length,
    // 6, because of the NUL inside it. SIGKILL is 9, so that status is 137.
    const Case cases[] = {
        {"printf 'a\\000b\\r\\nc'", std::string("a\0b\r\nc", 6), 0},
        {"printf out; printf err >&2; exit 3", "out", 3},
        {"head -c 300000 /dev/zero", std::string(300000, '\0'), 0},
        {"kill -KILL $$", "", 128 + SIGKILL},
        {"exit 255", "", 255},
    };
    // This runner captures standard output only, so "err" would otherwise land in the test's own
    // log.
    const QuietStderr quiet;
    for (const Case& c : cases) {
        const CommandCapture r = run_capture_command_status(c.command);
        EXPECT_EQ(r.output, c.output) << c.command;
        EXPECT_EQ(r.status, c.status) << c.command;
    }
    EXPECT_EQ(ZevoStd::run_capture_command("echo hi"), "hi\n");
}

TEST(CancellableRunner, ReturnsOutputInterleavedAsWritten) {
    struct Case {
        const char* command;
        std::string output;
        int status;
    };
    // Unlike the plain runner, this one captures standard error too. The "b" has to land between
    // "a" and "c", so the order across both streams is kept.
    const Case cases[] = {
        {"printf a; printf b >&2; printf c", "abc", 0},
        {"printf 'a\\r\\nb'", "a\r\nb", 0},
        {"printf x; exit 4", "x", 4},
        // Several poll cycles' worth, bigger than the pipe.
        {"head -c 3000000 /dev/zero", std::string(3000000, '\0'), 0},
    };
    for (const Case& c : cases) {
        const CommandCapture r = run_capture_command_cancellable_status(c.command, fresh_token(), kBig, -1, true);
        EXPECT_EQ(r.output, c.output) << c.command;
        EXPECT_EQ(r.status, c.status) << c.command;
    }
    // A token without a state is never cancelled.
    EXPECT_EQ(run_capture_command_cancellable_status("echo ok", AsyncCancellationToken{}, 16, -1, false).output, "ok\n");
}

TEST(CancellableRunner, OutputLimit) {
    struct Case {
        const char* command;
        std::uint64_t limit;
        std::string error;
    };
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999. A limit of 0 is
    // a real one that accepts only silence.
    const Case cases[] = {
        {"head -c 1000 /dev/zero", 1000, ""},
        {"head -c 1000 /dev/zero", 999, "async command output exceeded 999 byte limit"},
        {"true", 0, ""},
        {"printf x", 0, "async command output exceeded 0 byte limit"},
    };
    for (const Case& c : cases) EXPECT_EQ(runner_error(c.command, c.limit, -1), c.error) << c.command << " " << c.limit;
    EXPECT_EQ(run_capture_command_cancellable_status("head -c 1000 /dev/zero", fresh_token(), 1000, -1, false)
                  .output.size(),
              1000u);
}

// Going over the limit stops the writer at once instead of waiting for it.
TEST(CancellableRunner, OutputLimitStopsTheWriter) {
    const auto t0 = clock_type::now();
    // Left alone, this command would sleep for 30 seconds and the next would never end, so
    // finishing both within 20 shows that the writers were stopped.
    EXPECT_EQ(runner_error("head -c 1000 /dev/zero; sleep 30", 999, -1), "async command output exceeded 999 byte limit");
    EXPECT_EQ(runner_error("yes", 1 << 20, -1), "async command output exceeded 1048576 byte limit");
    EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(20));
}

TEST(CancellableRunner, TimeLimit) {
    const auto t0 = clock_type::now();
    // Zero is a real limit that runs out at once, while -1 means no limit. Returning in under 4
    // seconds shows that the 5 second sleep was cut short.
    EXPECT_EQ(runner_error("sleep 5", kBig, 0), "async subprocess timed out after 0 ms");
    EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(runner_error("exit 0", kBig, -1), "");
}

TEST(CancellableRunner, CancelledTokenStartsNothing) {
    host_test::ScratchDir dir;
    const std::string marker = dir.path("ran");
    AsyncCancellationToken token = fresh_token();
    // The token is cancelled before the call, so a marker file would prove that the shell had been
    // started.
    token.state->cancel_requested = true;
    EXPECT_THROW(run_capture_command_cancellable_status("touch '" + marker + "'", token, kBig, -1, false),
                 AsyncCancelled);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// Cancelling during the run stops the shell and what it started.
TEST(CancellableRunner, CancelStopsTheWholeGroup) {
    host_test::ScratchDir dir;
    const std::string pidfile = dir.path("pid");
    AsyncCancellationToken token = fresh_token();
    // A plain bool is enough: the runner thread writes it, and it is read only after join.
    bool cancelled = false;
    std::thread runner([&] {
        try {
            // $! is the pid of the background sleep, and wait keeps the shell running so that the
            // cancel arrives in the middle of the run.
            run_capture_command_cancellable_status("sleep 30 & echo $! > '" + pidfile + "'; wait", token, kBig, 60000,
                                                   false);
        } catch (const AsyncCancelled&) {
            cancelled = true;
        }
    });
    // Cancelling has to wait for this pid, or the run could end before the sleep exists and leave
    // nothing to check.
    const pid_t grandchild = pid_from_file(pidfile);
    token.state->cancel_requested = true;
    runner.join();
    EXPECT_TRUE(cancelled);
    // This stopping check comes after join on purpose: returning earlier would destroy a thread
    // that is still joinable, which terminates the program.
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(process_gone(grandchild));
}

// A command that ends while something it started still runs returns at
// once, and the leftover is stopped with it.
TEST(CancellableRunner, LeftoverProcessesDieWithTheCommand) {
    host_test::ScratchDir dir;
    const std::string pidfile = dir.path("pid");
    const auto t0 = clock_type::now();
    // The sleep inherits the output pipe and holds it open, so a runner waiting for end of file
    // would take 30 seconds. It must go by the exit of the shell instead.
    const CommandCapture r = run_capture_command_cancellable_status(
        "sleep 30 & echo $! > '" + pidfile + "'; echo done", fresh_token(), kBig, -1, true);
    EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(20));
    EXPECT_EQ(r.output, "done\n");
    EXPECT_EQ(r.status, 0);
    const pid_t leftover = pid_from_file(pidfile);
    ASSERT_GT(leftover, 0);
    EXPECT_TRUE(process_gone(leftover));
}

TEST(CancellableRunner, WithoutAProcessGroup) {
    host_test::ScratchDir dir;
    const std::string marker = dir.path("ran");
    zevo_fail_process_groups_for_testing(true);
    // With a group required, the run is refused before the command starts, so the marker never
    // appears. The next call does not require one and runs ungrouped.
    const std::string required = runner_error("touch '" + marker + "'", kBig, -1, true);
    const CommandCapture plain =
        run_capture_command_cancellable_status("printf ungrouped", fresh_token(), kBig, -1, false);
    // The switch is turned off before the checks so that later tests get process groups again.
    zevo_fail_process_groups_for_testing(false);
    EXPECT_EQ(required, "cannot establish async subprocess job isolation");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(plain.output, "ungrouped");
    EXPECT_EQ(plain.status, 0);
}

TEST(CancellableRunner, ProgramFromItsArgumentVector) {
    // After the script, "sh" becomes $0 and the next item $1. It arrives as an argument, not as
    // shell text, so $(id) is not expanded. The second list adds to the environment.
    const CommandCapture r = ZevoStd::run_capture_argv_cancellable_status(
        {"/bin/sh", "-c", "printf '%s|%s' \"$1\" \"$ZEVO_RUNNER_EXTRA\"", "sh", "$(id) 'x'"}, {"ZEVO_RUNNER_EXTRA=1"},
        fresh_token(), kBig, -1, true);
    EXPECT_EQ(r.output, "$(id) 'x'|1");
    try {
        ZevoStd::run_capture_argv_cancellable_status({"/nonexistent_zevo/program"}, {}, fresh_token(), kBig, -1, false);
        ADD_FAILURE() << "started a missing program";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot start async command");
    }
}

}  // namespace
