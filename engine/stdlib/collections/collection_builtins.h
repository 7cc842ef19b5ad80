#pragma once
// Array, dictionary, set and stream builtins. Each follows the BuiltinFn
// signature (see registry.h) and reports failures as JitThrow messages that
// begin with its own name.

#include <cstdint>

#include "vm/value.h"

class GCArray;
class GCDict;

namespace ZevoStd {

// The most elements a builtin builds into one result when the script
// controls the size (ranges, repeats, flattening, overlapping windows).
inline constexpr std::uint64_t kCollectionMaxElements = std::uint64_t{1} << 27;

// array_builtins.cpp
Value b_push(const char* self, const Value* args, int argc, int line);
Value b_pop(const char* self, const Value* args, int argc, int line);
Value b_length(const char* self, const Value* args, int argc, int line);
Value b_contains(const char* self, const Value* args, int argc, int line);
Value b_reverse(const char* self, const Value* args, int argc, int line);
Value b_slice(const char* self, const Value* args, int argc, int line);
Value b_concat(const char* self, const Value* args, int argc, int line);
Value b_clone(const char* self, const Value* args, int argc, int line);

// array_sort.cpp
Value b_sort(const char* self, const Value* args, int argc, int line);
Value b_sort_by(const char* self, const Value* args, int argc, int line);

// array_aggregate.cpp
Value b_array_sum(const char* self, const Value* args, int argc, int line);
Value b_array_avg(const char* self, const Value* args, int argc, int line);
Value b_array_min(const char* self, const Value* args, int argc, int line);
Value b_array_max(const char* self, const Value* args, int argc, int line);
Value b_array_unique(const char* self, const Value* args, int argc, int line);

// array_shape.cpp
Value b_array_flatten(const char* self, const Value* args, int argc, int line);
Value b_array_range(const char* self, const Value* args, int argc, int line);
Value b_array_chunk(const char* self, const Value* args, int argc, int line);
Value b_array_zip(const char* self, const Value* args, int argc, int line);
Value b_array_repeat(const char* self, const Value* args, int argc, int line);

// array_records.cpp
Value b_pluck(const char* self, const Value* args, int argc, int line);
Value b_group_by(const char* self, const Value* args, int argc, int line);
Value b_count_by(const char* self, const Value* args, int argc, int line);

// dict_builtins.cpp
Value b_dict_keys(const char* self, const Value* args, int argc, int line);
Value b_dict_values(const char* self, const Value* args, int argc, int line);
Value b_dict_items(const char* self, const Value* args, int argc, int line);
Value b_dict_merge(const char* self, const Value* args, int argc, int line);
Value b_dict_pick(const char* self, const Value* args, int argc, int line);
Value b_dict_omit(const char* self, const Value* args, int argc, int line);

// set_builtins.cpp
Value b_set_union(const char* self, const Value* args, int argc, int line);
Value b_set_intersection(const char* self, const Value* args, int argc, int line);
Value b_set_difference(const char* self, const Value* args, int argc, int line);
Value b_set_symmetric_difference(const char* self, const Value* args, int argc, int line);
Value b_set_is_subset(const char* self, const Value* args, int argc, int line);
Value b_set_is_superset(const char* self, const Value* args, int argc, int line);

// stream_builtins.cpp
Value b_stream_from(const char* self, const Value* args, int argc, int line);
Value b_stream_lines(const char* self, const Value* args, int argc, int line);
Value b_stream_next(const char* self, const Value* args, int argc, int line);
Value b_stream_count(const char* self, const Value* args, int argc, int line);
Value b_stream_take(const char* self, const Value* args, int argc, int line);
Value b_stream_skip(const char* self, const Value* args, int argc, int line);
Value b_stream_collect(const char* self, const Value* args, int argc, int line);
Value b_stream_batch(const char* self, const Value* args, int argc, int line);
Value b_stream_window(const char* self, const Value* args, int argc, int line);
Value b_stream_map(const char* self, const Value* args, int argc, int line);
Value b_stream_filter(const char* self, const Value* args, int argc, int line);
Value b_stream_join(const char* self, const Value* args, int argc, int line);
Value b_stream_sum(const char* self, const Value* args, int argc, int line);
Value b_stream_avg(const char* self, const Value* args, int argc, int line);

// A stream argument taken apart.
struct StreamState {
    GCDict* dict;
    GCArray* data;
    std::uint64_t index;  // may lie beyond data's length
};

// A new stream dict {"type": "stream", "index": 0, "data": array}.
Value make_stream_from_array(Value array);
// Validates a stream argument: "<name>(): expected stream dict", "(): invalid
// stream" or "(): invalid stream index".
StreamState need_stream_state(const char* name, const Value& v, int line);

}  // namespace ZevoStd
