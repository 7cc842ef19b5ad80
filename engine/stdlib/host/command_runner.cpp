/*
 * Adapts the platform's child-capture calls to what builtins want: a CommandCapture, or just its
 * output text. The plain runners hand the command straight to zevo_run_shell_capture. The
 * cancellable ones meet in run_capture_argv_cancellable_status, which fills a ZevoCancellableRun,
 * runs it, and turns every ending except a finished one into an exception.
 */
#include "stdlib/host/command_runner.h"

#include <stdexcept>
#include <utility>

#include "platform/child_capture.h"

namespace ZevoStd {

CommandCapture run_capture_command_status(const std::string& command) {
    ZevoCapture c = zevo_run_shell_capture(command);
    // Folds every negative status into -1, while 0 or 137 passes through unchanged.
    return CommandCapture{c.status < 0 ? -1 : c.status, std::move(c.output)};
}

std::string run_capture_command(const std::string& command) { return run_capture_command_status(command).output; }

std::string run_capture_command(const std::string& command, const std::vector<std::string>& drop_env) {
    return zevo_run_shell_capture(command, drop_env).output;
}

CommandCapture run_capture_argv_cancellable_status(const std::vector<std::string>& argv,
                                                   const std::vector<std::string>& extra_env,
                                                   const AsyncCancellationToken& token,
                                                   std::uint64_t max_output_bytes, std::int64_t timeout_ms,
                                                   bool require_job_isolation,
                                                   const std::vector<std::string>& drop_env) {
    // A request that is already pending ends here, before anything is started. A token without
    // state skips the test.
    if (token.state && token.state->cancel_requested.load(std::memory_order_acquire)) throw AsyncCancelled{};
    // Must stay alive until zevo_run_cancellable returns, because run borrows its fd.
    const AsyncCancelWake wake(token);
    ZevoCancellableRun run;
    run.cancel_wake_fd = wake.fd();
    run.argv = argv;
    run.extra_env = extra_env;
    run.drop_env = drop_env;
    // Points at the live flag instead of copying its value, so a request made during the run can
    // be seen. It is null when the token has no state.
    run.cancel = token.state ? &token.state->cancel_requested : nullptr;
    run.max_output_bytes = max_output_bytes;
    run.timeout_ms = timeout_ms;
    run.require_isolation = require_job_isolation;
    ZevoCancellableResult r = zevo_run_cancellable(run);
    switch (r.end) {
    case ZevoRunEnd::finished:
        return CommandCapture{r.capture.status, std::move(r.capture.output)};
    case ZevoRunEnd::cancelled:
        throw AsyncCancelled{};
    case ZevoRunEnd::timed_out:
        throw std::runtime_error("async subprocess timed out after " + std::to_string(timeout_ms) + " ms");
    case ZevoRunEnd::over_limit:
        throw std::runtime_error("async command output exceeded " + std::to_string(max_output_bytes) +
                                 " byte limit");
    case ZevoRunEnd::pipe_failed:
        throw std::runtime_error("cannot create async command pipe");
    case ZevoRunEnd::isolation_failed:
        throw std::runtime_error("cannot establish async subprocess job isolation");
    // Goes on to the throw below, which also covers a value of r.end that no case names.
    case ZevoRunEnd::start_failed:
        break;
    }
    throw std::runtime_error("cannot start async command");
}

CommandCapture run_capture_command_cancellable_status(const std::string& command,
                                                      const AsyncCancellationToken& token,
                                                      std::uint64_t max_output_bytes, std::int64_t timeout_ms,
                                                      bool require_job_isolation) {
    // The command stays one argv element, so the shell does all the parsing. drop_env keeps its
    // empty default.
    return run_capture_argv_cancellable_status({"/bin/sh", "-c", command}, {}, token, max_output_bytes, timeout_ms,
                                               require_job_isolation);
}

}  // namespace ZevoStd
