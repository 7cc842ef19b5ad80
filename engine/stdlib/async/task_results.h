// What the async builtins share on top of the runtime: reading id and
// timeout arguments, submitting a body, describing a task, and reading a
// finished task's outcome exactly once.
#pragma once

#include <cstdint>
#include <string>

#include "stdlib/async/async_runtime.h"
#include "vm/value.h"

namespace ZevoStd {

// A finite integral number in the int32 range; else need_num's message or
// "<name>(): arg <index+1> must be an integer id". Zero and negative ids
// pass (they are simply never found).
std::int32_t async_id_arg(const char* name, const Value& v, int index, int line);

// A timeout or duration in whole milliseconds: a finite number from 0 to
// 2^63, truncated toward zero; INT64_MAX stands for "too large to count",
// which async_deadline_after_ms turns into no deadline. Otherwise need_num's
// message or "<name>(): <what> must be a finite non-negative number".
std::int64_t async_millis_arg(const char* name, const char* what, const Value& v, int index, int line);

// Submits through the process-wide runtime; the id as a script number.
Value async_store_task(AsyncBody body, std::int32_t scope, const char* name, int line);

// The status dictionary of an id; `task` empty when nothing is tracked.
Value async_status_dict(std::int32_t id, const AsyncTaskPtr& task);

// Removes a terminal task from `runtime` and returns its result as a
// string, or throws its failure; "<name>(): task was already consumed" when
// it has left the table meanwhile.
Value async_consume_result(AsyncRuntime& runtime, const char* name, int line, const AsyncTaskPtr& task);

// A copy of a succeeded task's result; otherwise throws "<name>(): task <id>
// cancelled", "... failed[: error]" or "<name>(): task is not ready".
std::string async_result_or_throw(const char* name, int line, AsyncTask& task);

// The same for a task already removed from the table: the result is moved
// out instead of copied, as nothing can read it again.
std::string async_take_result_or_throw(const char* name, int line, AsyncTask& task);

}  // namespace ZevoStd
