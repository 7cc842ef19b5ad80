// datetime_now, datetime_parse, datetime_format, datetime_utc_format,
// datetime_parts, datetime_add and datetime_diff. Times are seconds since
// the Unix epoch; calendar work goes through localtime_r, gmtime_r and
// mktime, and the parser below is our own, for the C locale's names.

#include <ctime>

#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/core/text_math_builtins.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// datetime_now writes this format and datetime_parse assumes it when given none, so the first
// one's output can be parsed back directly.
constexpr const char* kDefaultFormat = "%Y-%m-%dT%H:%M:%S";
// 3000-12-31 23:59:59 UTC: the last second the calendar conversions accept.
// Linux would go further; the range is kept the same on every platform.
constexpr std::int64_t kLastTime = 32535215999;

// The position is the tm_mon value. Entries must be lower case, because matches_word folds only
// the text, and their first three letters serve as the abbreviation.
constexpr const char* kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};
// Sunday comes first to match tm_wday, where 0 is Sunday.
constexpr const char* kWeekdays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

constexpr bool is_c_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Calendar fields of a time, all 0 when it lies outside 1970..3000 or is NaN.
std::tm fields_of(double seconds, bool utc) {
    std::tm tm{};
    // Only NaN differs from itself. It is caught before the conversion because it has no integer
    // value.
    if (seconds != seconds) return tm;
    std::int64_t t = trunc_to_i64(seconds);
    if (t < 0 || t > kLastTime) return tm;
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm out{};
    // localtime_r need not reread the time zone setting, so tzset comes first. UTC needs no zone.
    bool ok = utc ? gmtime_r(&tt, &out) != nullptr : (tzset(), localtime_r(&tt, &out) != nullptr);
    return ok ? out : tm;
}

std::string format_fields(const std::tm& tm, const std::string& format) {
    char buf[256];
    // strftime returns 0 and leaves buf unspecified when the text and its terminator do not fit in
    // 256 bytes. Building the string from n then gives an empty result without reading buf.
    std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &tm);
    return std::string(buf, n);
}

// Reads the text against a strptime-style format. Field values only; the
// caller converts the record.
class DateParser {
public:
    // Both views are kept without a copy, so the strings behind them must outlive the parser.
    // Position and flags are never reset, so each object serves one parse.
    DateParser(std::string_view text, std::string_view format) : text_(text), format_(format) {}

    // Most fields go straight into tm while the format is walked. The twelve-hour clock and the
    // day of the year are settled afterwards, because they depend on what else the format held.
    // Success means the whole format matched; text left after it is not examined.
    bool parse(std::tm& tm) {
        while (pos_ < text_.size() && is_c_space(text_[pos_])) ++pos_;
        if (!run(format_, tm, 0)) return false;
        if (have_twelve_hour_) tm.tm_hour = twelve_hour_ % 12 + (pm_ ? 12 : 0);
        // A day of the year stands for month and day when those are not given.
        if (have_yday_ && !have_month_ && !have_mday_) {
            // mktime ignores tm_yday but normalises an oversized day. Day 060 is stored as tm_yday
            // 59 and becomes January 60, which is March 1, or February 29 in a leap year.
            tm.tm_mon = 0;
            tm.tm_mday = tm.tm_yday + 1;
        }
        return true;
    }

private:
    // Walks the format once, moving pos_ through the text. conversion calls it again for %T, %R
    // and %D, which continue from the same pos_.
    bool run(std::string_view format, std::tm& tm, int depth) {
        for (std::size_t i = 0; i < format.size(); ++i) {
            char c = format[i];
            // White space in the format matches any amount in the text, including none, so "%H %M"
            // also reads "1205".
            if (is_c_space(c)) {
                skip_spaces();
                continue;
            }
            if (c != '%') {
                if (pos_ >= text_.size() || ascii_lower(text_[pos_]) != ascii_lower(c)) return false;
                ++pos_;
                continue;
            }
            // A percent sign that ends the format has no conversion and fails the parse.
            if (++i >= format.size()) return false;
            if (!conversion(format[i], tm, depth)) return false;
        }
        return true;
    }

