// Detached starts and the helpers that stop them: the program leads its own
// session and group, is not the caller's child, has /dev/null for its
// standard streams and no other inherited descriptor, starts with default
// signal actions; its argument vector reads back from /proc; a kill ends it.
// A start with a time limit waits for the program's first line.

#include "platform/detached_spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_control.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Fields after the command name of /proc/<pid>/stat: state, ppid, pgrp, session, ...
std::vector<std::string> stat_fields(pid_t pid) {
    const std::string text = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::vector<std::string> out;
    for (std::string w; rest >> w;) out.push_back(w);
    return out;
}

std::string status_line(pid_t pid, const std::string& key) {
    std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// The program's open descriptors as "fd=target", sorted, once it has
// settled: right after the start the dynamic loader is still opening and
// closing libraries, so a descriptor can vanish between listing and
// reading it. A listing counts once it reads whole and two reads 20 ms
// apart agree while the program sleeps in its own code (its argument vector
// already the new one); after 5 s the last listing is what is compared.
std::vector<std::string> settled_descriptors(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> last;
    bool have_last = false;
    for (int attempt = 0; attempt < 250; ++attempt) {
        std::vector<std::string> fds;
        bool whole = true;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code link_ec;
            const std::filesystem::path target = std::filesystem::read_symlink(it->path(), link_ec);
            if (link_ec) {
                whole = false;  // closed between the listing and the read
                break;
            }
            fds.push_back(it->path().filename().string() + "=" + target.string());
        }
        whole = whole && !ec;
        std::sort(fds.begin(), fds.end());
        const std::vector<std::string> f = stat_fields(pid);
        const std::vector<std::string> argv = zevo_process_argv(pid).value_or(std::vector<std::string>{});
        const bool sleeping = !f.empty() && f[0] == "S" && argv == std::vector<std::string>{"/bin/sleep", "30"};
        if (whole && sleeping && have_last && fds == last) return fds;
        if (whole) {
            last = fds;
            have_last = sleeping;
        }
        usleep(20000);
    }
    return last;
}

// Kills the process when the test ends, however it ends.
struct Stopper {
    pid_t pid;
    ~Stopper() {
        if (pid > 0) zevo_kill_group_or_process(pid);
    }
};

TEST(DetachedSpawn, LeadsItsOwnSessionWithNothingInherited) {
    // A descriptor without close-on-exec, and a signal the caller ignores:
    // neither may reach the program.
    int leak[2];
    ASSERT_EQ(pipe(leak), 0);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old);
    const ZevoDetachedStart start = zevo_spawn_detached({"/bin/sleep", "30"});
    sigaction(SIGINT, &old, nullptr);
    close(leak[0]);
    close(leak[1]);
    ASSERT_GT(start.pid, 0) << start.error;
    Stopper stopper{start.pid};

    const std::vector<std::string> f = stat_fields(start.pid);
    ASSERT_GE(f.size(), 4u);
    EXPECT_NE(f[1], std::to_string(getpid()));  // adopted, not our child
    EXPECT_EQ(f[2], std::to_string(start.pid));  // group leader
    EXPECT_EQ(f[3], std::to_string(start.pid));  // session leader

    const std::vector<std::string> fds = settled_descriptors(start.pid);
    EXPECT_EQ(fds, (std::vector<std::string>{"0=/dev/null", "1=/dev/null", "2=/dev/null"}));
    EXPECT_EQ(status_line(start.pid, "SigIgn"), "\t0000000000000000");
    EXPECT_EQ(status_line(start.pid, "SigBlk"), "\t0000000000000000");

    const auto argv = zevo_process_argv(start.pid);
    ASSERT_TRUE(argv.has_value());
    EXPECT_EQ(*argv, (std::vector<std::string>{"/bin/sleep", "30"}));

    EXPECT_FALSE(zevo_wait_process_ended(start.pid, 0));
    EXPECT_TRUE(zevo_kill_group_or_process(start.pid));
    EXPECT_TRUE(zevo_wait_process_ended(start.pid, 5000));
    stopper.pid = -1;
}

TEST(DetachedSpawn, ProgramThatCannotRunReportsWhy) {
    const ZevoDetachedStart missing = zevo_spawn_detached({"/nonexistent/zevo_program"});
    EXPECT_EQ(missing.pid, -1);
    EXPECT_EQ(missing.error, ENOENT);
    const ZevoDetachedStart not_program = zevo_spawn_detached({"/dev/null"});
    EXPECT_EQ(not_program.pid, -1);
    EXPECT_EQ(not_program.error, EACCES);
    const ZevoDetachedStart nothing = zevo_spawn_detached({});
    EXPECT_EQ(nothing.pid, -1);
    EXPECT_EQ(nothing.error, EINVAL);
}

TEST(DetachedSpawn, WaitsForTheFirstLineOfAReadyProgram) {
    struct Case {
        const char* what;
        const char* script;
        int timeout_ms;
        const char* line;
        bool seen;
        bool ended;
    };
    const Case cases[] = {
        // Only the first line counts, however it arrives; later output is not waited for.
        {"ready", "printf 'liste'; sleep 0.05; printf 'ning\\nmore\\n'; sleep 30", 10000, "listening", true, false},
        {"reason, then exit", "echo 'error: address already in use'; exit 1", 10000, "error: address already in use",
         true, false},
        {"exit without a word", "printf 'half'; exit 3", 10000, "half", false, true},
        {"closes its output", "exec >&-; sleep 30", 10000, "", false, true},
        {"silent past the limit", "sleep 30", 100, "", false, false},
    };
    for (const Case& c : cases) {
        const ZevoDetachedStart start = zevo_spawn_detached({"/bin/sh", "-c", c.script}, c.timeout_ms);
        ASSERT_GT(start.pid, 0) << c.what;
        Stopper stopper{start.pid};
        EXPECT_EQ(start.first_line, c.line) << c.what;
        EXPECT_EQ(start.line_seen, c.seen) << c.what;
        EXPECT_EQ(start.output_ended, c.ended) << c.what;
    }
    // Without a limit nothing is waited for and the output is /dev/null.
    const ZevoDetachedStart plain = zevo_spawn_detached({"/bin/sh", "-c", "echo listening; sleep 30"});
    ASSERT_GT(plain.pid, 0);
    Stopper stopper{plain.pid};
    EXPECT_FALSE(plain.line_seen);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(plain.pid) + "/fd/1").string(), "/dev/null");
}

TEST(ProcessControl, NoProcessToLookAtOrStop) {
    for (pid_t pid : {0, -1}) {
        EXPECT_FALSE(zevo_process_argv(pid).has_value());
        EXPECT_FALSE(zevo_kill_group_or_process(pid));
    }
    // A reaped child's pid names nothing (until the system hands it out again).
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(zevo_process_argv(child).has_value());
    EXPECT_TRUE(zevo_wait_process_ended(child, 0));
}

}  // namespace
