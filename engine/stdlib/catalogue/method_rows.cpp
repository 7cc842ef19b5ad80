// Rows of the built-in methods, in the order the reference shows them.
#include "stdlib/catalogue/method_rows.h"

namespace ZevoStd {

namespace {

// Rows are grouped by receiver, so a method shared by two kinds has a row in each group, with that
// kind's own spellings: arrays accept includes, and the string row does not list it. Similar names
// can differ in meaning. By their descriptions, slice(-2) on "abcdef" gives "ef", but sub(-2)
// gives the whole string, since its negative start counts as 0. The descriptions also say whether
// the receiver changes: reverse and sort work in place, while map, filter and concat build new
// arrays. A long description may be split into adjacent literals, which join without a space
// unless one is written.
constexpr MethodRow kRows[] = {
    {"string", "length len size", "()", "The number of bytes (a two-byte UTF-8 letter counts 2)."},
    {"string", "upper", "()", "A copy with ASCII letters in upper case; other bytes unchanged."},
    {"string", "lower", "()", "A copy with ASCII letters in lower case; other bytes unchanged."},
    {"string", "trim", "()", "A copy without the spaces, tabs, CR and LF at both ends."},
    {"string", "split", "([separator])",
     "An array of the pieces between separators (default one space); an empty separator gives single bytes."},
    {"string", "replace", "(old, new)",
     "A copy with every occurrence of old replaced by new; the string itself when old is empty or new is missing."},
    {"string", "contains has", "(text)", "Whether text occurs in the string."},
    {"string", "starts_with startsWith startswith", "(text)", "Whether the string begins with text."},
    {"string", "ends_with endsWith endswith", "(text)", "Whether the string ends with text."},
    {"string", "index_of indexOf index find", "(text)",
     "The byte offset of the first occurrence of text, or -1."},
    {"string", "slice", "([start], [end])",
     "The bytes from start up to, not including, end; negative offsets count from the end."},
    {"string", "sub substr substring", "([start], [end])",
     "The bytes from start up to, not including, end; a negative start counts as 0."},
    {"string", "to_num tonumber", "()",
     "The number the text starts with (after white space; decimal or 0x hexadecimal), or nil."},
    {"string", "repeat", "(count)", "The string count times over; empty for a count of 0 or less."},

    {"array", "length len size", "()", "The number of elements."},
    {"array", "push append", "(value)", "Adds value at the end; returns the array."},
    {"array", "pop", "()", "Removes and returns the last element; nil when empty."},
    {"array", "shift", "()", "Removes and returns the first element; nil when empty."},
    {"array", "unshift", "(value)", "Adds value at the front; returns the array."},
    {"array", "includes contains has", "(value)",
     "Whether an element equals value (`==`: arrays and dictionaries by identity)."},
    {"array", "index_of indexOf", "(value)", "The index of the first element equal to value, or -1."},
    {"array", "map", "(f)", "A new array of f(element) for each element."},
    {"array", "filter", "(f)", "A new array of the elements for which f(element) is truthy."},
    {"array", "reduce", "(f, [initial])",
     "Folds the elements with f(accumulator, element), starting from initial or the first element."},
    {"array", "each", "(f)", "Calls f(element) for each element; returns the array."},
    {"array", "find", "(f)", "The first element for which f(element) is truthy, or nil."},
    {"array", "reverse", "()", "Reverses the array in place; returns it."},
    {"array", "sort", "([before])",
     "Sorts in place and returns the array: by before(a, b), true when a goes first, else numbers ascending. "
     "Stable."},
    {"array", "join", "([separator])", "The elements' display texts joined by separator (default nothing)."},
    {"array", "slice", "([start], [end])",
     "A new array of the elements from start up to, not including, end; negative indexes count from the end."},
    {"array", "concat", "(other)", "A new array of the elements followed by other's."},
    {"array", "flat", "()", "A new array of every non-array value inside, nested arrays flattened in order."},

    {"dict", "length len size", "()", "The number of entries."},
    {"dict", "keys", "()", "An array of the keys, in the table's own order (`dict_keys` sorts them)."},
    {"dict", "values", "()", "An array of the values, in the same order as keys()."},
    {"dict", "contains has", "(key)", "Whether the dictionary has an entry for key."},
    {"dict", "delete remove", "(key)", "Removes the entry for key; returns whether there was one."},
};

}  // namespace

// The span takes its length from the array, so a row added above shows up here without a count to
// update. Nothing is copied: the rows and the literals their views point to last for the whole
// run, so a caller may keep the span or a single view from it. The elements are const, which lets
// callers share them without locking. Callers see the rows in written order, so moving one also
// moves it in the reference.
std::span<const MethodRow> method_rows() noexcept { return kRows; }

}  // namespace ZevoStd
