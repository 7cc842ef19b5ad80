// `s is s + x` in the interpreter's run copy of the code (vm/exec_code.h):
// the ADD writes the register whose value it extends. When every other
// instruction of the frame that reads that register either cannot keep
// the value (operators, tests, copies into registers nothing reads
// afterwards) or is a releasing MOVE, and no closure captures it, a string
// such an ADD made is held by that register alone. The ADD marks it owned,
// and its next run may append to it in place instead of copying it.
// Whatever copies it into a register read later (the releasing MOVE) or
// grows it as a chain's fresh string clears the mark.
//
// `s is s + x` on a global, in any frame, is `LOAD_GLOBAL t, g`, plain
// steps, `ADD d, t, x`, `STORE_GLOBAL d, g` with t and d dead afterwards:
// that ADD builds in place too, for the string the global alone holds.
// Every other load of g in the chunk releases it (the releasing load), and
// a chunk that starts running releases the strings its globals hold, which
// code run before it may have grown.
//
// Native code neither keeps nor releases ownership. A register it runs
// holds no owned string, as only the interpreter's ADDs make them; code
// that grows strings in place stays interpreted to keep that speed. A
// global may be loaded anywhere, so a copy whose frames native code may
// run grows only the globals that are appended string constants, and the
// code that loads those stays interpreted (exec_leaves_to_interpreter).
#pragma once

#include <cstdint>

#include "vm/exec_code.h"
#include "vm/gc.h"

namespace zevo::vm {

// The handlers of a releasing MOVE and a releasing global load, past every
// other one.
inline constexpr std::uint16_t kExecReleasingMove = static_cast<std::uint16_t>(kExecHandlerCount);
inline constexpr std::uint16_t kExecReleasingLoadGlobal = static_cast<std::uint16_t>(kExecHandlerCount + 1);
inline constexpr int kExecAllHandlerCount = kExecHandlerCount + 2;

// The ADD's flag, in its inline-cache slot, which an ADD leaves unused (the
// planner annotations hold the handler's address in this copy). A second
// value says the ADD is known to build strings: it appends a string
// constant, or it has made a string.
inline constexpr std::int32_t kExecBuildsInPlace = 1;
inline constexpr std::int32_t kExecBuildsString = 2;
inline bool exec_builds_in_place(const JitInst& in) noexcept { return in.ic_slot >= kExecBuildsInPlace; }
inline void mark_exec_builds_in_place(JitInst& in) noexcept { in.ic_slot = kExecBuildsInPlace; }
inline bool exec_builds_string(const JitInst& in) noexcept { return in.ic_slot == kExecBuildsString; }
inline void mark_exec_builds_string(JitInst& in) noexcept { in.ic_slot = kExecBuildsString; }

// Strings live in their pool, whose blocks keep their marks, so the mark
// byte of a string's header is free: it holds the ownership.
static_assert(kGCPooled<GCString>);
inline bool string_owned(const GCString* s) noexcept { return s->marked != 0; }
inline void set_string_owned(GCString* s, bool owned) noexcept { s->marked = owned ? 1 : 0; }

// What native code leaves to the interpreter: an ADD known to build a
// string in place (native code would copy it on every append), and a
// load of a global that may own its string (native code would keep it
// without releasing it).
inline bool exec_leaves_to_interpreter(const JitInst& in) noexcept {
    return (in.opcode() == JitOp::ADD && exec_builds_string(in)) || exec_handler(in) == kExecReleasingLoadGlobal;
}

}  // namespace zevo::vm
