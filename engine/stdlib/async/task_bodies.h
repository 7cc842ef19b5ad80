// The native bodies of the command and sleep tasks. Each runs on a worker
// thread, holds only plain text or numbers, and ends early when its token
// is cancelled (throwing AsyncCancelled).
#pragma once

#include <cstdint>
#include <string>

#include "stdlib/async/cancellation.h"

namespace ZevoStd {

// Runs the command through /bin/sh in its own process group (cancelling
// kills the group) and returns standard output and error interleaved; the
// exit status is dropped. More than 64 MiB of output fails the task.
std::string async_command_body(const std::string& command, const AsyncCancellationToken& token);

// Waits `ms` milliseconds in slices of at most 10 ms on the token's
// condition variable; INT64_MAX or a span the clock cannot hold waits until
// cancelled. Returns the empty text.
std::string async_sleep_body(std::int64_t ms, const AsyncCancellationToken& token);

}  // namespace ZevoStd
