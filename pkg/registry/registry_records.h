#pragma once
// The flat records registry files and answers hold (advisories, abuse
// reports): each a JSON object of string members with an "id", found
// wherever it stands in the text and written back in the two shapes the
// registry uses, one compact line or an indented block.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace ZevoPkg {

// Each object of the text, left to right and without overlap, that holds
// no other object (braces inside its strings are allowed, so free text the
// writers stored is found again) and has a string "id" member, with that id
// decoded.
void for_each_id_record(std::string_view text,
                        const std::function<void(std::string_view object, std::string id)>& visit);

// A key and its string value, written through json_escape.
using RecordField = std::pair<std::string_view, std::string_view>;

// {"key":"value",...} with no blank anywhere.
std::string compact_string_object(std::initializer_list<RecordField> fields);

// The indent and "{", then a line per field (the indent, two blanks,
// "key": "value", a comma on all but the last), then the indent and "}"
// with no line feed after it.
std::string indented_string_object(std::initializer_list<RecordField> fields, std::string_view indent);

}  // namespace ZevoPkg
