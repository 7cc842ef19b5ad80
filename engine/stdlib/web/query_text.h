#pragma once
// Query strings and form bodies: dictionaries to text and back. Builders
// write keys in sorted byte order, so the same dictionary always gives the
// same text; parsers give a key seen once a string and a key seen more than
// once an array of its strings in order.

#include <string>
#include <string_view>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// "k=v&..." with '%20' for a space. An array value gives one pair per
// element; nil gives "k="; a nested array or dict throws
// "<name>(): nested arrays or dicts are not supported as query values".
std::string query_build_from_dict(const GCDict* dict, int line, const char* name);
// The same with '+' for a space and "... as form values" in the error.
std::string form_build_from_dict(const GCDict* dict, int line, const char* name);

// Drops everything up to a first '?' and from a first '#', then parses the
// pairs. Escape errors are thrown under name.
Value query_parse_text(std::string text, int line, const char* name);
// The pairs of a form body; '?' and '#' are ordinary bytes.
Value form_parse_text(std::string_view text, int line, const char* name);

// Stores one parsed pair: a first occurrence as a string, a repeat turning
// the entry into an array of every value in order.
void parsed_dict_store(GCDict* out, std::string key, std::string value);

}  // namespace ZevoStd
