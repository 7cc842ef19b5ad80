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
// Native code neither keeps nor releases ownership, so a copy whose frames
// it may run builds nothing in place.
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
// planner annotations hold the handler's address in this copy).
inline constexpr std::int32_t kExecBuildsInPlace = 1;
inline bool exec_builds_in_place(const JitInst& in) noexcept { return in.ic_slot == kExecBuildsInPlace; }
inline void mark_exec_builds_in_place(JitInst& in) noexcept { in.ic_slot = kExecBuildsInPlace; }

// Strings live in their pool, whose blocks keep their marks, so the mark
// byte of a string's header is free: it holds the ownership.
static_assert(kGCPooled<GCString>);
inline bool string_owned(const GCString* s) noexcept { return s->marked != 0; }
inline void set_string_owned(GCString* s, bool owned) noexcept { s->marked = owned ? 1 : 0; }

// Undoes the marks of building ADDs and releasing MOVEs in a copy whose
// frames native code may run.
void forget_building(ExecCode& exec) noexcept;

}  // namespace zevo::vm
