// Per-label counters, timers and profiles on the monotonic clock, and the
// console status. The tables share the console mutex with the group stack;
// the clock is read under it so that two threads ending one timer see one
// success.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <unordered_map>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/console/console_state.h"
#include "stdlib/console/console_terminal.h"
#include "stdlib/core/checkers.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

using LabelTable = std::unordered_map<std::string, std::int64_t>;

// Function-local static, built on first use from whichever thread gets there first. That covers
// only the construction: what the table holds may be read or changed only with console_state_mutex
// held, which is why callers may fetch the reference before locking but not look inside.
LabelTable& counts() {
    static LabelTable table;
    return table;
}
LabelTable& timers() {
    static LabelTable table;
    return table;
}
// Kept apart from timers(), so a timer and a profile may run under the same label without ending
// each other.
LabelTable& profiles() {
    static LabelTable table;
    return table;
}

// The steady clock never runs backwards, so a later reading minus an earlier one is never
// negative. Its zero point is unspecified, so one reading means something only when compared with
// another.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 1500000 ns gives 1.5. A double holds whole nanoseconds exactly up to 2^53, about 104 days;
// beyond that the lowest digits are rounded.
double ns_to_ms(std::int64_t ns) { return static_cast<double>(ns) / 1000000.0; }

// Only a missing argument gives "default"; an explicit nil uses its own display text as the label.
// Callers convert the label before taking the mutex, so to_str() never runs under it.
std::string label_of(const Value* args, int argc) { return argc > 0 ? args[0].to_str() : std::string("default"); }

// printf "%f" and " ms"; the engine runs in the C locale, so always a dot.
void append_ms(std::string& out, double ms) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%f", ms);
    // snprintf returns the length it wanted, not the length it stored, so a cut result is clamped
    // to the 63 characters that precede the terminator. A negative return appends no digits, only
    // the unit. For 1.5 the text becomes "1.500000 ms".
    if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
    out += " ms";
}

void start(LabelTable& table, std::string label) {
    std::lock_guard<std::mutex> lock(console_state_mutex());
    // Starting a label that is already running replaces its start time, so the next reading counts
    // from the latest start.
    table[std::move(label)] = now_ns();
}

// Milliseconds since the label's start, removing it when asked; false when
// the label has no start.
bool elapsed(LabelTable& table, const std::string& label, bool remove, double& ms) {
    // Lookup, clock reading and removal happen under one lock. When two threads end the same
    // label, the second finds it gone and gets false, and ms keeps the value its caller gave it.
    std::lock_guard<std::mutex> lock(console_state_mutex());
    auto it = table.find(label);
    if (it == table.end()) return false;
    ms = ns_to_ms(now_ns() - it->second);
    if (remove) table.erase(it);
    return true;
}

Value b_console_count(const char*, const Value* args, int argc, int) {
    std::string label = label_of(args, argc);
    std::int64_t n;
    {
        // The inner scope releases the mutex before console_write_line, which locks it again to
        // read the group depth. std::mutex is not recursive, so holding it across that call would
        // deadlock.
        std::lock_guard<std::mutex> lock(console_state_mutex());
        // operator[] creates a missing label with 0, so the first call for a label yields 1.
        n = ++counts()[label];
    }
    label += ": ";
    label += std::to_string(n);
    console_write_line(std::cout, label);
    return Value::number(static_cast<double>(n));
}

Value b_console_count_reset(const char*, const Value* args, int argc, int) {
    const std::string label = label_of(args, argc);
    std::lock_guard<std::mutex> lock(console_state_mutex());
    // Erasing rather than storing 0 also takes the label out of the "counters" total of
    // console_status. The next count for it starts at 1 again, and an unknown label is no error.
    counts().erase(label);
    return Value::nil();
}

Value b_console_time(const char*, const Value* args, int argc, int) {
    start(timers(), label_of(args, argc));
    return Value::nil();
}

Value b_console_time_end(const char*, const Value* args, int argc, int) {
    const std::string label = label_of(args, argc);
    double ms = 0;
    // The entry is removed by this very lookup, so ending the same timer twice reports the second
    // call as missing and returns nil.
    if (!elapsed(timers(), label, true, ms)) {
        // Written straight to the stream: no group indentation here.
        const std::string text = "Timer '" + label + "' does not exist\n";
        std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
        return Value::nil();
    }
    std::string text = label + ": ";
    append_ms(text, ms);
    console_write_line(std::cout, text);
    return Value::number(ms);
}

