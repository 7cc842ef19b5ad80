#pragma once
// Row matching shared by the database builtins and the stream filters: the
// equality of stored values and the dictionary check on criteria arguments.

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// Equality of values as the database compares them: identical words, numbers
// by numeric value, strings by bytes, arrays and dicts element by element.
// Everything else (a number and a boolean, two distinct functions) differs.
// Containers nested deeper than kJsonMaxDepth compare unequal, so two
// distinct self-holding containers cannot exhaust the stack.
bool db_value_equal(const Value& a, const Value& b);

// The value's dict, or JitThrow "<name>(): arg <index+1> must be a dict, got
// <display text>" at line.
GCDict* db_need_dict(const char* name, const Value& v, int index, int line);

// True when row is a dict holding every key of criteria with an equal value.
bool db_row_matches(const Value& row, const GCDict& criteria);

}  // namespace ZevoStd
