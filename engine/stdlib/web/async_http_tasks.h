// The bodies of asynchronous HTTP tasks. They run on worker threads over
// plain text prepared on the script thread: curl runs through the
// cancellable runner (cancelling kills its process group), file URLs are
// read in pieces with the token looked at between them. A transfer curl
// reports as failed fails the task with curl's reason.
#pragma once

#include <string>

#include "stdlib/async/cancellation.h"
#include "stdlib/web/http_client.h"

namespace ZevoStd {

// The whole body of an async_http_get task.
std::string async_http_get_send(const std::string& url, int line, const AsyncCancellationToken& token);

// The whole body of an async_http_request task.
std::string async_http_request_send(const HttpPlan& plan, int line, const AsyncCancellationToken& token);

// A new file "zevo_async_http_request_<pid>_<n>.body" in the temporary
// folder holding exactly body, created exclusively with mode 0600.
std::string async_write_request_body_temp(const std::string& body, int line);

// A file URL's content, at most 64 MiB; failures name the builtin `name`.
std::string async_read_text_file_cancellable(const std::string& path, int line, const char* name,
                                             const AsyncCancellationToken& token);

}  // namespace ZevoStd
