// Descriptor 2 as a pipe that a relay thread reads, so that everything the
// process and the children it starts write to standard error, by any route
// (the streams, /dev/stderr, /proc/self/fd/2, an inherited descriptor),
// passes one sink before it reaches the earlier standard error, which is
// kept on a private descriptor. The sink never runs twice at once.
#pragma once

#include <functional>
#include <string_view>

using ZevoStderrSink = std::function<void(std::string_view bytes)>;

// Starts the process's one relay. `finish` runs once at normal process exit,
// after a last drain, with the sink held. False (descriptor 2 unchanged)
// when it cannot start or already runs.
bool zevo_start_stderr_relay(ZevoStderrSink sink, std::function<void()> finish);

// Flushes both layers of standard error, passes to the sink all that the
// pipe holds (everything written before this call), then runs `then` before
// anything more reaches the sink. Without a relay it only runs `then`.
void zevo_stderr_relay_drain(const std::function<void()>& then);

// The last drain and `finish`, for a process about to end without exit
// handlers.
void zevo_stderr_relay_finish();

// Writes all bytes to the earlier standard error (descriptor 2 without a
// relay). Only from the sink or a drain's `then`.
void zevo_stderr_relay_write(std::string_view bytes);
