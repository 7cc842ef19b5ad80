#include "platform/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Replaces standard input with another descriptor for one test.
class StdinSwap {
public:
    explicit StdinSwap(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StdinSwap() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

}  // namespace

TEST(Console, SleepDurations) {
    using clock = std::chrono::steady_clock;
    for (int ms : {0, -5}) {
        const auto t0 = clock::now();
        zevo_sleep(ms);
        EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(50)) << ms;
    }
    const auto t0 = clock::now();
    zevo_sleep(1020);  // seconds and milliseconds parts both used
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(1020));
}

TEST(Console, ClearScreenWritesAnsiClear) {
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    const int rc = zevo_cls();
    std::cout.rdbuf(old);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(captured.str(), "\x1b[2J\x1b[H");
    EXPECT_STREQ(zevo_platform_name(), "Linux");
}

TEST(Console, GetchFromPipeReadsBytesThenEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "a\xE9", 2), 2);
    close(fds[1]);
    StdinSwap swap(fds[0]);
    close(fds[0]);
    EXPECT_EQ(zevo_getch(), 'a');
    EXPECT_EQ(zevo_getch(), 0xE9);
    EXPECT_EQ(zevo_getch(), -1);
}

namespace {

bool canonical(int fd) {
    termios t{};
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON);
}

}  // namespace

TEST(Console, GetchOnTerminalIsRawAndRestoresMode) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);

    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    ASSERT_TRUE(before.c_lflag & ECHO);

    // Each key is typed only once zevo_getch has switched the mode for it, as
    // a person would; a key typed in line mode would be processed as such.
    // Without a line end after them, a read in line mode would block. On a
    // timeout the terminal is hung up so the read ends instead of hanging.
    const char keys[] = {'k', '\r', '\x03'};
    std::atomic<int> received{0};
    std::atomic<bool> typed_all{true};
    std::thread typist([&] {
        for (int i = 0; i < 3; ++i) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Seen in this order, raw mode belongs to the read of key i.
            bool ok = true;
            while (ok && (received.load() != i || canonical(slave))) {
                ok = std::chrono::steady_clock::now() < deadline;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!ok || write(master, &keys[i], 1) != 1) {
                typed_all = false;
                close(master);
                master = -1;
                return;
            }
        }
    });
    int got[3];
    {
        StdinSwap swap(slave);
        for (int& g : got) {
            g = zevo_getch();
            received.fetch_add(1);
        }
    }
    typist.join();
    ASSERT_TRUE(typed_all);
    EXPECT_EQ(got[0], 'k');
    EXPECT_EQ(got[1], 13);  // Enter
    EXPECT_EQ(got[2], 3);   // Ctrl+C is a key, not a signal

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);

    // Nothing was echoed back to the terminal.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char buf[16];
    EXPECT_LE(read(master, buf, sizeof buf), 0);
    close(slave);
    close(master);
}
