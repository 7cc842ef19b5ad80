#pragma once
// The script's own start (argv, argc, script_name) and cli_parse, a
// shell-like splitter and option sorter for command lines a script holds as
// text. Each builtin follows the BuiltinFn signature (see registry.h).

#include <string>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

Value b_argc(const char* self, const Value* args, int argc, int line);
Value b_argv(const char* self, const Value* args, int argc, int line);
Value b_script_name(const char* self, const Value* args, int argc, int line);
Value b_cli_parse(const char* self, const Value* args, int argc, int line);

// Whether word may be taken as the value of a preceding value-taking
// option: empty or one byte, not starting with a dash, or a dash followed by
// a digit or '.' (a negative number).
bool cli_is_value_token(const std::string& word);

// Records one occurrence of option name: the first is stored as is, a
// second turns the entry into an array of both, later ones append. An entry
// that already holds an array (the positional "args") is appended to.
void cli_add_value(GCDict* dict, std::string name, Value value);

}  // namespace ZevoStd
