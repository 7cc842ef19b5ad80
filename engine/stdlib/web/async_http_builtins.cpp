// async_http_get and async_http_request: an HTTP request as a task. The
// specification is checked and encoded here; the task holds plain text.

#include <memory>
#include <string>

#include "stdlib/async/task_results.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/web/async_http_tasks.h"

namespace ZevoStd {

namespace {

// The url is checked and moved into the closure here, so a wrong argument fails the call itself
// and no task is stored. The closure owns its text and needs nothing from args later. Without a
// second argument the scope is 0.
Value b_async_http_get(const char* self, const Value* args, int argc, int line) {
    std::string url = need_str(self, args[0], 0, line);
    const std::int32_t scope = argc == 2 ? async_id_arg(self, args[1], 1, line) : 0;
    return async_store_task(
        [url = std::move(url), line](const AsyncCancellationToken& token) {
            return async_http_get_send(url, line, token);
        },
        scope, self, line);
}

// http_plan_checked turns the specification into plain data before the task is stored, so the
// closure holds no script value. The shared pointer to const lets copies of the closure share one
// plan that none of them can change.
Value b_async_http_request(const char* self, const Value* args, int argc, int line) {
    auto plan = std::make_shared<const HttpPlan>(http_plan_checked(args[0], self, true, line));
    const std::int32_t scope = argc == 2 ? async_id_arg(self, args[1], 1, line) : 0;
    return async_store_task(
        [plan = std::move(plan), line](const AsyncCancellationToken& token) {
            return async_http_request_send(*plan, line, token);
        },
        scope, self, line);
}

constexpr BuiltinEntry kEntries[] = {
    named<"async_http_get", b_async_http_get, 1, 2>("async_http_get(url, [scope_id])",
        "Starts an HTTP GET as an async task."),
    named<"async_http_request", b_async_http_request, 1, 2>("async_http_request(spec, [scope_id])",
        "Starts an HTTP request as an async task."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_http_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
