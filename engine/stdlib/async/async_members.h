/*
 * A compile-time table that ties each script-visible member of `async` to the builtin behind it.
 * An entry holds three strings: the member's name, the builtin's name and the call form as text,
 * with optional arguments in square brackets. It holds names only, so a builtin that is renamed
 * elsewhere has to be renamed here as well.
 */
#pragma once
// The members of `async` and the builtin each calls, in completion order.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// std::to_array takes the length from the entries, so adding a row needs no count to be changed.
// Rows keep their listed order, which is the completion order, so a new row's place matters. Two
// names may share one builtin: `scope` and `scope_open` both lead to async_scope_open.
inline constexpr auto kAsync = std::to_array<ModuleMember>({
    {"cmd", "async_cmd", "async.cmd(command, [scope_id])"},
    {"ready", "async_ready", "async.ready(task_id)"},
    {"http_get", "async_http_get", "async.http_get(url, [scope_id])"},
    {"http_request", "async_http_request", "async.http_request(spec, [scope_id])"},
    {"sleep", "async_sleep", "async.sleep(milliseconds, [scope_id])"},
    {"zevo", "async_zevo", "async.zevo(spec, [scope_id])"},
    {"status", "async_status", "async.status(task_id)"},
    {"pending", "async_pending", "async.pending()"},
    {"forget", "async_forget", "async.forget(task_id)"},
    {"cleanup", "async_cleanup", "async.cleanup()"},
    {"cancel", "async_cancel", "async.cancel(task_id)"},
    {"cancelled", "async_cancelled", "async.cancelled(task_id)"},
    {"configure", "async_configure", "async.configure(workers, queue_capacity)"},
    {"limits", "async_limits", "async.limits()"},
    {"scope", "async_scope_open", "async.scope()"},
    {"scope_open", "async_scope_open", "async.scope_open()"},
    {"scope_attach", "async_scope_attach", "async.scope_attach(scope_id, task_id)"},
    {"scope_cancel", "async_scope_cancel", "async.scope_cancel(scope_id)"},
    {"scope_status", "async_scope_status", "async.scope_status(scope_id)"},
    {"scope_close", "async_scope_close", "async.scope_close(scope_id, [milliseconds])"},
    {"scope_join", "async_scope_join", "async.scope_join(scope_id, [milliseconds])"},
    {"await", "async_await", "async.await(task_id)"},
    {"await_timeout", "async_await_timeout", "async.await_timeout(task_id, milliseconds, [default])"},
    {"ready_all", "async_ready_all", "async.ready_all(task_ids)"},
    {"any", "async_any", "async.any(task_ids, [milliseconds], [default])"},
    {"all", "async_all", "async.all(task_ids)"},
    {"all_timeout", "async_all_timeout", "async.all_timeout(task_ids, milliseconds, [default])"},
});

}  // namespace ZevoStd::members
