// `exit` normally ends the process. A host that runs several scripts in one
// process (the test runner) asks for it to unwind instead: the VM then
// throws ScriptExit, which no script `try` sees, out of JitVM::run.
#pragma once

struct ScriptExit {};

// Whether `exit` throws ScriptExit instead of ending the process.
inline bool& zevo_exit_unwinds() noexcept {
    static bool unwinds = false;
    return unwinds;
}

// Ends the script as `exit` does: flushes the streams, then ends the process
// with status 0, or throws ScriptExit when the host asked for that.
[[noreturn]] void zevo_exit_now();
