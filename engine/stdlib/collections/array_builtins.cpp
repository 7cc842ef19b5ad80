// Array builtins that change, measure, search, cut, join and copy arrays
// (several also take strings or dicts), and the entry list of every array
// builtin.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/autograd/tensor_creation.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// The two numbers in a row are the least and the greatest argument count, with -1 for no upper
// limit. Rows without them leave the check to the function: b_push and the sum, mean, minimum and
// maximum call need_args themselves. The others in this file read their arguments without a count
// check, so lowering a minimum here would let them read past the end. b_slice, for example, reads
// args[1] at once and args[2] only when argc is above 2.
constexpr BuiltinEntry kEntries[] = {
    named<"push", b_push>(),
    named<"pop", b_pop, 1, 1>(),
    named<"length", b_length, 1, 1>(),
    alias<"array_len", "length", b_length, 1, 1>(),
    alias<"array_length", "length", b_length, 1, 1>(),
    alias<"array_size", "length", b_length, 1, 1>(),
    alias<"string_len", "length", b_length, 1, 1>(),
    alias<"string_length", "length", b_length, 1, 1>(),
    alias<"string_size", "length", b_length, 1, 1>(),
    named<"contains", b_contains, 2, 2>(),
    alias<"string_contains", "contains", b_contains, 2, 2>(),
    named<"sort", b_sort, 1, 1>(),
    named<"sort_by", b_sort_by, 2, 3>("sort_by(array, path, [descending])",
        "Sorts an array in place by the value at a path."),
    alias<"array_sort_by", "sort_by", b_sort_by, 2, 3>(),
    named<"reverse", b_reverse, 1, 1>(),
    named<"slice", b_slice, 2, 3>(),
    alias<"string_slice", "slice", b_slice, 2, 3>(),
    alias<"string_sub", "slice", b_slice, 2, 3>(),
    named<"concat", b_concat, 2, -1>(),
    named<"clone", b_clone, 1, 1>(),
    named<"array_sum", b_array_sum>("array_sum(array)",
        "Returns the sum of an array of numbers."),
    named<"array_avg", b_array_avg>("array_avg(array)",
        "Returns the mean of an array of numbers, or nil when it is empty."),
    named<"array_min", b_array_min>(),
    named<"array_max", b_array_max>(),
    named<"array_unique", b_array_unique, 1, 1>("array_unique(array)",
        "Returns the first occurrence of each value, preserving order."),
    named<"array_flatten", b_array_flatten, 1, 2>("array_flatten(array, [depth])",
        "Returns an array flattened by depth levels."),
    named<"array_range", b_array_range, 1, 3>("array_range(end) | array_range(start, end, [step])",
        "Returns numeric values from start to end, excluding end."),
    named<"array_chunk", b_array_chunk, 2, 2>("array_chunk(array, size)",
        "Splits an array into chunks of at most size elements."),
    named<"array_zip", b_array_zip, 1, -1>("array_zip(array, ...)",
        "Combines arrays into rows up to the shortest input length."),
    named<"array_repeat", b_array_repeat, 2, 2>("array_repeat(value, count)",
        "Returns an array holding a value count times."),
    named<"pluck", b_pluck, 2, 3>("pluck(array, path, [default])",
        "Returns the value at a path from every element of an array."),
    alias<"array_pluck", "pluck", b_pluck, 2, 3>(),
    named<"group_by", b_group_by, 2, 2>("group_by(array, path)",
        "Groups array elements by the value at a path."),
    alias<"array_group_by", "group_by", b_group_by, 2, 2>(),
    named<"count_by", b_count_by, 2, 2>("count_by(array, path)",
        "Counts array elements by the value at a path."),
    alias<"array_count_by", "count_by", b_count_by, 2, 2>(),
};

