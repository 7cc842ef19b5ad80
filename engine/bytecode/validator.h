// Structural checks of a chunk read from a bytecode file, before anything
// runs it: every register, constant, string, global, function and class an
// instruction names exists, every jump stays inside its own callable, and
// callable ranges nest. The first violation throws std::runtime_error;
// nothing is repaired.
#pragma once

#include <string>

#include "bytecode/chunk.h"

// Table limits, names, callable ranges and their nesting, class records,
// and every operand of every instruction. Messages read
// "Invalid bytecode in " + path + ": " + detail.
void validate_chunk_structure(const JitChunk& chunk, const std::string& path);

// Default-argument markers at callable starts and the class-default form of
// DEF_CLASS. Runs after validate_chunk_structure.
void validate_default_markers(const JitChunk& chunk, const std::string& path);
