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
Value b_push(const Value* args, int argc, int line);
Value b_pop(const Value* args, int argc, int line);
Value b_length(const Value* args, int argc, int line);
Value b_contains(const Value* args, int argc, int line);
Value b_reverse(const Value* args, int argc, int line);
Value b_slice(const Value* args, int argc, int line);
Value b_concat(const Value* args, int argc, int line);
Value b_clone(const Value* args, int argc, int line);

// array_sort.cpp
Value b_sort(const Value* args, int argc, int line);
Value b_sort_by(const Value* args, int argc, int line);

// array_aggregate.cpp
Value b_array_sum(const Value* args, int argc, int line);
Value b_array_avg(const Value* args, int argc, int line);
Value b_array_min(const Value* args, int argc, int line);
Value b_array_max(const Value* args, int argc, int line);
Value b_array_unique(const Value* args, int argc, int line);

// array_shape.cpp
Value b_array_flatten(const Value* args, int argc, int line);
Value b_array_range(const Value* args, int argc, int line);
Value b_array_chunk(const Value* args, int argc, int line);
Value b_array_zip(const Value* args, int argc, int line);
Value b_array_repeat(const Value* args, int argc, int line);

// array_records.cpp
Value b_pluck(const Value* args, int argc, int line);
Value b_group_by(const Value* args, int argc, int line);
Value b_count_by(const Value* args, int argc, int line);

// dict_builtins.cpp
Value b_dict_keys(const Value* args, int argc, int line);
Value b_dict_values(const Value* args, int argc, int line);
Value b_dict_items(const Value* args, int argc, int line);
Value b_dict_merge(const Value* args, int argc, int line);
Value b_dict_pick(const Value* args, int argc, int line);
Value b_dict_omit(const Value* args, int argc, int line);

// set_builtins.cpp
Value b_set_union(const Value* args, int argc, int line);
Value b_set_intersection(const Value* args, int argc, int line);
Value b_set_difference(const Value* args, int argc, int line);
Value b_set_symmetric_difference(const Value* args, int argc, int line);
Value b_set_is_subset(const Value* args, int argc, int line);
Value b_set_is_superset(const Value* args, int argc, int line);

// stream_builtins.cpp
Value b_stream_from(const Value* args, int argc, int line);
Value b_stream_lines(const Value* args, int argc, int line);
Value b_stream_next(const Value* args, int argc, int line);
Value b_stream_count(const Value* args, int argc, int line);
Value b_stream_take(const Value* args, int argc, int line);
Value b_stream_skip(const Value* args, int argc, int line);
Value b_stream_collect(const Value* args, int argc, int line);
Value b_stream_batch(const Value* args, int argc, int line);
Value b_stream_window(const Value* args, int argc, int line);
Value b_stream_map(const Value* args, int argc, int line);
Value b_stream_filter(const Value* args, int argc, int line);
Value b_stream_join(const Value* args, int argc, int line);
Value b_stream_sum(const Value* args, int argc, int line);
Value b_stream_avg(const Value* args, int argc, int line);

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
