// One entry of a session (the REPL's or an embedding instance's) compiled
// onto the session's chunk.
#pragma once

struct JitChunk;
class ZevoBlock;

namespace zevo::cli {

// The whole session's code lives in one chunk that grows entry by entry.
// Function, class, string and constant indexes never move, so a closure or
// class made by an earlier entry still finds its records when a later entry
// calls it. Instruction 0 is a jump to the newest entry, so a run executes
// only that entry's top-level code; earlier entries end in their own HALT.
//
// Compiles into a copy of `program` and keeps the result only when the whole
// entry compiled, so a failed entry leaves no half-built records behind.
void compile_session_entry(JitChunk& program, const ZevoBlock* root);

}  // namespace zevo::cli
