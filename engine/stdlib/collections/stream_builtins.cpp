// Streams: consumable cursors over arrays, kept as plain dicts
// {"type": "stream", "index": n, "data": array}. Every builtin checks all
// its arguments and builds its whole result before it writes "index", so a
// failing call leaves the stream as it was.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/collections/stream_lines.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/db_values.h"
#include "stdlib/data/json_path.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// The two numbers after each function are the fewest and most arguments it takes. The functions
// read their required arguments without looking at argc and test argc only for the optional last
// one (stream_map reads args[2] only when argc > 2), so a minimum lowered here would let them read
// past the arguments given.
constexpr BuiltinEntry kEntries[] = {
    named<"stream_from", b_stream_from, 1, 1>("stream_from(array_or_text)",
        "Creates a stream over array items or text lines."),
    named<"stream_next", b_stream_next, 1, 1>("stream_next(stream)",
        "Returns the next stream item, or nil when the stream is exhausted."),
    named<"stream_collect", b_stream_collect, 1, 1>("stream_collect(stream)",
        "Consumes and returns all remaining stream items."),
    named<"stream_take", b_stream_take, 2, 2>("stream_take(stream, count)",
        "Consumes and returns up to count stream items."),
    named<"stream_batch", b_stream_batch, 2, 2>("stream_batch(stream, size)",
        "Consumes the stream and returns its items in batches."),
    named<"stream_map", b_stream_map, 2, 3>("stream_map(stream, path, [fallback])",
        "Returns a stream of the values at a path."),
    named<"stream_filter", b_stream_filter, 2, 2>("stream_filter(stream, criteria)",
        "Returns a stream of the dictionaries that match the criteria."),
    named<"stream_window", b_stream_window, 2, 3>("stream_window(stream, size, [step])",
        "Consumes the stream and returns full sliding windows."),
    named<"stream_skip", b_stream_skip, 2, 2>("stream_skip(stream, count)",
        "Skips up to count stream items."),
    named<"stream_count", b_stream_count, 1, 1>("stream_count(stream)",
        "Returns the number of remaining stream items."),
    named<"stream_join", b_stream_join, 1, 2>("stream_join(stream, [separator])",
        "Consumes the stream and joins its items into text."),
    named<"stream_sum", b_stream_sum, 1, 2>("stream_sum(stream, [path])",
        "Consumes the stream and returns the sum of its numbers."),
    named<"stream_avg", b_stream_avg, 1, 2>("stream_avg(stream, [path])",
        "Consumes the stream and returns the mean of its numbers."),
    named<"stream_lines", b_stream_lines, 1, 1>("stream_lines(path)",
        "Creates a stream over the lines of a file."),
};

[[noreturn]] void fail(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + what, line);
}

// A count, size or step: refused when negative (so -0.5 is refused, not
// truncated), then truncated toward zero; NaN counts as 0 and anything at or
// above 2^64 saturates.
std::uint64_t need_count(const char* name, const Value& v, int index, int line) {
    const double d = need_num(name, v, index, line);
    if (d < 0) fail(name, "(): count must be non-negative", line);
    // NaN compares false with everything, so it gets past the negative test above. It and values
    // from 2^64 up must be caught before the cast, because converting a double that does not fit
    // the integer type is undefined.
    if (d != d) return 0;
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(d);
}

std::uint64_t length_of(const StreamState& s) noexcept { return s.data->elements.size(); }
// An index beyond the end counts as nothing left. Without the test the unsigned subtraction would
// wrap: index 5 over 3 items would give a huge number instead of 0.
std::uint64_t remaining(const StreamState& s) noexcept {
    const std::uint64_t n = length_of(s);
    return s.index < n ? n - s.index : 0;
}

// Writes through to the script's dict but leaves s.index as it was, so s remains a snapshot of the
// position at the start of the call. The number is stored as a double, which is exact up to 2^53.
void set_index(const StreamState& s, std::uint64_t index) {
    s.dict->entries.insert_or_assign("index", Value::number(static_cast<double>(index)));
}

// A new array of data[from .. from + count).
GCArray* copy_items(const StreamState& s, std::uint64_t from, std::uint64_t count) {
    GCArray* out = GC::allocate<GCArray>();
    const auto begin = s.data->elements.begin() + static_cast<std::ptrdiff_t>(from);
    out->elements.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
    return out;
}

