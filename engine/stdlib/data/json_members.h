/*
 * Maps the member names of the script module json to the names of global builtins, as a table
 * fixed at compile time. A row holds the member, the builtin it stands for and, in the leading
 * group, the call form to display. The rows hold names rather than functions, so a member works
 * only while a builtin is registered under exactly that spelling.
 */
#pragma once
// The members of `json` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// Row order is visible to users, so a new member belongs where completion should list it, and a
// further spelling goes in the tail without a call form. Several members may share one builtin:
// schema_to_json_schema and to_json_schema both name schema_to_json_schema, and get_path and
// dict_get_path both name dict_get_path. The array length is deduced from the rows, so adding one
// needs no count changed.
inline constexpr auto kJson = std::to_array<ModuleMember>({
    {"parse", "json_parse", "json.parse(text)"},
    {"try_parse", "json_try_parse", "json.try_parse(text, [fallback])"},
    {"stringify", "json_stringify", "json.stringify(value)"},
    {"pretty", "json_pretty", "json.pretty(value, [indent])"},
    {"path", "json_path", "json.path(value, path, [default])"},
    {"get_path", "dict_get_path", "json.get_path(value, path, [default])"},
    {"has_path", "json_has_path", "json.has_path(value, path)"},
    {"merge_patch", "json_merge_patch", "json.merge_patch(target, patch)"},
    {"delete_path", "json_delete_path", "json.delete_path(value, path)"},
    {"set_path", "json_set_path", "json.set_path(value, path, new_value)"},
    {"schema_validate", "schema_validate", "json.schema_validate(value, schema)"},
    {"schema_errors", "schema_errors", "json.schema_errors(value, schema)"},
    {"schema_to_json_schema", "schema_to_json_schema", "json.schema_to_json_schema(schema, [strict])"},
    {"to_json_schema", "schema_to_json_schema", "json.to_json_schema(schema, [strict])"},
    {"template_render", "template_render", "json.template_render(text, data, [missing])"},
    {"pluck", "pluck", "json.pluck(array, path, [default])"},
    {"count_by", "count_by", "json.count_by(array, path)"},
    {"group_by", "group_by", "json.group_by(array, path)"},
    {"sort_by", "sort_by", "json.sort_by(array, path, [descending])"},
    {"jsonl_parse", "jsonl_parse", "json.jsonl_parse(text)"},
    {"jsonl_stringify", "jsonl_stringify", "json.jsonl_stringify(values, [final_newline])"},
    {"sse_parse", "sse_parse", "json.sse_parse(text)"},
    {"sse_data", "sse_data", "json.sse_data(text, [parse_json])"},
    {"csv_parse", "csv_parse", "json.csv_parse(text, [header])"},
    {"csv_stringify", "csv_stringify", "json.csv_stringify(rows, [header])"},
    {"ini_parse", "ini_parse", "json.ini_parse(text)"},
    {"ini_stringify", "ini_stringify", "json.ini_stringify(value)"},
    {"serialize", "serialize"},
    {"deserialize", "deserialize"},
    {"json_parse", "json_parse"},
    {"json_try_parse", "json_try_parse"},
    {"json_stringify", "json_stringify"},
    {"json_pretty", "json_pretty"},
    {"json_path", "json_path"},
    {"json_has_path", "json_has_path"},
    {"json_merge_patch", "json_merge_patch"},
    {"json_delete_path", "json_delete_path"},
    {"json_set_path", "json_set_path"},
    {"dict_get_path", "dict_get_path"},
});

}  // namespace ZevoStd::members
