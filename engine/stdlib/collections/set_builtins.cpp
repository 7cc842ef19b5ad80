// Set builtins over plain arrays: membership under Value::eq, results in
// first-seen order, arguments never changed.

#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/collections/value_set.h"
#include "stdlib/core/checkers.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// b_set_intersection and b_set_difference have no argument bounds here because others_of checks
// the count for them. The rows with 2, 2 belong to functions that read args[1] without looking at
// argc.
constexpr BuiltinEntry kEntries[] = {
    named<"set_union", b_set_union, 1, -1>("set_union(array, ...)",
        "Returns the unique union of arrays, preserving first-seen order."),
    named<"set_intersection", b_set_intersection>("set_intersection(array, ...)",
        "Returns the values of the first array that occur in every other array."),
    named<"set_difference", b_set_difference>("set_difference(array, ...)",
        "Returns the values of the first array that occur in no other array."),
    named<"set_symmetric_difference", b_set_symmetric_difference, 2, 2>("set_symmetric_difference(left, right)",
        "Returns the values that occur in exactly one of two arrays."),
    named<"set_is_subset", b_set_is_subset, 2, 2>("set_is_subset(left, right)",
        "Checks whether every value of left occurs in right."),
    named<"set_is_superset", b_set_is_superset, 2, 2>("set_is_superset(left, right)",
        "Checks whether every value of right occurs in left."),
};

// Tests every argument before any work; the first with need_arr, the later
// ones with the same message form.
std::vector<ValueSet> others_of(const char* name, const Value* args, int argc, int line) {
    // Must come before the reserve below: with no arguments, argc - 1 would be -1 and turn into a
    // huge size.
    need_args(name, argc, 1, -1, line);
    for (int i = 0; i < argc; ++i) need_arr(name, args[i], i, line);
    std::vector<ValueSet> others;
    others.reserve(static_cast<std::size_t>(argc - 1));
    // Starts at 1, so args[0] is left out and others[i] stands for args[i + 1]. A single argument
    // gives an empty list.
    for (int i = 1; i < argc; ++i) others.emplace_back(args[i].as_array()->elements);
    return others;
}

// True when every value of left occurs in right.
bool subset(const ArrayElements& left, const ArrayElements& right) {
    // This test has to precede the one on right, so that an empty left counts as a subset even of
    // an empty right. Both tests also avoid building a set.
    if (left.empty()) return true;
    if (right.empty()) return false;
    ValueSet in_right(right);
    for (Value v : left)
        if (!in_right.contains(v)) return false;
    return true;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> set_builtin_entries() noexcept { return kEntries; }

Value b_set_union(const char* self, const Value* args, int argc, int line) {
    GCArray* out = GC::allocate<GCArray>();
    ValueSet seen;
    // One `seen` serves all arguments, so a value from an earlier array is not added again: [2, 1]
    // and [1, 3] give [2, 1, 3].
    for (int i = 0; i < argc; ++i) append_unique(out, seen, need_arr(self, args[i], i, line)->elements);
    return Value::object(out);
}

// Only the first array is walked, so it sets the order of the result: [3, 1, 3, 2] with [2, 3]
// gives [3, 2]. With one argument there is nothing to fail against, and the result is that array
// without its repeats.
Value b_set_intersection(const char* self, const Value* args, int argc, int line) {
    const auto others = others_of(self, args, argc, line);
    GCArray* out = GC::allocate<GCArray>();
    ValueSet seen;
    for (Value v : args[0].as_array()->elements) {
        bool everywhere = true;
        for (const ValueSet& o : others) {
            if (!o.contains(v)) {
                everywhere = false;
                break;
            }
        }
        if (everywhere && seen.insert(v)) out->elements.push_back(v);
    }
    return Value::object(out);
}

Value b_set_difference(const char* self, const Value* args, int argc, int line) {
    const auto others = others_of(self, args, argc, line);
    GCArray* out = GC::allocate<GCArray>();
    ValueSet seen;
    for (Value v : args[0].as_array()->elements) {
        bool elsewhere = false;
        for (const ValueSet& o : others) {
            if (o.contains(v)) {
                elsewhere = true;
                break;
            }
        }
        // A value is put into `seen` only once it has passed the test, and insert then turns away
        // repeats: [1, 2, 2, 3] without [3] gives [1, 2].
        if (!elsewhere && seen.insert(v)) out->elements.push_back(v);
    }
    return Value::object(out);
}

Value b_set_symmetric_difference(const char* self, const Value* args, int, int line) {
    const auto& left = need_arr(self, args[0], 0, line)->elements;
    const auto& right = need_arr(self, args[1], 1, line)->elements;
    // Both sets are needed because each array is tested against the other.
    const ValueSet in_left(left), in_right(right);
    GCArray* out = GC::allocate<GCArray>();
    ValueSet seen;
    for (Value v : left)
        if (!in_right.contains(v) && seen.insert(v)) out->elements.push_back(v);
    // Values found only in right follow those found only in left: [1, 2, 2] and [2, 3, 3] give [1,
    // 3].
    for (Value v : right)
        if (!in_left.contains(v) && seen.insert(v)) out->elements.push_back(v);
    return Value::object(out);
}

// Both arguments are checked before `subset` can return early, so an empty left does not hide a
// right that is not an array.
Value b_set_is_subset(const char* self, const Value* args, int, int line) {
    const auto& left = need_arr(self, args[0], 0, line)->elements;
    const auto& right = need_arr(self, args[1], 1, line)->elements;
    return Value::boolean(subset(left, right));
}

Value b_set_is_superset(const char* self, const Value* args, int, int line) {
    const auto& left = need_arr(self, args[0], 0, line)->elements;
    const auto& right = need_arr(self, args[1], 1, line)->elements;
    // The superset test is the subset test with the sides swapped; the checks above keep the
    // script's own argument positions for their messages.
    return Value::boolean(subset(right, left));
}

}  // namespace ZevoStd
