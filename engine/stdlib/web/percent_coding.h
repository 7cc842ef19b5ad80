#pragma once
// Percent coding shared by the URL, query, form and cookie codecs. All of it
// works on bytes: nothing is read as UTF-8, nothing is normalised.

#include <string>
#include <string_view>

namespace ZevoStd {

// Every byte that is not an ASCII letter, digit or one of - . _ ~ becomes
// '%' and two upper-case hex digits.
std::string url_encode_text(std::string_view text);
// Appends the encoding of text to out; form_space writes a space as '+'.
void percent_encode_append(std::string& out, std::string_view text, bool form_space);

// '%' and two hex digits become one byte; '+' stands for a space. A bad
// escape throws JitThrow "<name>(): incomplete percent escape" or
// "<name>(): invalid percent escape" at line.
std::string url_decode_component(std::string_view text, int line, const char* name);
// The same with '+' left alone.
std::string url_percent_decode_text(std::string_view text, int line, const char* name);

}  // namespace ZevoStd
