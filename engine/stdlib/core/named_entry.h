#pragma once
// Entry rows that hand a builtin its own name, so the name is written once,
// in the row, and not again in every checker call of the body. A body takes
// the name first and passes it to the checkers:
//
//     Value b_trim(const char* self, const Value* args, int, int line) {
//         std::string text = need_str(self, args[0], 0, line);
//         ...
//     constexpr BuiltinEntry kEntries[] = {
//         named<"trim", b_trim, 1, 1>("trim(text)",
//             "Returns text without surrounding whitespace."),
//         alias<"string_trim", "trim", b_trim>(),
//
// An alias row gives the name the script calls and the name its messages
// use, which stays the body's own ("string_trim(x, y)" fails as "trim(): ..."),
// and shares the function pointer of the row it aliases. The function a row
// holds is a thunk that passes a constant and calls the body in the same
// file, which the compiler folds into one function: a call costs what it
// did when the body typed its name itself.

#include <cstddef>
#include <span>
#include <string_view>

#include "stdlib/core/checkers.h"
#include "vm/builtin_abi.h"

// A module's entry-list function: start-up calls every one once, so they
// share a few adjacent pages instead of costing a page fault each across
// the whole program.
#define ZEVO_ENTRY_LIST [[gnu::section(".text.startup.zevo_entries")]]

namespace ZevoStd {

// A builtin's name as a template argument.
template <std::size_t N>
struct EntryName {
    char text[N];
    consteval EntryName(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

using NamedBody = Value (*)(const char* self, const Value* args, int argc, int line);

// Min and Max are the argument count a row checks before its body runs,
// with need_args's message (a negative Max: no upper bound). A Min of
// kCountedByBody (builtin_abi.h) leaves the count to the body.

template <EntryName Name, NamedBody Body, int Min, int Max>
Value bound_builtin(const Value* args, int argc, int line) {
    if constexpr (Min != kCountedByBody) need_args(Name.text, argc, Min, Max, line);
    return Body(Name.text, args, argc, line);
}

// label and description as in BuiltinEntry: empty for a builtin that is
// not catalogued.
template <EntryName Called, EntryName Name, NamedBody Body, int Min = kCountedByBody, int Max = kCountedByBody>
consteval BuiltinEntry alias(std::string_view label = {}, std::string_view description = {}) {
    return {Called.view(), bound_builtin<Name, Body, Min, Max>, label, description, Min, Max};
}

// A row whose script name is the body's own.
template <EntryName Name, NamedBody Body, int Min = kCountedByBody, int Max = kCountedByBody>
consteval BuiltinEntry named(std::string_view label = {}, std::string_view description = {}) {
    return alias<Name, Name, Body, Min, Max>(label, description);
}

}  // namespace ZevoStd
