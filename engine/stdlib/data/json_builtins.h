/*
 * Declares the JSON functions scripts can call, all with one signature, so a single table type can
 * hold them and each receives its called name, arguments, count and script line.
 */
#pragma once
// The JSON and JSON Lines builtins (registered by json_builtins.cpp).

#include "vm/value.h"

namespace ZevoStd {

Value b_json_parse(const char* self, const Value* args, int argc, int line);
Value b_json_try_parse(const char* self, const Value* args, int argc, int line);
Value b_json_stringify(const char* self, const Value* args, int argc, int line);
Value b_json_pretty(const char* self, const Value* args, int argc, int line);
Value b_jsonl_parse(const char* self, const Value* args, int argc, int line);
Value b_jsonl_stringify(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
