#pragma once
// The schema language of script values (a type word, a rule dictionary or a
// field map), its validator and its conversion to JSON Schema. The LLM
// builtins call the validator and the converter directly.
//
// Schemas and values are walked recursively; both walks stop at
// kJsonMaxDepth levels, so a schema or value that holds itself ends in an
// orderly way (an error entry from the validator, a JitThrow from the
// converter).

#include <string>
#include <vector>

#include "vm/value.h"

namespace ZevoStd {

// Appends "path: message" for every finding; never throws for schema or
// value problems.
void schema_validate_into(const Value& value, const Value& schema, const std::string& path,
                          std::vector<std::string>& errors);

void schema_error(std::vector<std::string>& errors, const std::string& path, const std::string& message);
bool schema_type_matches(const Value& value, const std::string& word);
std::string schema_type_name(const Value& value);
bool schema_values_equal(const Value& a, const Value& b);
std::string schema_child_path(const std::string& path, const std::string& key);
bool schema_is_control_key(const std::string& key);
bool schema_json_schema_handled_key(const std::string& key);

// A JSON Schema value for schema; strict adds "additionalProperties": false
// to objects with properties. Throws JitThrow at line when the schema nests
// too deeply (or holds itself).
Value schema_to_json_schema_value(const Value& schema, bool strict, int line = 0);
std::string schema_json_schema_type(const std::string& word);
Value schema_json_schema_type_value(const Value& type);

}  // namespace ZevoStd
