// The script values of task scopes, shared by the scope builtins.
#pragma once

#include <cstdint>
#include <vector>

#include "stdlib/async/async_runtime.h"
#include "vm/value.h"

namespace ZevoStd {

// {id, known, open, closing, total, queued, running, ready, succeeded,
// failed, cancelled} of a scope and its listed members.
Value async_scope_status_value(std::int32_t id, bool known, bool open, const std::vector<AsyncTaskPtr>& members);

// The whole of async_scope_close (cancel set) and async_scope_join: the
// close result, or the status plus closed false and timed_out true when the
// members did not all finish in time.
Value async_close_scope_value(const char* name, const Value* args, int argc, int line, bool cancel);

}  // namespace ZevoStd
