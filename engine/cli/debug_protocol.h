// The editor debug protocol: a line-stop debugger driven over the process's
// standard streams. Events go to standard error as "@@ZEVO_DEBUG@@" + one
// JSON object per line; commands come from standard input, one per line.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bytecode/chunk.h"
#include "vm/debug_snapshot.h"
#include "vm/jit_throw.h"

class JitVM;

namespace zevo::cli {

inline constexpr const char* kDebugEventPrefix = "@@ZEVO_DEBUG@@";

// Breakpoint lines from a comma-separated list; pieces that hold no number,
// are out of the 32-bit range or below 1 are skipped. Null gives none.
std::unordered_set<std::int32_t> parse_debug_breakpoints(const char* value);

// A strict JSON string literal: every control byte escaped, ill-formed
// UTF-8 replaced by U+FFFD, so a value can never break its event line.
void write_debug_json_string(std::string& out, const std::string& text);

// "[...]" of {"name","value"[,"children"]} objects.
std::string debug_vars_json(const std::vector<JitDebugVar>& vars);

// The stopped event line, without the trailing newline.
std::string debug_stopped_json(const std::string& reason, const JitDebugSnapshot& snapshot,
                               const std::string& description);

enum class DebugCommand { kResume, kStep, kTerminate };

// Reads lines until one resumes; end of input resumes.
DebugCommand read_debug_command(std::istream& in);

// What the script writes to the stream the events share, kept apart from
// them: a line of the script's that begins with the event prefix is written
// with a backslash before it, so only the debugger's own lines begin with it.
class ScriptOutputFilter : public std::streambuf {
public:
    explicit ScriptOutputFilter(std::streambuf* target) : target_(target) {}
    ~ScriptOutputFilter() override;
    ScriptOutputFilter(const ScriptOutputFilter&) = delete;
    ScriptOutputFilter& operator=(const ScriptOutputFilter&) = delete;

    // Before an event: what was held back goes out, and a line the script
    // left open is ended, so the event starts a line of its own.
    void end_script_line();
    // At the end: what was held back goes out as it is.
    void finish();

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void put(char c);
    void emit(std::string_view bytes);

    std::streambuf* target_;
    std::string held_;  // the start of a line that may still become the prefix
    bool line_start_ = true;
};

// The stop logic of one run: when to stop, what to write, what was asked.
// The per-line test itself is the VM's (`stops`): the session arms it
// before the run and changes its step flag at each stop.
class DebugSession {
public:
    DebugSession(std::istream& in, std::ostream& events, JitDebugStops& stops);

    std::unordered_set<std::int32_t> breakpoints;
    bool stop_on_entry = false;
    bool break_on_exception = false;

    // Reads the breakpoints and both flags from the environment.
    void configure_from_environment();
    // Hands the breakpoints and flags to `stops`; before the run.
    void arm();

    // The VM's debugger callback, at a new line where `stops` stops.
    void on_stop(const JitDebugSnapshot& snapshot);
    // An uncaught script exception ended the run (only stops when asked to).
    void on_uncaught(const JitThrow& error);
    void emit_terminated();

private:
    void emit_stopped(const char* reason, const JitDebugSnapshot& snapshot, const std::string& description);
    void wait_for_command();

    std::istream& in_;
    std::ostream& events_;
    JitDebugStops& stops_;
    bool entry_pending_ = true;
};

// Gives the script a standard error of its own for the rest of the process:
// descriptor 2 becomes a pipe the engine relays through a ScriptOutputFilter,
// whatever route the bytes took (the streams, /dev/stderr, a child). Returns
// the stream buffer for event lines: each flush writes its line after all
// the script wrote before it, on a line of its own. Null when descriptor 2
// could not be relayed.
std::streambuf* start_script_error_relay();

// Runs the chunk on `vm` under the protocol (native code off). On a normal
// end writes the terminated event and returns 0. On an uncaught script
// exception: the exception stop when asked for, the error report against
// `source`, the terminated event, and 1.
int run_debug_session(JitVM& vm, JitChunk& chunk, const std::string& source);

}  // namespace zevo::cli
