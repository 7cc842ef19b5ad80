/*
 * Runs a script under a line-stop debugger and keeps the debugger's event lines distinct from the
 * script's own error output. The session arms the VM's stop state before the run; at a stop the VM
 * calls back, an event is written, and the script stays blocked until a command is read from
 * standard input. That command sets the step flag for the next stop, resumes, or ends the process.
 * The output filter works byte by byte, holding back the start of a line only while it could still
 * become the event prefix.
 */
#include "cli/debug_protocol.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "cli/error_report.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "platform/stderr_relay.h"
#include "vm/vm.h"

namespace zevo::cli {

namespace {

bool has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

}  // namespace

DebugCommand read_debug_command(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        // Words are looked for anywhere in the line, so a bare word and a JSON request both match.
        // The tests run in order: a line holding both "next" and "continue" steps. All three step
        // words give the same line step, and a line with none of the words is skipped.
        if (has(line, "next") || has(line, "stepIn") || has(line, "stepOut")) return DebugCommand::kStep;
        if (has(line, "disconnect") || has(line, "terminate")) return DebugCommand::kTerminate;
        if (has(line, "continue") || has(line, "resume")) return DebugCommand::kResume;
    }
    return DebugCommand::kResume;
}

// A second finish is harmless: with nothing held, it only syncs the target.
ScriptOutputFilter::~ScriptOutputFilter() { finish(); }

void ScriptOutputFilter::finish() {
    std::string out;
    out.swap(held_);
    emit(out);
    target_->pubsync();
}

void ScriptOutputFilter::emit(std::string_view bytes) {
    // Calling back() on an empty view is undefined, and an empty write must not change
    // line_start_.
    if (bytes.empty()) return;
    target_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    line_start_ = bytes.back() == '\n';
}

// Bytes are held only at a line start. "@@x" is held for two bytes, then released unchanged at
// "x"; the 14th byte of the full prefix completes the match and sends a backslash out first. Once
// a line has begun with anything else, its bytes pass straight through.
void ScriptOutputFilter::put(char c) {
    if (!line_start_) {
        emit(std::string_view(&c, 1));
        return;
    }
    held_ += c;
    const std::string_view prefix = kDebugEventPrefix;
    if (held_.size() < prefix.size() && prefix.compare(0, held_.size(), held_) == 0) return;
    if (held_ == prefix) emit("\\");
    std::string out;
    out.swap(held_);
    emit(out);
}

int ScriptOutputFilter::overflow(int c) {
    // An eof argument carries no byte to write; not_eof then returns a value that still means
    // success.
    if (c != traits_type::eof()) put(static_cast<char>(c));
    return traits_type::not_eof(c);
}

std::streamsize ScriptOutputFilter::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
}

// Held bytes stay held: flushing them could let the rest of the prefix
// follow later.
int ScriptOutputFilter::sync() { return target_->pubsync(); }

void ScriptOutputFilter::end_script_line() {
    // A held "@@" goes out as "@@" plus a newline, so later bytes can no longer complete it to the
    // prefix. At a clean line start nothing is added, which avoids blank lines.
    if (!held_.empty() || !line_start_) {
        std::string out;
        out.swap(held_);
        out += '\n';
        emit(out);
    }
    target_->pubsync();
}

DebugSession::DebugSession(std::istream& in, std::ostream& events, JitDebugStops& stops)
    : in_(in), events_(events), stops_(stops) {}

void DebugSession::configure_from_environment() {
    breakpoints = parse_debug_breakpoints(std::getenv("ZEVO_DEBUG_BREAKPOINTS"));
    stop_on_entry = env_flag_enabled("ZEVO_DEBUG_STOP_ON_ENTRY");
    break_on_exception = env_flag_enabled("ZEVO_DEBUG_BREAK_ON_EXCEPTION");
}

