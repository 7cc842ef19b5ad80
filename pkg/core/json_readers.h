#pragma once
// Single-key readers over JSON text. Each finds the first place anywhere in
// the text (whatever object or depth it lies in) where a double-quoted key
// is followed by blanks, a colon, blanks and a value of one shape, and
// returns that value. They never look at the surrounding structure: callers
// that want one object's field narrow the text first (json_object_field).
//
// Each is a linear scanner that finds exactly what the regular expression
// "\"" key "\"\s*:\s*" + value pattern would find (leftmost match, greedy
// with backtracking), where \s is one of the six ASCII white-space bytes and
// a JSON string value is "((?:\\.|[^"])*)". No reader recurses or backtracks
// over the text, so long values and long texts cost one pass.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZevoPkg {

// "([^"]*)": the raw text up to the next double quote, not unescaped.
std::string manifest_field(std::string_view text, std::string_view key, std::string_view fallback);
// A JSON string, unescaped.
std::string manifest_string_field(std::string_view text, std::string_view key, std::string_view fallback,
                                  bool* found = nullptr);
// The bare words true or false.
bool manifest_bool_field(std::string_view text, std::string_view key, bool fallback, bool* found = nullptr);
bool json_bool_field_near(std::string_view text, std::string_view key, bool fallback);
// A string value (truthy_manifest_value of it) or else, with key and word
// in any letter case, true, false, 1 or 0.
bool manifest_bool_option(std::string_view text, std::string_view key, bool fallback, bool& found);
// -?[0-9]+(\.[0-9]+)? as a double (no exponent: 1e5 reads as 1). A number
// beyond the double range throws std::out_of_range("stod").
double manifest_number_field(std::string_view text, std::string_view key, double fallback,
                             bool* found = nullptr);
// [0-9]+(\.[0-9]+)? as written; `out` is left alone when absent.
bool json_number_field_text(std::string_view text, std::string_view key, std::string& out);
// The same with an optional sign before it.
bool json_signed_number_text(std::string_view text, std::string_view key, std::string& out);
// The string elements of the array up to its first ']', unescaped; other
// elements are skipped.
std::vector<std::string> manifest_string_array(std::string_view text, std::string_view key);
// The string-to-string members of the object up to its first '}',
// unescaped; other members are skipped.
std::vector<std::pair<std::string, std::string>> manifest_string_object(std::string_view text,
                                                                        std::string_view key,
                                                                        bool* found = nullptr);
// The text strictly between the object's braces, matched by depth with
// strings skipped; empty when absent or unbalanced.
std::string json_object_field(std::string_view text, std::string_view key);

// Where the first JSON string value of key lies: [begin, end) is its body
// as written, escapes included. False when there is none.
bool find_string_value(std::string_view text, std::string_view key, std::size_t& begin, std::size_t& end);

// Where the first object of key lies, up to its first '}' as
// "\{([^}]*)\}" finds it: [begin, end) is the body between the braces.
bool find_object_body(std::string_view text, std::string_view key, std::size_t& begin, std::size_t& end);

// For the '{' at `open`: the index of the '}' that closes it when the
// object holds no other brace outside its strings (a flat record), else
// npos. Strings are skipped with their escapes.
std::size_t flat_object_end(std::string_view text, std::size_t open);
// Each flat object of the text, left to right, without overlap.
void for_each_flat_object(std::string_view text, const std::function<void(std::string_view)>& visit);

}  // namespace ZevoPkg
