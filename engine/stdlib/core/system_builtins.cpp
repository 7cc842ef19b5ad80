// is_windows, os_name, clock and timestamp: host and time queries.
// The engine runs on Linux, so the host answers are the Linux ones.

#include <chrono>
#include <ctime>

#include "stdlib/core/checkers.h"
#include "stdlib/core/core_builtins.h"
#include "stdlib/core/named_entry.h"

namespace ZevoStd {

namespace {
// The two forms go with two function shapes: the functions given to `named` take a leading name
// argument, the plain entries do not. The template's 0, 0 fits functions that read no arguments.
constexpr BuiltinEntry kEntries[] = {
    named<"is_windows", b_is_windows, 0, 0>("is_windows()",
        "Checks whether the host is Windows."),
    named<"os_name", b_os_name, 0, 0>("os_name()",
        "Returns the host operating system name."),
    {"clock", b_clock, "clock()",
     "Returns a monotonic timestamp in seconds."},
    {"timestamp", b_timestamp, "timestamp()",
     "Returns the current Unix timestamp in seconds."},
};
}  // namespace

Value b_is_windows(const char*, const Value*, int, int) {
    return Value::boolean(false);
}

Value b_os_name(const char*, const Value*, int, int) {
    return Value("linux");
}

Value b_clock(const Value*, int, int) {
    // The steady clock never goes backwards when the wall clock is set, but its starting point is
    // unspecified, so only differences between two readings mean anything.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    // Dividing as a double keeps the fraction: 1500000000 ns gives 1.5.
    return Value::number(static_cast<double>(ns) / 1e9);
}

Value b_timestamp(const Value*, int, int) {
    // Whole seconds only, unlike clock.
    return Value::number(static_cast<double>(std::time(nullptr)));
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> system_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