void DebugSession::arm() {
    // The set has no order; the sort hands over an ascending list without duplicates.
    stops_.lines.assign(breakpoints.begin(), breakpoints.end());
    std::sort(stops_.lines.begin(), stops_.lines.end());
    // Stopping on entry is a step to the first line.
    stops_.step = stop_on_entry;
    stops_.on_exception = break_on_exception;
}

void DebugSession::on_stop(const JitDebugSnapshot& snapshot) {
    // The entry stop also has the step flag set by arm(), so entry is tested first. Both flags are
    // cleared before waiting, because the command may set the step flag again. A step that lands
    // on a breakpoint line is reported as "step".
    const char* reason = entry_pending_ && stop_on_entry ? "entry"
                         : stops_.step                   ? "step"
                                                         : "breakpoint";
    entry_pending_ = false;
    stops_.step = false;
    emit_stopped(reason, snapshot, "");
    wait_for_command();
}

void DebugSession::on_uncaught(const JitThrow& error) {
    if (!break_on_exception) return;
    JitDebugSnapshot at = stops_.has_uncaught ? stops_.uncaught : JitDebugSnapshot{};
    // A snapshot without a positive line takes the line of the error itself.
    if (at.line <= 0) at.line = error.line;
    emit_stopped("exception", at, translate_error_codes(error.message));
    wait_for_command();
}

void DebugSession::emit_terminated() {
    events_ << kDebugEventPrefix << "{\"event\":\"terminated\"}\n" << std::flush;
}

void DebugSession::emit_stopped(const char* reason, const JitDebugSnapshot& snapshot,
                                const std::string& description) {
    // The line is built whole and flushed once, since the relay treats each flush as one event
    // line.
    std::string line = kDebugEventPrefix;
    line += debug_stopped_json(reason, snapshot, description);
    line += '\n';
    events_ << line << std::flush;
}

void DebugSession::wait_for_command() {
    switch (read_debug_command(in_)) {
        case DebugCommand::kStep: stops_.step = true; break;
        case DebugCommand::kResume: break;
        case DebugCommand::kTerminate:
            // The editor ends the session: no terminated event, nothing more
            // than what the script already wrote.
            std::cout.flush();
            zevo_stderr_relay_finish();
            // _Exit runs no destructors or exit handlers and flushes no streams, so the output and
            // the relay are finished by hand just before.
            std::_Exit(0);
    }
}

int run_debug_session(JitVM& vm, JitChunk& chunk, const std::string& source) {
    // Events keep the real standard error; all else written there (the
    // script by any route, error reports) is relayed and escaped.
    std::streambuf* const event_buffer = start_script_error_relay();
    if (!event_buffer) {
        std::cerr << "[Error] Cannot start the debug protocol: standard error cannot be relayed\n";
        return 1;
    }
    std::ostream events(event_buffer);
    DebugSession session(std::cin, events, vm.debug_stops);
    session.configure_from_environment();
    // Must come before keep_lines_of, which works on the line list that arm() fills.
    session.arm();
    // With no line left to stop at the run takes the plain interpreter loop.
    vm.debug_stops.keep_lines_of(chunk);
    // Native code would skip the per-instruction callback.
    vm.jit_enabled = false;
    vm.debug_hook = [&session](const JitDebugSnapshot& snapshot) { session.on_stop(snapshot); };
    // The hook points at this frame's session: never leave it behind.
    struct HookReset {
        JitVM& vm;
        ~HookReset() { vm.debug_hook = nullptr; }
    } reset{vm};
    try {
        vm.run(chunk);
    } catch (const JitThrow& e) {
        // The hook is cleared before the exception stop and the report, so neither can call back
        // into the session.
        vm.debug_hook = nullptr;
        session.on_uncaught(e);
        report_runtime_error(source, e);
        session.emit_terminated();
        return 1;
    }
    vm.debug_hook = nullptr;
    session.emit_terminated();
    return 0;
}

}  // namespace zevo::cli