Value b_console_time_log(const char*, const Value* args, int argc, int) {
    const std::string label = label_of(args, argc);
    double ms = 0;
    // With remove false the start time stays, so repeated logs all measure from the same start and
    // a later console_time_end still works.
    if (!elapsed(timers(), label, false, ms)) {
        console_write_line(std::cerr, "Timer '" + label + "' does not exist");
        return Value::nil();
    }
    std::string text = label + ": ";
    append_ms(text, ms);
    // The first argument is taken as the label even when only a message was meant. ("db", "half",
    // "done") at 12.5 ms prints "db: 12.500000 ms half done".
    if (argc > 1) {
        text.push_back(' ');
        console_join_append(text, args, argc, 1);
    }
    console_write_line(std::cout, text);
    return Value::number(ms);
}

Value b_console_time_stamp(const char*, const Value* args, int argc, int) {
    // Read before the label is converted and the line built, so that work does not count into the
    // value. With the label "load" and a reading of 12.5 ms the line is "Timestamp load: 12.500000
    // ms".
    const double ms = ns_to_ms(now_ns());
    std::string text = "Timestamp";
    if (argc > 0) {
        text.push_back(' ');
        args[0].append_to(text);
    }
    text += ": ";
    append_ms(text, ms);
    console_write_line(std::cout, text);
    return Value::number(ms);
}

// Prints nothing and takes no lock, since it touches no table. Subtract two results to get a
// duration in milliseconds.
Value b_console_hrtime(const char*, const Value*, int, int) {
    return Value::number(ns_to_ms(now_ns()));
}

Value b_console_profile(const char*, const Value* args, int argc, int) {
    const std::string label = label_of(args, argc);
    // The clock starts before the "started" line is written, so the time spent on that write is
    // part of the measured profile.
    start(profiles(), label);
    console_write_line(std::cout, "Profile '" + label + "' started");
    return Value::nil();
}

Value b_console_profile_end(const char*, const Value* args, int argc, int) {
    const std::string label = label_of(args, argc);
    double ms = 0;
    // Same scheme as console_time_end, on the profile table. The lock is already released when
    // either line below is written, as console_write_line needs it.
    if (!elapsed(profiles(), label, true, ms)) {
        console_write_line(std::cerr, "Profile '" + label + "' does not exist");
        return Value::nil();
    }
    std::string text = "Profile '" + label + "': ";
    append_ms(text, ms);
    console_write_line(std::cout, text);
    return Value::number(ms);
}

Value b_console_status(const char*, const Value*, int, int) {
    GCDict* d = GC::allocate<GCDict>();
    console_put_terminal_size(d);
    // One lock spans all four reads, so the numbers belong to the same moment, and
    // console_group_depth_locked requires it anyway. The terminal is queried before locking, which
    // keeps other console calls from waiting on it.
    std::lock_guard<std::mutex> lock(console_state_mutex());
    d->entries["group_depth"] = Value::number(static_cast<double>(console_group_depth_locked()));
    d->entries["timers"] = Value::number(static_cast<double>(timers().size()));
    d->entries["counters"] = Value::number(static_cast<double>(counts().size()));
    d->entries["profiles"] = Value::number(static_cast<double>(profiles().size()));
    return Value::object(d);
}

// The two numbers in each row are the smallest and largest argument count; -1 goes with the open
// message list of console_time_log. Functions with a minimum of 0 have to test argc before reading
// args[0], as label_of does.
constexpr BuiltinEntry kEntries[] = {
    named<"console_count", b_console_count, 0, 1>("console_count([label])",
        "Increments and prints a named counter."),
    named<"console_count_reset", b_console_count_reset, 0, 1>("console_count_reset([label])",
        "Resets a named counter."),
    named<"console_time", b_console_time, 0, 1>("console_time([label])",
        "Starts a named console timer."),
    named<"console_time_end", b_console_time_end, 0, 1>("console_time_end([label])",
        "Prints elapsed milliseconds and stops the named timer."),
    named<"console_time_log", b_console_time_log, 0, -1>("console_time_log([label], [message...])",
        "Prints elapsed milliseconds without stopping the named timer."),
    named<"console_time_stamp", b_console_time_stamp, 0, 1>("console_time_stamp([label])",
        "Prints and returns a millisecond timestamp."),
    named<"console_hrtime", b_console_hrtime, 0, 0>(),
    named<"console_profile", b_console_profile, 0, 1>("console_profile([label])",
        "Starts a named console profile."),
    named<"console_profile_end", b_console_profile_end, 0, 1>("console_profile_end([label])",
        "Prints the elapsed milliseconds of a named console profile and stops it."),
    named<"console_status", b_console_status, 0, 0>(),
};

}  // namespace

// The span points at a constexpr array with static storage, so it stays valid for the whole run.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_counter_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