    bool conversion(char spec, std::tm& tm, int depth) {
        int v = 0;
        switch (spec) {
            case 'Y':
                // The four-digit limit lets "%Y%m%d" split "20240315" into 2024, 03 and 15.
                if (!number(1, 4, 0, 9999, v)) return false;
                tm.tm_year = v - 1900;
                return true;
            case 'y':
                if (!number(1, 2, 0, 99, v)) return false;
                // tm_year counts from 1900, so 68 becomes 168, which is 2068, while 69 stays 69,
                // which is 1969.
                tm.tm_year = v < 69 ? v + 100 : v;
                return true;
            case 'm':
                if (!number(1, 2, 1, 12, v)) return false;
                tm.tm_mon = v - 1;
                have_month_ = true;
                return true;
            case 'd':
            case 'e':
                if (!number(1, 2, 1, 31, v)) return false;
                tm.tm_mday = v;
                have_mday_ = true;
                return true;
            case 'H':
                return number(1, 2, 0, 23, tm.tm_hour);
            case 'I':
                // Kept apart from tm_hour because %p may come before or after it.
                if (!number(1, 2, 1, 12, twelve_hour_)) return false;
                have_twelve_hour_ = true;
                return true;
            case 'M':
                return number(1, 2, 0, 59, tm.tm_min);
            case 'S':
                // 60 admits a leap second, which mktime may carry into the next minute.
                return number(1, 2, 0, 60, tm.tm_sec);
            case 'j':
                if (!number(1, 3, 1, 366, v)) return false;
                tm.tm_yday = v - 1;
                have_yday_ = true;
                return true;
            case 'b':
            case 'B':
            case 'h':
                if (!name(kMonths, 12, v)) return false;
                tm.tm_mon = v;
                have_month_ = true;
                return true;
            case 'a':
            case 'A':
                if (!name(kWeekdays, 7, v)) return false;
                // The word must be a weekday name, but mktime ignores tm_wday, so it has no effect
                // on the timestamp.
                tm.tm_wday = v;
                return true;
            case 'p':
                return meridiem();
            case 'T':
                // The shorthands expand only to plain conversions, so a depth of 1 is enough and
                // the recursion is bounded.
                return depth == 0 && run("%H:%M:%S", tm, 1);
            case 'R':
                return depth == 0 && run("%H:%M", tm, 1);
            case 'D':
                return depth == 0 && run("%m/%d/%y", tm, 1);
            case 'n':
            case 't':
                skip_spaces();
                return true;
            case '%':
                if (pos_ >= text_.size() || text_[pos_] != '%') return false;
                ++pos_;
                return true;
            default:
                return false;
        }
    }

    void skip_spaces() {
        while (pos_ < text_.size() && is_c_space(text_[pos_])) ++pos_;
    }

    // Takes no leading spaces or sign. On failure out is untouched but pos_ may have moved, which
    // is harmless because a failed conversion ends the whole parse.
    bool number(int min_digits, int max_digits, int lo, int hi, int& out) {
        int digits = 0;
        int v = 0;
        while (digits < max_digits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            v = v * 10 + (text_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        if (digits < min_digits || v < lo || v > hi) return false;
        out = v;
        return true;
    }

    // A full name or its three-letter abbreviation, without regard to case.
    bool name(const char* const* names, int count, int& out) {
        // Full names are tried first across the table. Otherwise "March" would match as "mar" and
        // leave "ch" to be compared with the rest of the format.
        for (int k = 0; k < count; ++k) {
            std::string_view full = names[k];
            if (matches_word(full)) {
                pos_ += full.size();
                out = k;
                return true;
            }
        }
        for (int k = 0; k < count; ++k) {
            if (matches_word(std::string_view(names[k], 3))) {
                pos_ += 3;
                out = k;
                return true;
            }
        }
        return false;
    }

    bool matches_word(std::string_view word) const {
        // The subtraction cannot wrap, because pos_ advances only over bytes already checked to be
        // in the text.
        if (text_.size() - pos_ < word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (ascii_lower(text_[pos_ + k]) != word[k]) return false;
        return true;
    }

    bool meridiem() {
        if (matches_word("am")) {
            pm_ = false;
        } else if (matches_word("pm")) {
            pm_ = true;
        } else {
            return false;
        }
        pos_ += 2;
        return true;
    }

    std::string_view text_;
    std::string_view format_;
    // The next unread byte of text_.
    std::size_t pos_ = 0;
    int twelve_hour_ = 0;
    bool have_twelve_hour_ = false;
    bool pm_ = false;
    // These flags tell a given field from an unset one, which the record cannot: tm_mon is 0 for
    // January and also when no month was read.
    bool have_month_ = false;
    bool have_mday_ = false;
    bool have_yday_ = false;
};

// The table entries for its two callers give no argument range, so the count is checked here
// before args is read.
Value format_builtin(const char* name, bool utc, const Value* args, int argc, int line) {
    need_args(name, argc, 2, 2, line);
    double t = need_num(name, args[0], 0, line);
    const std::string& format = need_str_ref(name, args[1], 1, line);
    return Value::string(format_fields(fields_of(t, utc), format));
}

// Works on plain doubles with no calendar or range check. For a difference the end time comes
// first, so a later end gives a positive result.
Value number_pair(const char* name, const Value* args, int argc, int line, bool add) {
    need_args(name, argc, 2, 2, line);
    double a = need_num(name, args[0], 0, line);
    double b = need_num(name, args[1], 1, line);
    return Value::number(add ? a + b : a - b);
}

constexpr BuiltinEntry kEntries[] = {
    {"datetime_now", b_datetime_now, "datetime_now()",
     "Returns the current local time as ISO-style text."},
    named<"datetime_parse", b_datetime_parse, 1, 2>("datetime_parse(text, [format])",
        "Parses local datetime text into a Unix timestamp."),
    named<"datetime_format", b_datetime_format>("datetime_format(timestamp, format)",
        "Formats a Unix timestamp as local time."),
    named<"datetime_utc_format", b_datetime_utc_format>("datetime_utc_format(timestamp, format)",
        "Formats a Unix timestamp as UTC time."),
    named<"datetime_parts", b_datetime_parts, 1, 2>("datetime_parts(timestamp, [utc])",
        "Returns the calendar fields of a Unix timestamp."),
    named<"datetime_add", b_datetime_add>("datetime_add(timestamp, seconds)",
        "Adds seconds to a Unix timestamp."),
    named<"datetime_diff", b_datetime_diff>("datetime_diff(end_timestamp, start_timestamp)",
        "Returns the difference between two timestamps in seconds."),
};

}  // namespace

Value b_datetime_now(const Value*, int, int) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    tzset();
    localtime_r(&now, &tm);
    // The default format needs 19 bytes for a four-digit year, plus the terminator.
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof buf, kDefaultFormat, &tm);
    return Value::string(std::string(buf, n));
}

