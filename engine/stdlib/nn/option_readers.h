#pragma once
// Readers for one entry of a builtin's options dictionary. An option is
// unset when there is no dictionary, no such key, or the value is nil; an
// unset option gives the default unchecked. Wrong values throw
// "<name>(): option <key> must ..." at line.

#include <cstdint>
#include <string>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// The stored value of key (a nil value is found), or null when absent.
const Value* nn_dict_get(const GCDict* dict, const char* key);

bool nn_option_bool(const char* name, const GCDict* options, const char* key, bool fallback, int line);

// A finite number within [minimum, maximum]; the bounds print with "%f".
double nn_option_number(const char* name, const GCDict* options, const char* key, double fallback,
                        double minimum, double maximum, int line);

// A whole number within [minimum, maximum] (all at most 2^53 - 1).
uint64_t nn_option_integer(const char* name, const GCDict* options, const char* key, uint64_t fallback,
                           uint64_t minimum, uint64_t maximum, int line);

// text with ASCII A to Z made lower case; every other byte kept.
std::string nn_ascii_lower(std::string text);

// A string, ASCII-lower-cased; the default comes back as given.
std::string nn_option_string(const char* name, const GCDict* options, const char* key,
                             const std::string& fallback, int line);

}  // namespace ZevoStd
