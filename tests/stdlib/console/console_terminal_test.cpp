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
        // Empties both the C++ and the C buffer first, so text written before the swap goes to the
        // old target and not to fd.
        std::cout.flush();
        std::fflush(stdout);
        // dup2 below closes what descriptor 1 refers to, so this copy is the way back to the old
        // standard output.
        saved_ = dup(STDOUT_FILENO);
        EXPECT_GE(saved_, 0);
        EXPECT_EQ(dup2(fd, STDOUT_FILENO), STDOUT_FILENO);
    }
    ~StdoutSwap() {
        // Text still held by stdio belongs to fd, so it is flushed before descriptor 1 is pointed
        // back.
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

// Every query agrees on what standard output is.
void expect_terminal(bool tty, double width, double height) {
    EXPECT_EQ(call("console_is_tty", {}).is_true(), tty);
    EXPECT_EQ(call("console_width", {}).as_num(), width);
    EXPECT_EQ(call("console_height", {}).as_num(), height);
    for (const char* name : {"console_size", "console_status"}) {
        const Value d = call(name, {});
        EXPECT_EQ(dict_num(d, "width"), width) << name;
        EXPECT_EQ(dict_num(d, "height"), height) << name;
        // is_true() could also accept a truthy value such as a number, so the type is checked
        // separately.
        EXPECT_TRUE(d.dict_get("is_tty").is_bool()) << name;
        EXPECT_EQ(d.dict_get("is_tty").is_true(), tty) << name;
    }
}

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
        expect_terminal(true, 100, 30);
        // Replaces just the buffer of std::cout. Descriptor 1 is still the pseudo-terminal, so the
        // builtins still see a terminal while their text lands in the string.
        CaptureOut out;
        call("console_clear", {});
        call("cls", {});
        // One clear is ESC[2J (erase the screen) followed by ESC[H (cursor to the top left); two
        // calls give the pair twice.
        EXPECT_EQ(out.text(), "\x1b[2J\x1b[H\x1b[2J\x1b[H");
    }
    // A resize is seen by the next query.
    ws.ws_col = 7;
    ws.ws_row = 3;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
    {
        StdoutSwap swap(slave);
        expect_terminal(true, 7, 3);
    }
    close(slave);
    close(master);
}

TEST_F(ConsoleTerminal, FileIsNoTerminal) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array;
    // unlink below uses the final name.
    char path[] = "/tmp/zevo_console_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    {
        StdoutSwap swap(fd);
        expect_terminal(false, 0, 0);
        CaptureOut out;
        call("console_clear", {});
        EXPECT_EQ(out.text(), "");
    }
    close(fd);
    unlink(path);
}

}  // namespace
