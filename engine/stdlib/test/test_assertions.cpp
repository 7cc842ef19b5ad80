// Assertions: each returns true when its condition holds and otherwise
// throws "<name>(): " + the caller's message (any value, shown by its display
// text) or the default text. The thrown value is nil and the VM adds the
// stack trace as the exception travels.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/core/checkers.h"
#include "stdlib/core/core_builtins.h"
#include "stdlib/core/number_casts.h"
#include "base/regex_wrapper.h"
#include "stdlib/test/test_builtins.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// Failure texts are built only once the condition has failed, so a passing
// assertion allocates nothing.
[[noreturn, gnu::cold]] void fail(const char* name, std::string text, int line) {
    std::string msg(name);
    msg += "(): ";
    msg += text;
    throw JitThrow(std::move(msg), line);
}

// The caller's message when the argument at `index` was passed, else `fallback()`.
template <class Fallback>
[[noreturn, gnu::cold]] void fail_with(const char* name, const Value* args, int argc, int index, int line,
                                       Fallback fallback) {
    fail(name, argc > index ? args[index].to_str() : fallback(), line);
}

std::string expected_pair(Value a, std::string_view op, Value b) {
    std::string text = "expected ";
    zevo_append_message_value(text, a);
    text += op;
    zevo_append_message_value(text, b);
    return text;
}

// Membership of assert_contains / assert_not_contains: 1 contained, 0 not,
// -1 when the container is not a string, array or dictionary.
int contains(Value container, Value item) {
    if (container.is_str()) {
        const std::string& hay = container.as_string()->str;
        if (item.is_str()) return hay.find(item.as_string()->str) != std::string::npos;
        return hay.find(item.to_str()) != std::string::npos;
    }
    if (container.is_arr()) {
        for (const Value& e : container.as_array()->elements)
            if (e.eq(item)) return 1;
        return 0;
    }
    if (container.is_dict()) {
        if (!item.is_str()) return 0;
        const auto& entries = container.as_dict()->entries;
        return entries.find(item.as_string()->str) != entries.end();
    }
    return -1;
}

// The rule of the `length` builtin, with its own message.
double length_of(Value v, int line) {
    if (v.is_arr()) return static_cast<double>(v.as_array()->elements.size());
    if (v.is_str()) return static_cast<double>(v.as_string()->str.size());
    if (v.is_dict()) return static_cast<double>(v.as_dict()->entries.size());
    throw JitThrow("length(): requires array/string/dict", line);
}

// Compiled anew at every call (no cache), searched anywhere in the text.
bool regex_search(const char* name, const std::string& text, const std::string& pattern, int line) {
    try {
        std::shared_ptr<const Regex> re = Regex::compile(pattern);
        RegexMatches m(*re, text);
        return m.next();
    } catch (const RegexError& e) {
        fail(name, e.what(), line);
    }
}

}  // namespace

Value b_assert(const char* self, const Value* args, int argc, int line) {
    if (args[0].truthy()) return Value::boolean(true);
    fail_with(self, args, argc, 1, line, [] { return std::string("assertion failed"); });
}

Value b_assert_eq(const char* self, const Value* args, int argc, int line) {
    if (args[0].eq(args[1])) return Value::boolean(true);
    fail_with(self, args, argc, 2, line, [&] { return expected_pair(args[0], " == ", args[1]); });
}

// Also registered as assert_neq; its messages always say assert_ne.
Value b_assert_ne(const char* self, const Value* args, int argc, int line) {
    if (!args[0].eq(args[1])) return Value::boolean(true);
    fail_with(self, args, argc, 2, line, [&] { return expected_pair(args[0], " != ", args[1]); });
}

Value b_assert_contains(const char* self, const Value* args, int argc, int line) {
    if (contains(args[0], args[1]) == 1) return Value::boolean(true);
    fail_with(self, args, argc, 2, line,
              [&] { return expected_pair(args[0], " to contain ", args[1]); });
}

Value b_assert_not_contains(const char* self, const Value* args, int argc, int line) {
    if (contains(args[0], args[1]) != 1) return Value::boolean(true);
    fail_with(self, args, argc, 2, line,
              [&] { return expected_pair(args[0], " to not contain ", args[1]); });
}

Value b_assert_match(const char* self, const Value* args, int argc, int line) {
    const std::string& text = need_str_ref(self, args[0], 0, line);
    const std::string& pattern = need_str_ref(self, args[1], 1, line);
    if (regex_search(self, text, pattern, line)) return Value::boolean(true);
    fail_with(self, args, argc, 2, line,
              [&] { return "expected " + zevo_message_value(args[0]) + " to match " + zevo_message_value(args[1]); });
}

Value b_assert_type(const char* self, const Value* args, int argc, int line) {
    const std::string& wanted = need_str_ref(self, args[1], 1, line);
    const std::string actual = value_type_word(args[0]);
    if (actual == wanted) return Value::boolean(true);
    fail_with(self, args, argc, 2, line,
              [&] { return "expected type " + wanted + ", got " + actual; });
}

Value b_assert_len(const char* self, const Value* args, int argc, int line) {
    const double expected_raw = need_num(self, args[1], 1, line);
    const std::int64_t actual = trunc_to_i64(length_of(args[0], line));
    const std::int64_t expected = trunc_to_i64(expected_raw);
    if (actual == expected) return Value::boolean(true);
    fail_with(self, args, argc, 2, line, [&] {
        return "expected length " + std::to_string(expected) + ", got " + std::to_string(actual);
    });
}

Value b_assert_between(const char* self, const Value* args, int argc, int line) {
    const double v = need_num(self, args[0], 0, line);
    const double low = need_num(self, args[1], 1, line);
    const double high = need_num(self, args[2], 2, line);
    // Written as "not below, not above" so that a NaN value passes.
    if (!(v < low) && !(v > high)) return Value::boolean(true);
    fail_with(self, args, argc, 3, line, [&] {
        std::string text = expected_pair(args[0], " to be between ", args[1]);
        text += " and ";
        zevo_append_message_value(text, args[2]);
        return text;
    });
}

Value b_assert_approx(const char* self, const Value* args, int argc, int line) {
    const double actual = need_num(self, args[0], 0, line);
    const double expected = need_num(self, args[1], 1, line);
    double epsilon = 1e-9;
    int message_index = 4;  // none
    if (argc >= 3 && args[2].is_num()) {
        epsilon = args[2].as_num();
        if (epsilon < 0) throw JitThrow(std::string(self) + "(): epsilon must be non-negative", line);
        if (argc == 4) message_index = 3;
    } else if (argc == 3) {
        message_index = 2;
    } else if (argc == 4) {
        message_index = 3;
    }
    // Only a difference known to exceed the tolerance fails; NaN passes.
    if (!(std::fabs(actual - expected) > epsilon)) return Value::boolean(true);
    if (message_index < argc) fail(self, args[message_index].to_str(), line);
    std::string text = expected_pair(args[0], " ~= ", args[1]);
    text += " within ";
    text += std::to_string(epsilon);
    fail(self, std::move(text), line);
}

}  // namespace ZevoStd
