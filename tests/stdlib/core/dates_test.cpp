/*
 * Checks the datetime builtins by calling them by name and comparing numbers, text and error
 * messages with fixed answers. Most results depend on the process time zone, so those tests first
 * set TZ through a scope guard that must be alive before the builtins run, including while a table
 * of cases is being built. The tests go from text to seconds, from seconds to text, and from
 * seconds to a dictionary of calendar fields. The last one ties the current time to the parser and
 * checks plain addition and subtraction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "builtin_test_util.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace {

using namespace builtin_test;

// Runs a test body under one TZ setting and puts the old one back.
class ZoneGuard {
public:
    // The old value is copied before setenv, because the pointer from getenv may stop being valid
    // once the environment changes. The tzset call makes the C library take up the new TZ, and it
    // has to follow setenv.
    explicit ZoneGuard(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        // A variable that was unset has to be removed again, since an empty TZ is not the same as
        // none. The optional keeps these two states apart.
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// A separate fixture type puts these tests in a suite of their own on top of HeapTest.
class DateBuiltins : public HeapTest {};

// A zone with daylight saving time that needs no zone files: US Eastern.
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";

// Without a format the builtin gets one argument, not a nil second one, so its default format is
// exercised. A failed parse leaves here as a JitThrow.
double parse(const char* text, const char* format = nullptr) {
    Value r = format ? call("datetime_parse", {str(text), str(format)}) : call("datetime_parse", {str(text)});
    return r.as_num();
}

// Reads numeric fields. A missing key makes at() throw, which fails the test; the boolean "utc"
// entry is compared by its bits instead.
double part(Value dict, const char* key) { return dict.as_dict()->entries.at(key).as_num(); }

TEST_F(DateBuiltins, ParseUnderUtcAcceptsTheDefaultFormsAndIgnoresLeftovers) {
    ZoneGuard zone("UTC");
    const double leap_noon = 1709208000;  // 2024-02-29 12:00:00 UTC
    struct Case {
        const char* text;
        const char* format;
        double expected;
    };
    // Fields that the format leaves out start from zero, and the calendar conversion then
    // normalises them: "2024-03" has day 0, and March 0 is February 29, hence 1709164800. Day 060
    // of 2024 is the same date, 31 + 29. Hour 12 AM counts as hour 0, so that case lands exactly
    // on 86400.
    const Case cases[] = {
        {"2024-02-29T12:00:00", nullptr, leap_noon},
        {" \t2024-02-29T12:00:00", nullptr, leap_noon},
        {"2024-02-29T12:00:00Z", nullptr, leap_noon},
        {"2024-02-29t12:00:00", nullptr, leap_noon},
        {"2024-02-29", "%Y-%m-%d", 1709164800},
        {"1970-01-01", "%Y-%m-%d", 0},
        {"3000-12-31 23:59:59", "%Y-%m-%d %H:%M:%S", 32535215999},
        {"29 Feb 2024 12:00", "%d %b %Y %R", leap_noon},
        {"thursday, FEBRUARY 29 24 12:00:00 PM", "%A, %B %d %y %I:%M:%S %p", leap_noon},
        {"02/29/24 12:00:00", "%D %T", leap_noon},
        {"2024-02-29   12:00:00", "%Y-%m-%d%n%H:%M:%S", leap_noon},
        {"2024x02-29T12:00:00", "%Yx%m-%dT%H:%M:%S", leap_noon},
        {"100% 2024-02-29", "100%% %Y-%m-%d", 1709164800},
        {"2024-060", "%Y-%j", 1709164800},
        {"12 AM 1970-01-02", "%I %p %Y-%m-%d", 86400},
        {"2024-03", "%Y-%m", 1709164800},
    };
    for (const auto& c : cases) {
        // Catching per case names the text that threw and lets the remaining cases run.
        try {
            EXPECT_EQ(parse(c.text, c.format), c.expected) << c.text;
        } catch (const JitThrow& e) {
            ADD_FAILURE() << c.text << ": " << e.message;
        }
    }
}

TEST_F(DateBuiltins, ParseFailures) {
    ZoneGuard zone("UTC");
    struct Case {
        std::string message;
        const char* expected;
    };
    // A mismatch means that the text did not fit the format. The range error comes after a
    // successful read: "12:30" sets no year, which leaves 1900, before the epoch. 3001-01-01 is
    // one second past the last time accepted above.
    const char* kMismatch = "datetime_parse(): input does not match format";
    const char* kRange = "datetime_parse(): parsed time is out of range";
    // The calls run while this array is initialised, so the zone must already be set at this
    // point.
    const Case cases[] = {
        {error_of("datetime_parse", {str("2024-02-29")}), kMismatch},
        {error_of("datetime_parse", {str("")}), kMismatch},
        {error_of("datetime_parse", {str("2024-13-01"), str("%Y-%m-%d")}), kMismatch},
        {error_of("datetime_parse", {str("2024/01/01"), str("%Y-%m-%d")}), kMismatch},
        {error_of("datetime_parse", {str("Foo 1"), str("%b %d")}), kMismatch},
        {error_of("datetime_parse", {str("2024"), str("%Y %Q")}), kMismatch},
        {error_of("datetime_parse", {str("12:30"), str("%H:%M")}), kRange},
        {error_of("datetime_parse", {str("1969-12-31"), str("%Y-%m-%d")}), kRange},
        {error_of("datetime_parse", {str("3001-01-01"), str("%Y-%m-%d")}), kRange},
        {error_of("datetime_parse", {}), "datetime_parse(): expected 1..2 arg(s), got 0"},
        {error_of("datetime_parse", {num(1)}), "datetime_parse(): arg 1 must be a string, got 1"},
        {error_of("datetime_parse", {str("x"), num(2)}), "datetime_parse(): arg 2 must be a string, got 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST_F(DateBuiltins, FormatLocalAndUtc) {
    ZoneGuard zone(kEastern);
    struct Case {
        const char* name;
        double t;
        std::string format;
        std::string expected;
    };
    // Fractions are cut, not rounded, so 86399.9 is still 23:59:59. Output stops at 255
    // characters, and a longer result becomes empty. Times that can't be converted print year
    // 1900, which is a year field of zero: -1 does so, and so does 32535216000, one second after
    // the last valid time.
    const Case cases[] = {
        {"datetime_utc_format", 0, "%Y-%m-%d %H:%M:%S", "1970-01-01 00:00:00"},
        {"datetime_utc_format", 86399.9, "%H:%M:%S", "23:59:59"},
        {"datetime_utc_format", 0, "", ""},
        {"datetime_utc_format", 0, std::string(256, 'x'), ""},
        {"datetime_utc_format", 0, std::string(255, 'x'), std::string(255, 'x')},
        {"datetime_utc_format", 1709208000, "%a %A %b %B %j %y %I %p", "Thu Thursday Feb February 060 24 12 PM"},
        {"datetime_format", 1709208000, "%Y-%m-%d %H:%M %Z", "2024-02-29 07:00 EST"},
        {"datetime_format", 1720008000, "%Y-%m-%d %H:%M %Z", "2024-07-03 08:00 EDT"},
        {"datetime_format", -1, "%Y", "1900"},
        {"datetime_utc_format", 32535216000, "%Y", "1900"},
        {"datetime_utc_format", 32535215999, "%Y", "3000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.name, {num(c.t), Value::string(c.format)}).as_str(), c.expected) << c.name << " " << c.t;
    // A numeric string is refused here, not coerced.
    EXPECT_EQ(error_of("datetime_format", {str("0"), str("%Y")}), "datetime_format(): arg 1 must be a number, got 0");
    EXPECT_EQ(error_of("datetime_utc_format", {num(0)}), "datetime_utc_format(): expected 2 arg(s), got 1");
}

TEST_F(DateBuiltins, DaylightSavingInParseAndParts) {
    ZoneGuard zone(kEastern);
    // Winter is UTC-5, summer UTC-4.
    EXPECT_EQ(parse("2024-01-15T12:00:00"), 1705338000);
    // The same wall time is 17:00 UTC in January but 16:00 UTC in July, so the parser has to work
    // out daylight saving from the date.
    EXPECT_EQ(parse("2024-07-15T12:00:00"), 1721059200);
    Value summer = call("datetime_parts", {num(1721059200)});
    EXPECT_EQ(part(summer, "hour"), 12);
    EXPECT_EQ(part(summer, "is_dst"), 1);
    EXPECT_EQ(summer.as_dict()->entries.at("utc").bits, Value::boolean(false).bits);
    // A true second argument selects UTC: the same instant reads 16 instead of 12, with the
    // daylight flag off.
    Value summer_utc = call("datetime_parts", {num(1721059200), Value::boolean(true)});
    EXPECT_EQ(part(summer_utc, "hour"), 16);
    EXPECT_EQ(part(summer_utc, "is_dst"), 0);
    EXPECT_EQ(part(call("datetime_parts", {num(1705338000)}), "is_dst"), 0);
    // Local midnight of 1970-01-01 is after the epoch here.
    EXPECT_EQ(parse("1970-01-01", "%Y-%m-%d"), 18000);
}

TEST_F(DateBuiltins, PartsOfTheEpochAndOfUnconvertibleTimes) {
    ZoneGuard zone("UTC");
    Value epoch = call("datetime_parts", {num(0), Value::boolean(true)});
    // Weekdays count from Sunday as 0, so the Thursday of the epoch is 4. Month and yearday start
    // at 1. These nine keys and "utc" make up the ten entries.
    const std::pair<const char*, double> expected[] = {
        {"year", 1970}, {"month", 1},   {"day", 1},     {"hour", 0},   {"minute", 0},
        {"second", 0},  {"weekday", 4}, {"yearday", 1}, {"is_dst", 0},
    };
    EXPECT_EQ(epoch.as_dict()->entries.size(), 10u);
    for (const auto& [key, v] : expected) EXPECT_EQ(part(epoch, key), v) << key;
    EXPECT_EQ(epoch.as_dict()->entries.at("utc").bits, Value::boolean(true).bits);

    // A number is accepted as the second argument too. The fraction .7 is dropped, so the time
    // stays in the last second of the leap year, day 366.
    Value leap = call("datetime_parts", {num(1735689599.7), num(1)});  // 2024-12-31 23:59:59
    EXPECT_EQ(part(leap, "yearday"), 366);
    EXPECT_EQ(part(leap, "second"), 59);

    // Unconvertible times yield zeroed calendar fields. Year and month still get their offsets of
    // 1900 and 1, while day has none and stays 0.
    Value bad = call("datetime_parts", {num(std::nan(""))});
    EXPECT_EQ(part(bad, "year"), 1900);
    EXPECT_EQ(part(bad, "month"), 1);
    EXPECT_EQ(part(bad, "day"), 0);
    EXPECT_EQ(part(call("datetime_parts", {num(-5)}), "year"), 1900);
    EXPECT_EQ(error_of("datetime_parts", {}), "datetime_parts(): expected 1..2 arg(s), got 0");
}

TEST_F(DateBuiltins, NowRoundTripsAndArithmeticIsPlain) {
    // The clock is read on both sides of the call, so the parsed time must lie between the
    // readings however long the call takes. No zone is set, because formatting and parsing in the
    // same zone cancel out.
    std::time_t before = std::time(nullptr);
    Value now = call("datetime_now", {num(1), num(2)});
    std::time_t after = std::time(nullptr);
    // The text has the shape 2024-02-29T12:00:00, 19 characters. The test stops here on any other
    // length, before the parse could throw.
    ASSERT_EQ(now.as_str().size(), 19u);
    double parsed = parse(now.as_str().c_str());
    EXPECT_GE(parsed, static_cast<double>(before));
    EXPECT_LE(parsed, static_cast<double>(after));

    EXPECT_EQ(call("datetime_add", {num(100), num(-40)}).as_num(), 60);
    EXPECT_EQ(call("datetime_diff", {num(100), num(40)}).as_num(), 60);
    EXPECT_EQ(call("datetime_diff", {num(40), num(100)}).as_num(), -60);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity minus infinity is NaN, which is unequal to itself, so the test compares bits.
    EXPECT_EQ(call("datetime_add", {num(inf), num(-inf)}).bits, Value::kCanonicalNaN);
    EXPECT_EQ(error_of("datetime_add", {num(1), str("2")}), "datetime_add(): arg 2 must be a number, got 2");
    EXPECT_EQ(error_of("datetime_diff", {num(1)}), "datetime_diff(): expected 2 arg(s), got 1");
}

}  // namespace