// The sum and count of the remaining items, or of the values at path in
// them; the first non-number stops the call.
double sum_remaining(const char* name, const StreamState& s, const Value* args, int argc, int line,
                     std::uint64_t& count) {
    const std::string* path = argc > 1 ? &need_str_ref(name, args[1], 1, line) : nullptr;
    const auto& e = s.data->elements;
    double sum = 0;
    count = 0;
    for (std::uint64_t i = s.index; i < e.size(); ++i) {
        Value v = e[i];
        // A path that finds nothing turns into nil, which then fails the number test below.
        // Missing values therefore stop the call and are not skipped or counted as 0.
        if (path) {
            const Value* found = json_path_find(v, *path, line, name);
            v = found ? *found : Value::nil();
        }
        if (!v.is_num()) throw JitThrow(std::string(name) + "(): stream value must be a number, got " + zevo_message_value(v), line);
        sum += v.as_num();
        ++count;
    }
    return sum;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> stream_builtin_entries() noexcept { return kEntries; }

// Stores the given array itself and not a copy of its elements, so a stream made by stream_from
// sees later changes to the caller's array. That is why the builtins take the length afresh on
// each call.
Value make_stream_from_array(Value array) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries["type"] = Value::string("stream");
    d->entries["index"] = Value::number(0);
    d->entries["data"] = array;
    return Value::object(d);
}

// Streams are ordinary dicts that a script can edit, so the shape is checked on every call. The
// "type" entry is not consulted: an array under "data" and a number under "index" are what count.
StreamState need_stream_state(const char* name, const Value& v, int line) {
    if (!v.is_dict()) fail(name, "(): expected stream dict", line);
    GCDict* d = v.as_dict();
    auto data = d->entries.find("data");
    auto index = d->entries.find("index");
    if (data == d->entries.end() || !data->second.is_arr() || index == d->entries.end() || !index->second.is_num()) {
        fail(name, "(): invalid stream", line);
    }
    const double i = index->second.as_num();
    // A NaN index names no position at all; it is refused like a negative one.
    if (!(i >= 0)) fail(name, "(): invalid stream index", line);
    // A fractional index is cut down, so 1.5 reads from item 1. A huge one saturates and so lies
    // past the end of the data, where remaining() gives 0.
    const std::uint64_t at = i >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(i);
    return {d, data->second.as_array(), at};
}

Value b_stream_lines(const char* self, const Value* args, int, int line) {
    const std::string text = read_text_file(need_str_ref(self, args[0], 0, line), line);
    return make_stream_from_array(Value::object(split_stream_lines(text)));
}

Value b_stream_from(const char* self, const Value* args, int, int line) {
    if (args[0].is_arr()) return make_stream_from_array(args[0]);
    if (args[0].is_str()) return make_stream_from_array(Value::object(split_stream_lines(args[0].as_string()->str)));
    throw JitThrow(std::string(self) + "(): expected array or string", line);
}

// An exhausted stream returns nil without touching the index. A nil item looks the same to the
// caller, but it does advance the index, and stream_count tells the two cases apart.
Value b_stream_next(const char* self, const Value* args, int, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    if (s.index >= length_of(s)) return Value::nil();
    const Value item = s.data->elements[s.index];
    set_index(s, s.index + 1);
    return item;
}

Value b_stream_count(const char* self, const Value* args, int, int line) {
    return Value::number(static_cast<double>(remaining(need_stream_state(self, args[0], line))));
}

Value b_stream_take(const char* self, const Value* args, int, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    // Clamping to what is left also keeps s.index + n from overflowing when the count is
    // saturated. With 5 items at index 3, a count of 10 becomes 2 and the index ends at 5.
    const std::uint64_t n = std::min(need_count(self, args[1], 1, line), remaining(s));
    // Returning here keeps copy_items from being handed an index past the end. The count has been
    // checked by now, so a negative one is refused even on an exhausted stream.
    if (remaining(s) == 0) return Value::object(GC::allocate<GCArray>());
    GCArray* out = copy_items(s, s.index, n);
    set_index(s, s.index + n);
    return Value::object(out);
}

// Returns how many items were really passed over, which is less than the count asked for when the
// stream runs out.
Value b_stream_skip(const char* self, const Value* args, int, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    const std::uint64_t n = std::min(need_count(self, args[1], 1, line), remaining(s));
    if (remaining(s) == 0) return Value::number(0);
    set_index(s, s.index + n);
    return Value::number(static_cast<double>(n));
}

Value b_stream_collect(const char* self, const Value* args, int, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    // The start is clamped because the stored index may lie past the end, where remaining() is 0
    // but the start iterator would still be out of range.
    GCArray* out = copy_items(s, std::min(s.index, length_of(s)), remaining(s));
    set_index(s, length_of(s));
    return Value::object(out);
}

