/*
 * Feeds raw terminal bytes to ConsoleKeyDecoder and checks the key names that come out. Bytes are
 * queued with add, and next takes one key at a time. Its second argument says whether the input is
 * at rest, which settles if a lone escape byte is the Escape key or the start of a sequence. Bytes
 * and sequences without a name still yield a key, with an empty name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_keys.h"

namespace {

std::vector<std::string> decode(const std::string& bytes) {
    ConsoleKeyDecoder d;
    d.add(bytes);
    std::vector<std::string> names;
    std::string name;
    while (d.next(name, true)) names.push_back(name);
    return names;
}

TEST(ConsoleKeyDecoder, NamesBytesAndEscapeSequences) {
    struct Case {
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"A", {"A"}},
        {"\x1b[B", {"down"}},
        {"\x1b[23~", {"f11"}},
        {"\x01", {""}},
        {"\x1b[A\x1b[C\x1b[D", {"up", "right", "left"}},
        {"\x1b[H\x1b[1~\x1b[F\x1b[4~", {"home", "home", "end", "end"}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"insert", "delete", "pageup", "pagedown"}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"f1", "f2", "f3", "f4"}},
        {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[24~", {"f5", "f6", "f7", "f8", "f9", "f10", "f12"}},
        {"\x1b", {"escape"}},
        {"\x1bx", {"escape", "x"}},
        {"\x1b[99~z", {"", "z"}},
        {std::string("\x7f\x08\t\r\n ", 6), {"backspace", "backspace", "tab", "enter", "enter", " "}},
        {"\xc3\xa9", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.names) << c.bytes;
}

TEST(ConsoleKeyDecoder, AnUnfinishedSequenceWaitsUntilAtRest) {
    ConsoleKeyDecoder d;
    std::string name;
    // These bytes could still become insert ("\x1b[2~") or f11 ("\x1b[23~"), so no key may come
    // out yet.
    d.add("\x1b[2");
    EXPECT_FALSE(d.next(name, false));
    d.add("3~");
    ASSERT_TRUE(d.next(name, false));
    EXPECT_EQ(name, "f11");
    d.add("\x1b");
    EXPECT_FALSE(d.next(name, false));
    ASSERT_TRUE(d.next(name, true));
    EXPECT_EQ(name, "escape");
    EXPECT_FALSE(d.next(name, true));
}

}  // namespace
