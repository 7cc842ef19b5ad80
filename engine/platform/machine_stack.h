// The machine stack of the calling thread: how low it may grow, and room
// for deep nesting on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

// On the main thread, raises the soft stack limit to at least `bytes`
// (within the hard limit), so the stack can grow that far. Other threads
// keep the stack they were made with. False when nothing changed.
bool zevo_grow_main_stack(std::size_t bytes);

// Whether the caller runs on the process's main thread.
bool zevo_on_main_thread() noexcept;

// The main thread's current soft stack limit in bytes (SIZE_MAX when
// unlimited, 0 when unknown).
std::size_t zevo_main_stack_limit() noexcept;

// The lowest address the calling thread's stack may reach, or 0 when the
// OS cannot tell.
std::uintptr_t zevo_machine_stack_low();

// True once zevo_grow_main_stack raised the limit.
bool zevo_stack_limit_raised() noexcept;

// Puts back the soft limit the process started with (no-op when it was
// never raised). Async-signal-safe: a child calls it between fork and exec,
// so programs it starts do not inherit the raised limit.
void zevo_restore_startup_stack_limit() noexcept;