Value b_stream_batch(const char* self, const Value* args, int, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    const std::uint64_t size = need_count(self, args[1], 1, line);
    if (size == 0) throw JitThrow(std::string(self) + "(): size must be positive", line);
    const std::uint64_t n = length_of(s);
    GCArray* out = GC::allocate<GCArray>();
    for (std::uint64_t r = s.index; r < n;) {
        // The last batch may be short: 7 items with size 3 give batches of 3, 3 and 1. Advancing r
        // by take, and not by size, means a saturated size cannot overflow it.
        const std::uint64_t take = std::min(size, n - r);
        out->elements.push_back(Value::object(copy_items(s, r, take)));
        r += take;
    }
    set_index(s, n);
    return Value::object(out);
}

// Overlapping windows copy items many times over, so the total number of
// copied items is bounded like any result size a script controls.
Value b_stream_window(const char* self, const Value* args, int argc, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    const std::uint64_t size = need_count(self, args[1], 1, line);
    const std::uint64_t step = argc > 2 ? need_count(self, args[2], 2, line) : 1;
    if (size == 0) throw JitThrow(std::string(self) + "(): size must be positive", line);
    if (step == 0) throw JitThrow(std::string(self) + "(): step must be positive", line);
    const std::uint64_t n = length_of(s);
    // For 10 remaining items, size 4 and step 3 this is (10 - 4) / 3 + 1 = 3 windows, starting 0,
    // 3 and 6 items on. The comparison comes first because the subtraction would wrap when fewer
    // than size items are left.
    const std::uint64_t windows = remaining(s) >= size ? (remaining(s) - size) / step + 1 : 0;
    // When step is at least size the windows do not overlap, so they copy no more than the
    // remaining items and need no limit. Dividing the limit by size avoids the overflow that
    // windows * size could have.
    if (step < size && windows > kCollectionMaxElements / size) fail(self, "(): too many elements", line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(windows);
    for (std::uint64_t w = 0, start = s.index; w < windows; ++w, start += step)
        out->elements.push_back(Value::object(copy_items(s, start, size)));
    set_index(s, n);
    return Value::object(out);
}

// Gives one output per remaining item, so positions in the new stream match the unread part of the
// old one. The fallback stands in only where json_path_find returns null; it is nil unless given.
Value b_stream_map(const char* self, const Value* args, int argc, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    const std::string& path = need_str_ref(self, args[1], 1, line);
    const Value fallback = argc > 2 ? args[2] : Value::nil();
    const auto& e = s.data->elements;
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(remaining(s));
    for (std::uint64_t i = s.index; i < e.size(); ++i) {
        const Value* found = json_path_find(e[i], path, line, self);
        out->elements.push_back(found ? *found : fallback);
    }
    set_index(s, e.size());
    return make_stream_from_array(Value::object(out));
}

// The source is consumed to its end, matches or not. The matching items go in their old order into
// a new array with its own index, starting at 0.
Value b_stream_filter(const char* self, const Value* args, int, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    const GCDict* criteria = db_need_dict(self, args[1], 1, line);
    const auto& e = s.data->elements;
    GCArray* out = GC::allocate<GCArray>();
    for (std::uint64_t i = s.index; i < e.size(); ++i)
        if (db_row_matches(e[i], *criteria)) out->elements.push_back(e[i]);
    set_index(s, e.size());
    return make_stream_from_array(Value::object(out));
}

Value b_stream_join(const char* self, const Value* args, int argc, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    // sep is a reference, so the default needs a string that outlives the conditional expression;
    // the static one also avoids building it on each call.
    static const std::string kNone;
    const std::string& sep = argc > 1 ? need_str_ref(self, args[1], 1, line) : kNone;
    const auto& e = s.data->elements;
    std::string out;
    for (std::uint64_t i = s.index; i < e.size(); ++i) {
        // The first item joined is the one at s.index, not item 0. Items "a", "b", "c" at index 1
        // with separator "-" give "b-c".
        if (i != s.index) out += sep;
        e[i].append_to(out);
    }
    set_index(s, e.size());
    return Value::string(std::move(out));
}

// With no items left the sum is 0, whereas stream_avg returns nil.
Value b_stream_sum(const char* self, const Value* args, int argc, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    std::uint64_t count = 0;
    const double sum = sum_remaining(self, s, args, argc, line, count);
    set_index(s, length_of(s));
    return Value::number(sum);
}

Value b_stream_avg(const char* self, const Value* args, int argc, int line) {
    const StreamState s = need_stream_state(self, args[0], line);
    std::uint64_t count = 0;
    const double sum = sum_remaining(self, s, args, argc, line, count);
    set_index(s, length_of(s));
    // An empty remainder has no mean, and 0 / 0 would give NaN, so nil is returned.
    if (count == 0) return Value::nil();
    return Value::number(sum / static_cast<double>(count));
}

}  // namespace ZevoStd
