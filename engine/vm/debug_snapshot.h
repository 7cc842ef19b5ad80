#pragma once
// What a debugger sees before an instruction runs: the position, the call
// stack innermost first with each frame's named registers, the globals, and
// every value rendered as a text tree of bounded size. A snapshot holds only
// text, never a Value or heap pointer, so a copy the debugger keeps stays
// valid after the VM moves on.

#include <cstdint>
#include <string>
#include <vector>

#include "vm/value.h"

class JitVM;
struct CallFrame;
struct JitChunk;
struct JitInst;

struct JitDebugVar {
    std::string name;
    std::string value;                  // display text of the value
    std::vector<JitDebugVar> children;  // members of a container, empty for scalars
};

struct JitDebugFrame {
    std::string function;
    std::int32_t line = 0;
    std::vector<JitDebugVar> locals;
};

struct JitDebugSnapshot {
    std::int32_t line = 0;
    std::uint64_t ip = 0;
    std::string function;
    std::vector<JitDebugFrame> frames;  // innermost first
    std::vector<JitDebugVar> globals;   // defined globals, global-index order
    std::vector<JitDebugVar> locals;    // named registers of the current frame
};

// When the debugger stops. Before each instruction the interpreter compares
// its line with last_line and does nothing more while they agree; a new
// line is tested against the step flag and the breakpoints, and only a stop
// builds a snapshot, so a run that never stops pays for no snapshot.
struct JitDebugStops {
    std::vector<std::int32_t> lines;  // breakpoint lines, ascending
    bool step = false;                // stop at the next new line
    bool on_exception = false;        // keep the picture of an uncaught exception
    std::int32_t last_line = -1;      // of the last instruction with a positive line

    // Whether any line can stop the run. Only a stop sets the step flag, so
    // a run that starts with neither breakpoints nor a step never stops at a
    // line and runs on the plain interpreter loop.
    bool may_stop() const noexcept { return step || !lines.empty(); }

    // Before an instruction of `line`: false for a line of 0 or less and for
    // the line already being run; otherwise records the line and says
    // whether to stop there.
    bool stops_at(std::int32_t line);

    // Drops the breakpoint lines no instruction of `chunk` (the whole run's
    // code, imports included) carries: they can never stop the run.
    void keep_lines_of(const JitChunk& chunk);

    // Set by the VM when an uncaught script exception leaves a run while
    // on_exception is set: the frames and variables at the throw, with the
    // position of the start of the line that threw.
    bool has_uncaught = false;
    JitDebugSnapshot uncaught;
};

namespace zevo::vm {

// Children per array, dictionary and tensor data list before the "..." entry.
inline constexpr std::size_t kDebugMaxChildren = 100;
// Depth of the deepest value that still gets children (0 = a variable).
inline constexpr int kDebugMaxChildDepth = 2;

// The frame's function: the function record's name, else the closure's own
// name, else "<lambda>"; a method's name or "<method>"; "<main>" at top level.
std::string debug_function_name(const CallFrame& frame);

// One rendered value; depth 0 for a variable, children at depth + 1.
JitDebugVar debug_var_for(const JitVM& vm, const std::string& name, Value value, int depth);

// The named registers of a frame at instruction `at`: the callable's own,
// and the block-scoped ones in scope there (at top level only those: the
// other top-level variables are globals). Without `at`, at the frame's
// pending call.
std::vector<JitDebugVar> debug_frame_locals(const JitVM& vm, const CallFrame& frame);
std::vector<JitDebugVar> debug_frame_locals(const JitVM& vm, const CallFrame& frame, std::uint64_t at);

// The whole picture before instruction `index` (the instruction `in` of
// `current`'s chunk) runs. `current` is the innermost active frame record.
JitDebugSnapshot build_debug_snapshot(const JitVM& vm, const JitInst& in, std::uint64_t index,
                                      const CallFrame& current);

// At a new line where vm.debug_stops stops: builds the snapshot and hands
// it to vm.debug_hook; nothing when no hook is installed. What the hook
// throws propagates.
void debug_before_instruction(JitVM& vm, const JitInst& in, std::uint64_t index, const CallFrame& current);

// An uncaught script exception is leaving a run with its frames still in
// place: when asked for, keeps their picture in vm.debug_stops.
void debug_note_uncaught(JitVM& vm);

}  // namespace zevo::vm
