/*
 * Tests the debugger's text protocol and its stop logic without running a VM. Snapshots are built
 * by hand, commands come from a string stream, and the events written to another stream are
 * compared as text. The first tests call the parsing and JSON functions directly. The session
 * tests join a DebugSession to a JitDebugStops that both sides use: the session arms it, the line
 * test consults it, and a hit is handed back to the session, which writes an event and takes the
 * next command. Breakpoints and flags are set on the session before it is armed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/debug_protocol.h"

namespace {

using namespace zevo::cli;

// Builds a snapshot whose single frame repeats the top-level line and function and has no locals.
JitDebugSnapshot at(std::int32_t line, std::uint64_t ip = 0, const std::string& fn = "<main>") {
    JitDebugSnapshot s;
    s.line = line;
    s.ip = ip;
    s.function = fn;
    s.frames.push_back({fn, line, {}});
    return s;
}

// The "reason" members of the events written so far, in order.
std::string reasons(const std::string& events) {
    std::string out;
    for (std::size_t at = events.find("\"reason\":\""); at != std::string::npos;
         at = events.find("\"reason\":\"", at + 1)) {
        // 10 is the length of the search text "reason":" with its quotes and colon, so b is the
        // first character of the value.
        const std::size_t b = at + 10;
        out += events.substr(b, events.find('"', b) - b) + ":";
        // The event's own line follows its reason and comes before the frames, so the first match
        // is the right one and not a frame's line. 7 is the length of "line": with its quotes.
        const std::size_t l = events.find("\"line\":", at) + 7;
        out += events.substr(l, events.find(',', l) - l) + " ";
    }
    return out;
}

TEST(DebugBreakpoints, SkipsPiecesThatAreNoLine) {
    using Set = std::unordered_set<std::int32_t>;
    // The piece without digits and the zero are dropped, while the numbers around them survive.
    EXPECT_EQ(parse_debug_breakpoints("3,x,0,7"), (Set{3, 7}));
    EXPECT_EQ(parse_debug_breakpoints("3,,7"), (Set{3, 7}));
    // Leading blanks, a plus sign and trailing letters are tolerated, so " 12abc" gives 12. A
    // negative number is not a line and is dropped.
    EXPECT_EQ(parse_debug_breakpoints(" 12abc,+5,-4,\t9"), (Set{12, 5, 9}));
    // The first number is the largest 32-bit signed value and is kept. Larger ones are dropped
    // rather than wrapped or clamped, and a double sign is no number.
    EXPECT_EQ(parse_debug_breakpoints("2147483647,2147483648,99999999999999999999,+-3"), (Set{2147483647}));
    EXPECT_EQ(parse_debug_breakpoints(""), Set{});
    EXPECT_EQ(parse_debug_breakpoints(nullptr), Set{});
}

TEST(DebugEvents, StoppedEventMembersInOrder) {
    JitDebugSnapshot s;
    s.line = 4;
    s.ip = 17;
    s.function = "f";
    // An array with two children. In the expected text only this variable has a "children" member;
    // the leaves omit it, whereas a frame without locals still writes an empty list.
    JitDebugVar arr{"a", "[1, 2]", {{"0", "1", {}}, {"1", "2", {}}}};
    s.frames.push_back({"f", 4, {{"x", "1", {}}}});
    s.frames.push_back({"<main>", 9, {}});
    s.globals.push_back(arr);
    s.locals.push_back({"x", "1", {}});
    EXPECT_EQ(debug_stopped_json("breakpoint", s, "boom"),
              "{\"event\":\"stopped\",\"reason\":\"breakpoint\",\"line\":4,\"ip\":17,\"function\":\"f\","
              "\"description\":\"boom\",\"frames\":[{\"name\":\"f\",\"line\":4,\"locals\":[{\"name\":\"x\","
              "\"value\":\"1\"}]},{\"name\":\"<main>\",\"line\":9,\"locals\":[]}],\"globals\":[{\"name\":\"a\","
              "\"value\":\"[1, 2]\",\"children\":[{\"name\":\"0\",\"value\":\"1\"},{\"name\":\"1\",\"value\":\"2\"}]}],"
              "\"locals\":[{\"name\":\"x\",\"value\":\"1\"}]}");
    // A default snapshot still writes every member, including the empty description, so a reader
    // can rely on their presence.
    EXPECT_EQ(debug_stopped_json("entry", JitDebugSnapshot{}, ""),
              "{\"event\":\"stopped\",\"reason\":\"entry\",\"line\":0,\"ip\":0,\"function\":\"\",\"description\":\"\","
              "\"frames\":[],\"globals\":[],\"locals\":[]}");
}

// Event lines are strict JSON: every control byte escaped (0x01, ESC),
// UTF-8 kept, bytes that are not UTF-8 replaced by U+FFFD.
TEST(DebugEvents, EveryControlByteIsEscaped) {
    // A hex escape in C++ runs on for as long as hex digits follow, so the characters after \x01,
    // \x80 and \x1b are ones that end it: g, / and [. The three bytes from \xEA form one valid
    // character and pass through, while the lone \xff is replaced.
    EXPECT_EQ(debug_vars_json({{"s", "a\tb\"c\\d\ne\rf\x01g\xEA\xB0\x80/\x1b[0m\xff", {}}}),
              "[{\"name\":\"s\",\"value\":\"a\\tb\\\"c\\\\d\\ne\\rf\\u0001g\xEA\xB0\x80/\\u001b[0m\xEF\xBF\xBD\"}]");
}

TEST(DebugCommands, WordsInPriorityOrder) {
    struct Case {
        const char* input;
        DebugCommand expected;
    };
    // Where a line holds two words, step beats continue and terminate beats continue, whatever
    // their position. Lines with no known word are skipped, and case matters: NEXT is passed over
    // until resume is read. Input that ends without a command resumes.
    const Case cases[] = {
        {"next\n", DebugCommand::kStep},
        {"{\"command\":\"stepIn\"}\n", DebugCommand::kStep},
        {"stepOut", DebugCommand::kStep},
        {"continue next\n", DebugCommand::kStep},
        {"terminate and continue\n", DebugCommand::kTerminate},
        {"disconnect\n", DebugCommand::kTerminate},
        {"hello\nNEXT\n\nresume\n", DebugCommand::kResume},
        {"continue\n", DebugCommand::kResume},
        {"", DebugCommand::kResume},
        {"garbage", DebugCommand::kResume},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        EXPECT_EQ(read_debug_command(in), c.expected) << c.input;
    }
}

// What the VM does before each instruction: its line test, then the
// session's stop.
void run_lines(DebugSession& session, JitDebugStops& stops, std::initializer_list<std::int32_t> lines) {
    // Arming comes before the first line test because it carries the session's settings into
    // stops, as the exception test below checks for on_exception.
    session.arm();
    for (std::int32_t line : lines)
        if (stops.stops_at(line)) session.on_stop(at(line));
}

TEST(DebugSessionLogic, StopsOnNewLinesOnly) {
    // One command is taken per stop, so these four lines match the four stops expected below.
    std::istringstream in("continue\nnext\ncontinue\ncontinue\n");
    std::ostringstream events;
    JitDebugStops stops;
    DebugSession session(in, events, stops);
    session.breakpoints = {3, 5};
    session.stop_on_entry = true;
    // Entry wins over a breakpoint on the first line; repeats of one line and
    // non-positive lines never stop.
    run_lines(session, stops, {3, 3, 0, 4, 5, 5, 6, 3, 3, 4, 7});
    // 3 entry (continue); 5 breakpoint (next); 6 step (continue); 3 breakpoint (continue).
    EXPECT_EQ(reasons(events.str()), "entry:3 breakpoint:5 step:6 breakpoint:3 ");
}

TEST(DebugSessionLogic, StepReasonWinsOverBreakpointAndEndOfInputResumes) {
    std::istringstream in("next\n");
    std::ostringstream events;
    JitDebugStops stops;
    DebugSession session(in, events, stops);
    session.breakpoints = {1, 2, 4};
    run_lines(session, stops, {1, 2, 3, 4, 1});
    EXPECT_EQ(reasons(events.str()), "breakpoint:1 step:2 breakpoint:4 breakpoint:1 ");
}

TEST(DebugSessionLogic, ExceptionStopUsesTheVmPictureOrTheErrorLine) {
    {
        std::istringstream in;
        std::ostringstream events;
        JitDebugStops stops;
        DebugSession session(in, events, stops);
        session.break_on_exception = true;
        session.arm();
        // No VM snapshot was stored, so the event takes its line and description from the error
        // and leaves the instruction pointer, function and lists empty.
        session.on_uncaught(JitThrow("[E101] undefined function: 'f'", 6));
        session.emit_terminated();
        EXPECT_EQ(events.str(),
                  "@@ZEVO_DEBUG@@{\"event\":\"stopped\",\"reason\":\"exception\",\"line\":6,\"ip\":0,\"function\":\"\","
                  "\"description\":\"[E101] undefined function: 'f'\",\"frames\":[],\"globals\":[],\"locals\":[]}\n"
                  "@@ZEVO_DEBUG@@{\"event\":\"terminated\"}\n");
    }
    {
        std::istringstream in;
        std::ostringstream events;
        JitDebugStops stops;
        DebugSession session(in, events, stops);
        session.break_on_exception = true;
        session.arm();
        EXPECT_TRUE(stops.on_exception);
        stops.uncaught = at(2, 5, "g");
        stops.has_uncaught = true;
        session.on_uncaught(JitThrow("x", 9));
        EXPECT_EQ(reasons(events.str()), "exception:2 ");
        EXPECT_NE(events.str().find("\"ip\":5,\"function\":\"g\""), std::string::npos);
    }
    {
        std::istringstream in;
        std::ostringstream events;
        JitDebugStops stops;
        DebugSession session(in, events, stops);
        // With break_on_exception left unset, arming leaves the flag off and an uncaught error
        // writes no event.
        session.arm();
        EXPECT_FALSE(stops.on_exception);
        session.on_uncaught(JitThrow("x", 9));
        EXPECT_EQ(events.str(), "");
    }
}

}  // namespace
