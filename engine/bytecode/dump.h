// The human-readable listing of a compiled program (`--dump`). `JitVM::dump`
// writes exactly this text to standard output.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "bytecode/chunk.h"

// One line, with its "\n": "[i] MNEMONIC Ra Rb Rc" then " op=aux" (aux != 0),
// " str='text'" (str != -1) and " ic=slot" (ic_slot != -1).
void dump_instruction(const JitChunk& chunk, std::size_t index, std::ostream& out);

// "--- bytecode dump ---" and then every instruction. Nothing is flushed.
void dump_chunk(const JitChunk& chunk, std::ostream& out);
