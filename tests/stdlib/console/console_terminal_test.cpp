// Terminal queries with standard output on a pseudo-terminal of a known
// size, and on a plain file.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "stdlib/core/builtin_test_util.h"

namespace {

using builtin_test::call;
using builtin_test::CaptureOut;

// Puts fd in place of standard output for the guard's lifetime.
class StdoutSwap {
public:
    explicit StdoutSwap(int fd) {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        EXPECT_GE(saved_, 0);
        EXPECT_EQ(dup2(fd, STDOUT_FILENO), STDOUT_FILENO);
    }
    ~StdoutSwap() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StdoutSwap(const StdoutSwap&) = delete;
    StdoutSwap& operator=(const StdoutSwap&) = delete;

private:
    int saved_ = -1;
};

double dict_num(const Value& d, const char* key) { return d.dict_get(key).as_num(); }

class ConsoleTerminal : public builtin_test::HeapTest {};

TEST_F(ConsoleTerminal, PseudoTerminalReportsItsSize) {
    int master = -1;
    int slave = -1;
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    {
        StdoutSwap swap(slave);
        EXPECT_TRUE(call("console_is_tty", {}).is_true());
        EXPECT_EQ(call("console_width", {}).as_num(), 100);
        EXPECT_EQ(call("console_height", {}).as_num(), 30);
        const Value size = call("console_size", {});
        EXPECT_EQ(dict_num(size, "width"), 100);
        EXPECT_EQ(dict_num(size, "height"), 30);
        EXPECT_TRUE(size.dict_get("is_tty").is_true());
        const Value status = call("console_status", {});
        EXPECT_EQ(dict_num(status, "width"), 100);
        EXPECT_EQ(dict_num(status, "height"), 30);
        EXPECT_TRUE(status.dict_get("is_tty").is_true());
        CaptureOut out;
        call("console_clear", {});
        call("cls", {});
        EXPECT_EQ(out.text(), "\x1b[2J\x1b[H\x1b[2J\x1b[H");
    }
    // A resize is seen by the next query.
    ws.ws_col = 7;
    ws.ws_row = 3;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
    {
        StdoutSwap swap(slave);
        EXPECT_EQ(call("console_width", {}).as_num(), 7);
        EXPECT_EQ(call("console_height", {}).as_num(), 3);
    }
    close(slave);
    close(master);
}

TEST_F(ConsoleTerminal, FileIsNoTerminal) {
    char path[] = "/tmp/zevo_console_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    {
        StdoutSwap swap(fd);
        EXPECT_TRUE(call("console_is_tty", {}).is_false());
        EXPECT_EQ(call("console_width", {}).as_num(), 0);
        EXPECT_EQ(call("console_height", {}).as_num(), 0);
        const Value size = call("console_size", {});
        EXPECT_EQ(dict_num(size, "width"), 0);
        EXPECT_EQ(dict_num(size, "height"), 0);
        EXPECT_TRUE(size.dict_get("is_tty").is_false());
        CaptureOut out;
        call("console_clear", {});
        EXPECT_EQ(out.text(), "");
    }
    close(fd);
    unlink(path);
}

}  // namespace