// Start and end of slice() over n items: truncated toward zero (exact past
// 32 bits), negative counts from the end, clamped into [0, n].
void slice_bounds(const Value* args, int argc, int line, std::uint64_t n, std::uint64_t& from, std::uint64_t& to) {
    const std::int64_t len = static_cast<std::int64_t>(n);
    std::int64_t start = trunc_to_i64(need_num("slice", args[1], 1, line));
    std::int64_t end = argc > 2 ? trunc_to_i64(need_num("slice", args[2], 2, line)) : len;
    // With 5 items, a start of -2 becomes 3, and a start of -9 becomes -4 and is then raised to 0.
    if (start < 0) start = std::max<std::int64_t>(start + len, 0);
    if (end < 0) end = std::max<std::int64_t>(end + len, 0);
    // The upper clamp comes after the negative offsets are resolved, so both bounds are now in
    // range but may still be in the wrong order.
    end = std::min(end, len);
    start = std::min(start, len);
    from = static_cast<std::uint64_t>(start);
    // A start beyond the end gives an empty range: start 4 and end 2 yield 4 and 4. Without this,
    // the length to - from in b_slice would wrap around, being unsigned.
    to = static_cast<std::uint64_t>(std::max(start, end));
}

}  // namespace

// The span's length comes from the array, so a new row is included without further changes.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> array_builtin_entries() noexcept { return kEntries; }

// Appends in place and returns the new length, not the array: pushing 7 and 8 onto [1, 2] returns
// 4. The short path needs no count check because it has already tested for exactly two arguments;
// anything else, including a wrong type, goes on to the checks below.
Value b_push(const char* self, const Value* args, int argc, int line) {
    if (argc == 2 && args[0].is_arr()) {  // the common single append
        auto& e = args[0].as_array()->elements;
        e.push_back(args[1]);
        return Value::number(static_cast<double>(e.size()));
    }
    need_args(self, argc, 2, -1, line);
    GCArray* a = need_arr(self, args[0], 0, line);
    a->elements.insert(a->elements.end(), args + 1, args + argc);
    return Value::number(static_cast<double>(a->elements.size()));
}

Value b_pop(const char* self, const Value* args, int, int line) {
    GCArray* a = need_arr(self, args[0], 0, line);
    if (a->elements.empty()) return Value::nil();
    // Copied before the removal, since a reference to the last element would dangle after
    // pop_back. An empty array gives nil, which looks the same as a stored nil that was popped.
    Value last = a->elements.back();
    a->elements.pop_back();
    return last;
}

Value b_length(const char* self, const Value* args, int, int line) {
    switch (args[0].obj_kind()) {
    case GC_ARRAY: return Value::number(static_cast<double>(args[0].as_array()->elements.size()));
    // Strings are measured in bytes, so a two-byte UTF-8 letter counts as 2.
    case GC_STRING: return Value::number(static_cast<double>(args[0].as_string()->str.size()));
    case GC_DICT: return Value::number(static_cast<double>(args[0].as_dict()->entries.size()));
    default: throw JitThrow(std::string(self) + "(): requires array/string/dict", line);
    }
}

// The container decides what is searched: elements of an array, keys of a dictionary, bytes of a
// string. For the last two the second argument must be a string, and another type raises an error
// instead of giving false.
Value b_contains(const char* self, const Value* args, int, int line) {
    const Value& c = args[0];
    switch (c.obj_kind()) {
    case GC_ARRAY: {
        const Value needle = args[1];
        // A linear scan that stops at the first match, so its cost grows with the array.
        for (const Value& e : c.as_array()->elements)
            if (e.eq(needle)) return Value::boolean(true);
        return Value::boolean(false);
    }
    case GC_DICT: {
        const std::string& key = need_str_ref(self, args[1], 1, line);
        return Value::boolean(c.as_dict()->entries.count(key) != 0);
    }
    case GC_STRING: {
        const std::string& needle = need_str_ref(self, args[1], 1, line);
        // An empty needle is found at position 0, so the result is true even for an empty string.
        return Value::boolean(c.as_string()->str.find(needle) != std::string::npos);
    }
    default:
        throw JitThrow(std::string(self) + "(): arg 1 must be a string, array, or dict, got " + zevo_message_value(c),
                       line);
    }
}

// An array is reversed in place and the same array is returned, so other holders of it see the
// change. A string is left alone and a new one is built, byte by byte.
Value b_reverse(const char* self, const Value* args, int, int line) {
    if (args[0].is_arr()) {
        auto& e = args[0].as_array()->elements;
        std::reverse(e.begin(), e.end());
        return args[0];
    }
    if (args[0].is_str()) {
        const std::string& s = args[0].as_string()->str;
        return Value::string(std::string(s.rbegin(), s.rend()));
    }
    throw JitThrow(std::string(self) + "(): requires array or string", line);
}

