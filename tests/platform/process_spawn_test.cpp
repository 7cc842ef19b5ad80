// The spawn helper: argument vectors reach the child untouched, extra
// environment entries, the shared output pipe, process groups, signal
// dispositions, wait-status decoding and the process-group failure hook.

#include "platform/process_spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What one finished child left behind: status is the value decoded by zevo_wait_child, or -1 with
// empty output when nothing was started.
struct Ran {
    int status;
    std::string output;
};

// Starts argv with output captured, reads everything and reaps it.
Ran run(ZevoSpawnRequest request) {
    // The request is a copy, so a caller that later passes its own request to zevo_spawn must set
    // capture_stdout itself.
    request.capture_stdout = true;
    const ZevoSpawnResult child = zevo_spawn(request);
    EXPECT_GT(child.pid, 0) << child.error;
    // EXPECT_GT only records the failure; without this return the loop would read from a
    // descriptor that was never opened.
    if (child.pid <= 0) return {-1, ""};
    std::string out;
    char buf[4096];
    // A read of 0 means every write end is closed. Draining comes before the wait because a child
    // with more output than the pipe holds would block in write and never exit. An interrupted
    // read is repeated.
    for (ssize_t n; (n = read(child.read_fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(child.read_fd);
    return {zevo_wait_child(child.pid), out};
}

ZevoSpawnRequest shell(const std::string& script) {
    ZevoSpawnRequest r;
    r.argv = {"/bin/sh", "-c", script};
    return r;
}

TEST(ProcessSpawn, ArgumentsArriveByteForByte) {
    ZevoSpawnRequest r;
    // Shell syntax, quotes, an empty argument and a byte that is never valid UTF-8 (0xFF):
    // joining, splitting or re-encoding the vector would change at least one of them.
    const std::vector<std::string> args = {"$(id)", "`id`", "a b", "'\"\\", ";&|<>", "", std::string("\xC3\xA9\xFF")};
    // The last "sh" becomes $0, so "$@" starts at the first tested argument; without it "$(id)"
    // would be taken as $0 and go unprinted. The brackets make the empty argument visible as [].
    r.argv = {"/bin/sh", "-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "sh"};
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    std::string want;
    for (const std::string& a : args) want += "[" + a + "]";
    EXPECT_EQ(run(r).output, want);
}

TEST(ProcessSpawn, ExtraEnvironmentEntriesReplaceOrAdd) {
    ZevoSpawnRequest r = shell("printf '%s,%s' \"$HOME\" \"$ZEVO_SPAWN_EXTRA\"");
    // HOME replaces the inherited value and the other name is new. Its value holds a second equals
    // sign, so only the first one may end the name.
    r.extra_env = {"HOME=/elsewhere", "ZEVO_SPAWN_EXTRA=a=b"};
    EXPECT_EQ(run(r).output, "/elsewhere,a=b");
    // Only the child sees them.
    EXPECT_EQ(getenv("ZEVO_SPAWN_EXTRA"), nullptr);
}

TEST(ProcessSpawn, StandardErrorJoinsThePipeOnlyWhenAsked) {
    ZevoSpawnRequest joined = shell("printf a; printf b >&2; printf c");
    joined.capture_stderr = true;
    EXPECT_EQ(run(joined).output, "abc");

    // Apart, it is the engine's own standard error (here /dev/null).
    const int saved = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    // The child inherits whatever descriptor 2 is at the spawn, so the test swaps its own and puts
    // it back before checking the result.
    dup2(null_fd, STDERR_FILENO);
    const Ran apart = run(shell("printf a; printf b >&2; printf c"));
    dup2(saved, STDERR_FILENO);
    close(null_fd);
    close(saved);
    EXPECT_EQ(apart.output, "ac");
}

TEST(ProcessSpawn, StatusesDecodeToExitCodeOr128PlusSignal) {
    struct Case {
        const char* script;
        int status;
    };
    // $$ is the shell's own pid, so the shell itself dies by the signal: SIGKILL is 9 and gives
    // 137, SIGTERM is 15 and gives 143.
    const Case cases[] = {
        {"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -KILL $$", 128 + SIGKILL}, {"kill -TERM $$", 128 + SIGTERM},
    };
    for (const Case& c : cases) EXPECT_EQ(run(shell(c.script)).status, c.status) << c.script;
}

// Whatever the engine ignores or blocks, the child starts with defaults: a
// shell started with SIGINT ignored could not be stopped by it.
TEST(ProcessSpawn, ChildStartsWithDefaultSignalsAndEmptyMask) {
    struct sigaction ignore {}, old_int {}, old_pipe {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGPIPE, &ignore, &old_pipe);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    // Ignored dispositions and the blocked mask both survive an exec, so the child has defaults
    // only if the spawn resets them.
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);

    // With SIGINT still ignored the kill would do nothing and the shell would reach exit 0; the
    // default action ends it first, giving 130. A blocked SIGTERM would likewise stay pending.
    EXPECT_EQ(run(shell("kill -INT $$; exit 0")).status, 128 + SIGINT);
    EXPECT_EQ(run(shell("kill -PIPE $$; exit 0")).status, 128 + SIGPIPE);
    EXPECT_EQ(run(shell("kill -TERM $$; exit 0")).status, 128 + SIGTERM);

    // Dispositions belong to the process and the mask to this thread, so both are put back before
    // later tests run.
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
}

TEST(ProcessSpawn, NewProcessGroupIsLedByTheChild) {
    // Field 5 of /proc/<pid>/stat is the process group.
    const std::string pgid_of_self = "cut -d' ' -f5 /proc/$$/stat; echo $$";
    ZevoSpawnRequest grouped = shell(pgid_of_self);
    grouped.new_process_group = true;
    const Ran g = run(grouped);
    const std::size_t nl = g.output.find('\n');
    ASSERT_NE(nl, std::string::npos) << g.output;
    // The output is two lines, group then pid, such as "4711\n4711\n". Equal halves mean the child
    // leads its group.
    EXPECT_EQ(g.output.substr(0, nl) + "\n", g.output.substr(nl + 1));

    const Ran same = run(shell("cut -d' ' -f5 /proc/$$/stat"));
    EXPECT_EQ(same.output, std::to_string(getpgrp()) + "\n");
}

TEST(ProcessSpawn, PipeReadEndIsCloseOnExec) {
    ZevoSpawnRequest r = shell("exit 0");
    r.capture_stdout = true;
    const ZevoSpawnResult child = zevo_spawn(r);
    ASSERT_GT(child.pid, 0);
    // Without the flag, a program started later would inherit this read end.
    EXPECT_TRUE(fcntl(child.read_fd, F_GETFD) & FD_CLOEXEC);
    close(child.read_fd);
    EXPECT_EQ(zevo_wait_child(child.pid), 0);
}

// Both spawn paths change only the child's folder; a folder that is not
// there starts nothing.
TEST(ProcessSpawn, WorkingFolderIsTheChildsAlone) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // Only die_with_parent differs between the rounds, so both must give the same results.
    for (bool forked : {false, true}) {
        ZevoSpawnRequest request = shell("pwd");
        request.working_dir = "/tmp";
        request.die_with_parent = forked;
        EXPECT_EQ(run(request).output, "/tmp\n") << forked;
        request.working_dir = "/nonexistent_zevo_dir";
        request.capture_stdout = true;
        // The failure must come back as ENOENT in the result, not as the exit status of a child
        // that did start.
        const ZevoSpawnResult missing = zevo_spawn(request);
        EXPECT_EQ(missing.pid, -1) << forked;
        EXPECT_EQ(missing.error, ENOENT) << forked;
    }
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST(ProcessSpawn, FailuresStartNothing) {
    ZevoSpawnRequest missing;
    missing.argv = {"/nonexistent_zevo/program"};
    missing.capture_stdout = true;
    const ZevoSpawnResult m = zevo_spawn(missing);
    EXPECT_EQ(m.pid, -1);
    // No descriptor is handed out although capture was asked for, so the caller has nothing to
    // close.
    EXPECT_EQ(m.read_fd, -1);
    EXPECT_EQ(m.error, ENOENT);
    EXPECT_FALSE(m.group_failed);

    const ZevoSpawnResult empty = zevo_spawn(ZevoSpawnRequest{});
    EXPECT_EQ(empty.pid, -1);

    // The switch outlasts a single spawn, so it is turned off before the checks. While it is on, a
    // request without a group still runs and returns its 5.
    zevo_fail_process_groups_for_testing(true);
    ZevoSpawnRequest grouped = shell("exit 0");
    grouped.new_process_group = true;
    const ZevoSpawnResult g = zevo_spawn(grouped);
    const Ran ungrouped = run(shell("exit 5"));
    zevo_fail_process_groups_for_testing(false);
    EXPECT_EQ(g.pid, -1);
    EXPECT_TRUE(g.group_failed);
    EXPECT_EQ(ungrouped.status, 5);
}

}  // namespace
