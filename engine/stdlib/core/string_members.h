/*
 * Maps each name a script may use on `string` to the name of the builtin that does the work.
 * Several names can share one builtin: `len`, `length` and `size` all lead to `length`. Rows with
 * a third field carry the call text for completion, while the rows after them leave it out and add
 * accepted spellings.
 */
#pragma once
// The members of `string` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// The array's size is deduced from the rows, so adding one needs no count. Row order matters for
// the completion part. `slice` leads to a builtin of its own, whereas `sub` and `substring` share
// one.
inline constexpr auto kString = std::to_array<ModuleMember>({
    {"len", "length", "string.len(text)"},
    {"length", "length", "string.length(text)"},
    {"size", "length", "string.size(text)"},
    {"split", "split", "string.split(text, separator)"},
    {"join", "join", "string.join(array, separator)"},
    {"trim", "trim", "string.trim(text)"},
    {"upper", "upper", "string.upper(text)"},
    {"lower", "lower", "string.lower(text)"},
    {"contains", "contains", "string.contains(text, needle)"},
    {"starts_with", "startsWith", "string.starts_with(text, prefix)"},
    {"ends_with", "endsWith", "string.ends_with(text, suffix)"},
    {"index_of", "indexOf", "string.index_of(text, needle)"},
    {"sub", "substring", "string.sub(text, start, [end])"},
    {"replace", "replace", "string.replace(text, old, new)"},
    {"lines", "string_lines", "string.lines(text)"},
    {"words", "string_words", "string.words(text)"},
    {"repeat", "string_repeat", "string.repeat(text, count)"},
    {"pad_left", "string_pad_left", "string.pad_left(text, width, [fill])"},
    {"pad_right", "string_pad_right", "string.pad_right(text, width, [fill])"},
    {"chunks", "text_chunks", "string.chunks(text, [max_chars], [overlap])"},
    {"startsWith", "startsWith"},
    {"endsWith", "endsWith"},
    {"indexOf", "indexOf"},
    {"substring", "substring"},
    {"slice", "slice"},
    {"string_lines", "string_lines"},
    {"string_words", "string_words"},
    {"string_repeat", "string_repeat"},
    {"string_pad_left", "string_pad_left"},
    {"string_pad_right", "string_pad_right"},
});

}  // namespace ZevoStd::members