Value b_slice(const char* self, const Value* args, int argc, int line) {
    const Value& x = args[0];
    std::uint64_t from = 0, to = 0;
    if (x.is_arr()) {
        const auto& e = x.as_array()->elements;
        // The bounds are worked out before the result is allocated, so a bad argument throws
        // before any new object exists.
        slice_bounds(args, argc, line, e.size(), from, to);
        GCArray* out = GC::allocate<GCArray>();
        out->elements.assign(e.begin() + static_cast<std::ptrdiff_t>(from), e.begin() + static_cast<std::ptrdiff_t>(to));
        return Value::object(out);
    }
    if (x.is_str()) {
        const std::string& s = x.as_string()->str;
        slice_bounds(args, argc, line, s.size(), from, to);
        // substr takes a length, not an end position, hence the subtraction.
        return Value::string(s.substr(from, to - from));
    }
    throw JitThrow(std::string(self) + "(): requires array or string", line);
}

// The first argument fixes the kind, and the rest must match it. The inputs are not changed, but
// nested arrays and dictionaries are shared with the result, because only the element values are
// copied.
Value b_concat(const char* self, const Value* args, int argc, int line) {
    if (args[0].is_arr()) {
        GCArray* out = GC::allocate<GCArray>();
        for (int i = 0; i < argc; ++i) {
            const auto& e = need_arr(self, args[i], i, line)->elements;
            out->elements.insert(out->elements.end(), e.begin(), e.end());
        }
        return Value::object(out);
    }
    if (args[0].is_str()) {
        // This pass checks the types and adds up the sizes, so the second one can append without
        // checks and without growing the buffer: "ab" and "cde" reserve 5 bytes.
        std::size_t total = 0;
        for (int i = 0; i < argc; ++i) {
            if (!args[i].is_str()) {
                // The loop index starts at 0, while the message counts arguments from 1.
                throw JitThrow(std::string(self) + "(): arg " + std::to_string(i + 1) + " must be a string, got " +
                                   zevo_message_value(args[i]),
                               line);
            }
            total += args[i].as_string()->str.size();
        }
        std::string out;
        out.reserve(total);
        for (int i = 0; i < argc; ++i) out += args[i].as_string()->str;
        return Value::string(std::move(out));
    }
    throw JitThrow(std::string(self) + "(): requires arrays or strings", line);
}

// Makes a shallow copy for arrays, dictionaries and instances: the container is new, but an array
// nested inside is the same object, so a change to it shows in both.
Value b_clone(const char* self, const Value* args, int, int line) {
    const Value& v = args[0];
    switch (v.obj_kind()) {
    case GC_ARRAY: {
        GCArray* out = GC::allocate<GCArray>();
        out->elements = v.as_array()->elements;
        return Value::object(out);
    }
    case GC_DICT: {
        GCDict* out = GC::allocate<GCDict>();
        out->entries = v.as_dict()->entries;  // a whole copy keeps the node order
        return Value::object(out);
    }
    case GC_INSTANCE: {
        const GCInstance* src = v.as_instance();
        // A name borrowed from a class record stays borrowed: the record
        // lives as long as the class the copy keeps.
        GCInstance* out = src->own_name ? GC::allocate<GCInstance>(*src->own_name) : GC::allocate<GCInstance>();
        // Only a borrowed name needs its pointer carried over; an owned one was already passed to
        // the new instance when it was allocated.
        if (!src->own_name) out->name_ptr = src->name_ptr;
        out->fields = src->fields;
        out->class_info = src->class_info;  // so the copy keeps its methods
        return Value::object(out);
    }
    case GC_TENSOR: {
        const GCTensor* src = v.as_tensor();
        // The copy is asked for with the source's own gradient flag and element type, so cloning
        // changes neither setting.
        return ag_clone_tensor_value(self, src, src->requires_grad, src->host.dtype, line);
    }
    // Kinds without a case above, strings among them, come back as the same value and not as a
    // copy.
    default: return v;
    }
}

}  // namespace ZevoStd
