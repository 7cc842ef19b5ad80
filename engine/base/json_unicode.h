#pragma once
// The pieces of JSON \uXXXX decoding that both programs' readers share.

#include <cstddef>
#include <string>

#include "base/utf8_append.h"

namespace ZevoStd {

// The four bytes at p as a code unit, or -1 when any is not a hex digit.
// The caller makes sure four bytes are there.
long json_hex4(const char* p) noexcept;

// Appends what the code unit of one \u escape names, `next` being just past
// its four digits: a high surrogate followed by \u and a low one joins it
// into one character, and what names no character (a lone surrogate)
// becomes '?'. Returns how many bytes after `next` were taken (0 or 6).
std::size_t append_json_code_unit(long unit, const char* next, const char* end, std::string& out);

}  // namespace ZevoStd
