#pragma once
// Reading the few fields the server needs straight out of a raw JSON-RPC
// message, and escaping text for the answers it builds by concatenation.
// The readers know no nesting: a key is found at any depth and the first
// occurrence in the text that carries a value of the wanted kind wins. They
// are linear scanners, so multi-megabyte bodies cost one pass and no stack.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zevo::lsp {

// text made safe to stand between double quotes in JSON: ", \, LF, CR and
// tab get their short escapes, other bytes below 0x20 become \u00xx, every
// other byte (UTF-8 included) is copied.
std::string lsp_json_escape(std::string_view text);
void lsp_json_escape_into(std::string& out, std::string_view text);

// The first `"key" : -?digits` in text, saturated to 32 bits; fallback when
// there is none.
std::int32_t lsp_int_field(std::string_view text, std::string_view key, std::int32_t fallback);

// Every `"key" : -?digits` in text, in text order, each saturated.
std::vector<std::int32_t> lsp_int_fields(std::string_view text, std::string_view key);

// The first `"key" : "..."` in text, unescaped; empty when there is none.
std::string lsp_string_field(std::string_view text, std::string_view key);

// The message's own id (a member of the outermost object) as the exact
// JSON text sent (a string with its quotes, a number, or null); "null" when
// the message has none. An id that is no JSON as sent is made JSON: a
// string holding raw control bytes or bad escapes is escaped afresh, a
// number loses its leading zeros.
std::string lsp_message_id(std::string_view text);

// Whether the outermost object has an id member: a message without one is
// a notification and is never answered.
bool lsp_has_top_level_id(std::string_view text);

// The message's own method name, its escapes decoded; empty when there is
// none.
std::string lsp_message_method(std::string_view text);

// Decodes the JSON escapes of a raw string body (what stands between the
// quotes): \n \r \t \b \f, \uXXXX with surrogate pairs to UTF-8, any other
// escaped byte as itself; a trailing lone backslash stays.
std::string lsp_json_unescape(std::string_view raw);

// A decimal run (optional minus, digits) saturated to the 32-bit range.
std::int32_t lsp_saturating_int(std::string_view digits);

}  // namespace zevo::lsp
