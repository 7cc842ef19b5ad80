/*
 * Ties the names a script can write after `array.` to the names of the builtins behind them, as
 * constant data with no logic of its own. Each row holds the spelling, then the builtin's name
 * and, in some rows, a usage text. Several spellings may share one builtin, so a change to a
 * builtin's name has to be made in each row that carries it.
 */
#pragma once
// The members of `array` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// Row order matters, since completion follows it. std::to_array takes the length from the rows, so
// adding one needs no count changed. `len`, `length` and `size` all lead to "length".
inline constexpr auto kArray = std::to_array<ModuleMember>({
    {"len", "length", "array.len(array)"},
    {"length", "length", "array.length(array)"},
    {"size", "length", "array.size(array)"},
    {"slice", "slice", "array.slice(array, start, [end])"},
    {"sort", "sort", "array.sort(array)"},
    {"reverse", "reverse", "array.reverse(array)"},
    {"concat", "concat", "array.concat(array, ...)"},
    {"push", "push", "array.push(array, value, ...)"},
    {"pop", "pop", "array.pop(array)"},
    {"clone", "clone", "array.clone(array)"},
    {"contains", "contains", "array.contains(array, value)"},
    {"index_of", "indexOf", "array.index_of(array, value)"},
    {"sum", "array_sum", "array.sum(array)"},
    {"avg", "array_avg", "array.avg(array)"},
    {"unique", "array_unique", "array.unique(array)"},
    {"flatten", "array_flatten", "array.flatten(array, [depth])"},
    {"range", "array_range", "array.range(end) | array.range(start, end, [step])"},
    {"chunk", "array_chunk", "array.chunk(array, size)"},
    {"zip", "array_zip", "array.zip(array, ...)"},
    {"repeat", "array_repeat", "array.repeat(value, count)"},
    {"min", "array_min"},
    {"max", "array_max"},
    {"array_sum", "array_sum"},
    {"array_avg", "array_avg"},
    {"array_min", "array_min"},
    {"array_max", "array_max"},
    {"array_unique", "array_unique"},
    {"array_flatten", "array_flatten"},
    {"array_range", "array_range"},
    {"array_chunk", "array_chunk"},
    {"array_zip", "array_zip"},
    {"array_repeat", "array_repeat"},
    {"copy", "clone"},
    {"index", "indexOf"},
    {"average", "array_avg"},
    {"chunks", "array_chunk"},
});

}  // namespace ZevoStd::members
