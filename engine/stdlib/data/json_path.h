#pragma once
// JSON paths ($.user.tags[0], items[2]["a b"]), deep copy and merge patch.
// Lookups return slots inside the root's containers; the changing
// operations work on deep copies and never touch their arguments. Every walk
// is bounded by kJsonMaxDepth, so a value holding itself ends in a JitThrow.

#include <cstdint>
#include <string>
#include <vector>

#include "vm/value.h"

namespace ZevoStd {

struct JsonPathToken {
    bool is_index = false;
    std::string key;     // key steps
    uint64_t index = 0;  // index steps
};

// The slot holding what path addresses inside root, or null when absent.
// Syntax errors in the steps read before an absent one are thrown as
// "<name>(): <message>" at line.
const Value* json_path_find(const Value& root, const std::string& path, int line, const char* name);

// Every step of path, checking the whole path.
std::vector<JsonPathToken> json_path_tokenize(const std::string& path, int line, const char* name);

// pos is on the opening quote; leaves pos just past the closing bracket.
std::string json_path_parse_quoted_key(const std::string& path, uint64_t& pos, int line, const char* name);

[[noreturn]] void json_path_fail(const char* name, const std::string& message, int line);

// Arrays and dicts copied all the way down; everything else shared. A value
// nested too deeply (or holding itself) throws "<name>(): ..." at line.
Value json_deep_copy(const Value& v, int line = 0, const char* name = "json_deep_copy");

// Removes what tokens[start..] address inside the value in slot; a step that
// does not fit changes nothing.
void json_delete_path_in_place(Value& slot, const std::vector<JsonPathToken>& tokens, std::size_t start);

// RFC 7396 merge with nil as null; the result shares no container with
// either argument.
Value json_merge_patch_value(const Value& target, const Value& patch, int line = 0,
                             const char* name = "json_merge_patch");

}  // namespace ZevoStd
