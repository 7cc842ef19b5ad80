#pragma once
// Row selection for db_query: criteria, a stable sort on a JSON path, and an
// offset/limit window.

#include <cstdint>

#include "vm/value.h"

class GCArray;
class GCDict;

namespace ZevoStd {

// The option's count: default when absent or nil; otherwise a number that is
// a non-negative integer below 2^64, else JitThrow "db_query(): option
// <option> must be a number" or "... must be a non-negative integer".
uint64_t db_query_nonnegative_option(const GCDict& options, const char* option, uint64_t fallback, int line);

// The selected rows of a query as a new array; criteria and options may be
// null (absent).
Value db_query_rows(const GCArray& rows, const GCDict* criteria, const GCDict* options, int line);

}  // namespace ZevoStd
