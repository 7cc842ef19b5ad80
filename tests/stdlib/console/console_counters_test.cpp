// Counters, timers and profiles: the lines they print (clock readings by
// pattern), where the "does not exist" lines go, and the status counts.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/console/console_test_util.h"
#include "stdlib/core/builtin_test_util.h"

namespace {

using builtin_test::call;
using builtin_test::CaptureErr;
using builtin_test::CaptureOut;
using builtin_test::num;
using builtin_test::str;
using console_test::full_match;

// Clock readings differ from run to run, so only their form is checked: digits, a point and
// exactly six decimals.
const std::string kMs = "\\d+\\.\\d{6} ms";

class ConsoleCounters : public builtin_test::HeapTest {};

TEST_F(ConsoleCounters, CountsPerLabelByDisplayText) {
    CaptureOut out;
    EXPECT_EQ(call("console_count", {}).as_num(), 1);
    EXPECT_EQ(call("console_count", {}).as_num(), 2);
    call("console_count_reset", {});
    EXPECT_EQ(call("console_count", {}).as_num(), 1);
    // Labels are compared by display text, so the number 1 and the string "1" share a counter and
    // the second call returns 2. A call without a label uses "default".
    EXPECT_EQ(call("console_count", {num(1)}).as_num(), 1);
    EXPECT_EQ(call("console_count", {str("1")}).as_num(), 2);
    // Resetting a label that was not counted prints nothing, as the expected output shows.
    call("console_count_reset", {str("never counted")});
    EXPECT_EQ(out.text(), "default: 1\ndefault: 2\ndefault: 1\n1: 1\n1: 2\n");
    // StatusCountsOpenEntries expects an exact number of counters, so one left open here would
    // upset it if it carried over.
    call("console_count_reset", {});
    call("console_count_reset", {num(1)});
}

TEST_F(ConsoleCounters, TimerLinesCarryElapsedMilliseconds) {
    CaptureOut out;
    call("console_time", {str("t")});
    // Logging returns the elapsed time and leaves the timer running. Values after the label are
    // added to the line as display text, separated by spaces.
    const Value logged = call("console_time_log", {str("t"), str("a"), num(1)});
    const Value ended = call("console_time_end", {str("t")});
    ASSERT_TRUE(logged.is_num());
    ASSERT_TRUE(ended.is_num());
    EXPECT_GE(logged.as_num(), 0);
    // Both readings count from the same start, so the later one cannot be smaller.
    EXPECT_GE(ended.as_num(), logged.as_num());
    const std::string text = out.text();
    // The output is cut at the first newline, which lets each line be matched on its own: the
    // first without its newline, the second with it.
    const std::size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_TRUE(full_match("t: " + kMs + " a 1", text.substr(0, nl))) << text;
    EXPECT_TRUE(full_match("t: " + kMs + "\n", text.substr(nl + 1))) << text;
}

TEST_F(ConsoleCounters, StampsAndProfiles) {
    CaptureOut out;
    const Value a = call("console_time_stamp", {});
    const Value b = call("console_time_stamp", {str("x")});
    const Value h = call("console_hrtime", {});
    // The stamps and console_hrtime must read the same clock, or these comparisons would mean
    // nothing. Equal readings are allowed, since two calls may fall on the same tick.
    EXPECT_LE(a.as_num(), b.as_num());
    EXPECT_LE(b.as_num(), h.as_num());
    call("console_profile", {str("p")});
    // A timer gets the label of the running profile on purpose: were the two kept in one table,
    // ending the profile would remove the timer too.
    call("console_time", {str("p")});
    EXPECT_TRUE(call("console_profile_end", {str("p")}).is_num());
    // The timer of the same label is independent and still runs.
    EXPECT_TRUE(call("console_time_end", {str("p")}).is_num());
    EXPECT_TRUE(full_match("Timestamp: " + kMs + "\nTimestamp x: " + kMs + "\nProfile 'p' started\nProfile 'p': " +
                               kMs + "\np: " + kMs + "\n",
                           out.text()))
        << out.text();
}

TEST_F(ConsoleCounters, MissingLabelsReportOnStandardError) {
    // The open group indents lines by two spaces, which is what tells the message forms below
    // apart. It is opened before the capture starts, so nothing it prints can end up in the
    // expected text.
    call("console_group", {});
    CaptureOut out;
    CaptureErr err;
    EXPECT_TRUE(call("console_time_end", {str("x")}).is_nil());
    EXPECT_TRUE(call("console_time_log", {str("x"), str("more")}).is_nil());
    EXPECT_TRUE(call("console_profile_end", {}).is_nil());
    call("console_time", {str("y")});
    call("console_time_end", {str("y")});
    // Ended once: a second end finds nothing.
    EXPECT_TRUE(call("console_time_end", {str("y")}).is_nil());
    call("console_group_end", {});
    // Only the timer's end writes without the group's indentation.
    EXPECT_EQ(err.text(),
              "Timer 'x' does not exist\n  Timer 'x' does not exist\n  Profile 'default' does not exist\n"
              "Timer 'y' does not exist\n");
    // The successful end of "y" goes to standard output and is indented, unlike the message about
    // a missing timer from the same builtin.
    EXPECT_TRUE(full_match("  y: " + kMs + "\n", out.text())) << out.text();
}

TEST_F(ConsoleCounters, StatusCountsOpenEntries) {
    CaptureOut out;
    // Asks for the status afresh on each use, so every check sees the counts of that moment.
    auto field = [](const char* key) { return call("console_status", {}).dict_get(key).as_num(); };
    // Group depth is checked against this starting value, so groups already open do not matter.
    // The other counts are compared as absolute numbers and need every earlier timer, counter and
    // profile to be closed.
    const double groups = field("group_depth");
    call("console_group", {str("g")});
    call("console_time", {str("s1")});
    call("console_time", {str("s2")});
    call("console_count", {str("s3")});
    call("console_profile", {str("s4")});
    EXPECT_EQ(field("group_depth"), groups + 1);
    EXPECT_EQ(field("timers"), 2);
    EXPECT_EQ(field("counters"), 1);
    EXPECT_EQ(field("profiles"), 1);
    call("console_group_end", {});
    // Each entry is closed by its own call: ending a timer or profile, or resetting a counter,
    // takes it out of the count.
    call("console_time_end", {str("s1")});
    call("console_time_end", {str("s2")});
    call("console_count_reset", {str("s3")});
    call("console_profile_end", {str("s4")});
    EXPECT_EQ(field("group_depth"), groups);
    EXPECT_EQ(field("timers"), 0);
    EXPECT_EQ(field("counters"), 0);
    EXPECT_EQ(field("profiles"), 0);
}

TEST_F(ConsoleCounters, ArgumentCounts) {
    struct Case {
        const char* name;
        const char* message;
    };
    // Two arguments are too many for every builtin listed. console_time_log is absent because it
    // accepts further values after its label.
    const Case cases[] = {
        {"console_count", "console_count(): expected 0..1 arg(s), got 2"},
        {"console_time", "console_time(): expected 0..1 arg(s), got 2"},
        {"console_time_end", "console_time_end(): expected 0..1 arg(s), got 2"},
        {"console_time_stamp", "console_time_stamp(): expected 0..1 arg(s), got 2"},
        {"console_hrtime", "console_hrtime(): expected 0 arg(s), got 2"},
        {"console_profile_end", "console_profile_end(): expected 0..1 arg(s), got 2"},
        {"console_status", "console_status(): expected 0 arg(s), got 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(builtin_test::error_of(c.name, {num(1), num(2)}), c.message);
}

}  // namespace
