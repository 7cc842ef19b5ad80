#pragma once
// Math and vector, string, regular-expression and date builtins, and the one
// character rule the character-counting builtins share. Each builtin follows
// the BuiltinFn signature (see registry.h).

#include <cstdint>
#include <string_view>
#include <vector>

#include "vm/value.h"

namespace ZevoStd {

// math_builtins.cpp
Value b_abs(const char* self, const Value* args, int argc, int line);
Value b_cos(const char* self, const Value* args, int argc, int line);
Value b_sin(const char* self, const Value* args, int argc, int line);
Value b_tan(const char* self, const Value* args, int argc, int line);
Value b_sqrt(const char* self, const Value* args, int argc, int line);
Value b_ceil(const char* self, const Value* args, int argc, int line);
Value b_floor(const char* self, const Value* args, int argc, int line);
Value b_round(const char* self, const Value* args, int argc, int line);
Value b_sign(const char* self, const Value* args, int argc, int line);
Value b_pow(const char* self, const Value* args, int argc, int line);
Value b_max(const char* self, const Value* args, int argc, int line);
Value b_min(const char* self, const Value* args, int argc, int line);
Value b_clamp(const char* self, const Value* args, int argc, int line);

// vector_builtins.cpp
Value b_vec_norm(const char* self, const Value* args, int argc, int line);
Value b_vec_scale(const char* self, const Value* args, int argc, int line);
Value b_vec_add(const char* self, const Value* args, int argc, int line);
Value b_vec_dot(const char* self, const Value* args, int argc, int line);

// string_layout_builtins.cpp
Value b_string_pad_left(const char* self, const Value* args, int argc, int line);
Value b_string_pad_right(const char* self, const Value* args, int argc, int line);
Value b_string_repeat(const char* self, const Value* args, int argc, int line);
Value b_string_lines(const char* self, const Value* args, int argc, int line);
Value b_string_words(const char* self, const Value* args, int argc, int line);
Value b_text_chunks(const char* self, const Value* args, int argc, int line);

// Byte offsets of character ends, after a leading 0: one entry more than the
// text has characters, the last being its length. A lead byte starts a
// 2/3/4-byte character only when all its continuation bytes are present;
// any other byte is a character of its own.
std::vector<std::uint64_t> utf8_boundaries(std::string_view text);

// regex_builtins.cpp
Value b_regex_match(const char* self, const Value* args, int argc, int line);
Value b_regex_split(const char* self, const Value* args, int argc, int line);
Value b_regex_escape(const char* self, const Value* args, int argc, int line);
Value b_regex_capture(const char* self, const Value* args, int argc, int line);
Value b_regex_captures(const char* self, const Value* args, int argc, int line);
Value b_regex_find_all(const char* self, const Value* args, int argc, int line);
Value b_regex_replace(const char* self, const Value* args, int argc, int line);

// date_builtins.cpp
Value b_datetime_now(const Value* args, int argc, int line);
Value b_datetime_parse(const char* self, const Value* args, int argc, int line);
Value b_datetime_format(const char* self, const Value* args, int argc, int line);
Value b_datetime_utc_format(const char* self, const Value* args, int argc, int line);
Value b_datetime_parts(const char* self, const Value* args, int argc, int line);
Value b_datetime_add(const char* self, const Value* args, int argc, int line);
Value b_datetime_diff(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
