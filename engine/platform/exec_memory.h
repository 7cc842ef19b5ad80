// Memory for generated machine code, and the unwind tables that let
// exceptions pass through it. A block is mapped read-write, filled, then
// sealed read+execute: it is never writable and executable at once.
#pragma once

#include <cstddef>

// Maps size bytes read-write; null when the system refuses.
void* zevo_exec_map(std::size_t size) noexcept;
// Makes the block read+execute and flushes the instruction cache over it.
// False when the protection change fails.
bool zevo_exec_seal(void* base, std::size_t size) noexcept;
void zevo_exec_unmap(void* base, std::size_t size) noexcept;

// Registers (or drops) an .eh_frame-style table: CIEs and FDEs ended by a
// zero word, which must stay mapped while registered. Each table is
// deregistered exactly once, and only after it was registered.
void zevo_unwind_register(const void* eh_frame) noexcept;
void zevo_unwind_deregister(const void* eh_frame) noexcept;