Value b_datetime_parse(const char* self, const Value* args, int argc, int line) {
    const std::string& text = need_str_ref(self, args[0], 0, line);
    std::string_view format = kDefaultFormat;
    // The view points into the argument's own string. need_str would return a temporary copy and
    // leave the view dangling.
    if (argc == 2) format = need_str_ref(self, args[1], 1, line);
    // Fields the format does not set stay 0. Without a year that means 1900, so "%H:%M" alone ends
    // in the range error below.
    std::tm tm{};
    tm.tm_isdst = -1;
    if (!DateParser(text, format).parse(tm)) {
        throw JitThrow(std::string(self) + "(): input does not match format", line);
    }
    // A negative value makes mktime work out whether summer time applies. With 0 a summer time
    // would be read as standard time.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // -1 is mktime's failure value and also the second before the epoch; both are refused. The
    // limits apply after conversion from local time, so midnight on 1970-01-01 is refused in zones
    // ahead of UTC.
    if (t == static_cast<std::time_t>(-1) || t < 0 || static_cast<std::int64_t>(t) > kLastTime)
        throw JitThrow(std::string(self) + "(): parsed time is out of range", line);
    return Value::number(static_cast<double>(t));
}

Value b_datetime_format(const char* self, const Value* args, int argc, int line) {
    return format_builtin(self, false, args, argc, line);
}

Value b_datetime_utc_format(const char* self, const Value* args, int argc, int line) {
    return format_builtin(self, true, args, argc, line);
}

Value b_datetime_parts(const char* self, const Value* args, int argc, int line) {
    double t = need_num(self, args[0], 0, line);
    bool utc = argc >= 2 && args[1].truthy();
    // A timestamp out of range gives the zeroed record, which the offsets below turn into year
    // 1900, month 1, day 0 and yearday 1.
    std::tm tm = fields_of(t, utc);
    GCDict* d = GC::allocate<GCDict>();
    auto set = [d](const char* key, double v) { d->entries[key] = Value::number(v); };
    set("year", tm.tm_year + 1900.0);
    set("month", tm.tm_mon + 1.0);
    set("day", tm.tm_mday);
    set("hour", tm.tm_hour);
    set("minute", tm.tm_min);
    set("second", tm.tm_sec);
    set("weekday", tm.tm_wday);
    set("yearday", tm.tm_yday + 1.0);
    set("is_dst", !utc && tm.tm_isdst > 0 ? 1.0 : 0.0);
    // A boolean, unlike is_dst, which is stored as the number 1 or 0.
    d->entries["utc"] = Value::boolean(utc);
    return Value::object(d);
}

Value b_datetime_add(const char* self, const Value* args, int argc, int line) {
    return number_pair(self, args, argc, line, true);
}

Value b_datetime_diff(const char* self, const Value* args, int argc, int line) {
    return number_pair(self, args, argc, line, false);
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> date_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
