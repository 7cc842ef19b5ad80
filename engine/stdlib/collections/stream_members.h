/*
 * Lets scripts reach the stream builtins as members of `stream`, through a constant table that
 * pairs each accepted spelling with a builtin name. It is data only, and the work is done by the
 * builtins it names.
 */
#pragma once
// The members of `stream` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// The second string of each row has to match a name registered in stream_builtins.cpp exactly, as
// the compiler does not compare them. Rows with a third string carry the call signature; the full
// stream_ spellings go without one.
inline constexpr auto kStream = std::to_array<ModuleMember>({
    {"from", "stream_from", "stream.from(array_or_text)"},
    {"next", "stream_next", "stream.next(stream)"},
    {"collect", "stream_collect", "stream.collect(stream)"},
    {"take", "stream_take", "stream.take(stream, count)"},
    {"batch", "stream_batch", "stream.batch(stream, size)"},
    {"map", "stream_map", "stream.map(stream, path, [fallback])"},
    {"filter", "stream_filter", "stream.filter(stream, criteria)"},
    {"window", "stream_window", "stream.window(stream, size, [step])"},
    {"skip", "stream_skip", "stream.skip(stream, count)"},
    {"count", "stream_count", "stream.count(stream)"},
    {"join", "stream_join", "stream.join(stream, [separator])"},
    {"sum", "stream_sum", "stream.sum(stream, [path])"},
    {"avg", "stream_avg", "stream.avg(stream, [path])"},
    {"lines", "stream_lines", "stream.lines(path)"},
    {"stream_from", "stream_from"},
    {"stream_next", "stream_next"},
    {"stream_collect", "stream_collect"},
    {"stream_take", "stream_take"},
    {"stream_batch", "stream_batch"},
    {"stream_map", "stream_map"},
    {"stream_filter", "stream_filter"},
    {"stream_window", "stream_window"},
    {"stream_skip", "stream_skip"},
    {"stream_count", "stream_count"},
    {"stream_join", "stream_join"},
    {"stream_sum", "stream_sum"},
    {"stream_avg", "stream_avg"},
    {"stream_lines", "stream_lines"},
});

}  // namespace ZevoStd::members
