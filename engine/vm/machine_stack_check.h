// A call that nests a C++ activation (native code calling interpreted code,
// a builtin calling back into script code) checks the machine stack first,
// so a deep recursion raises the stack overflow instead of crashing.
#pragma once

#include <cstdint>

struct MachineStackFloor {
    std::uintptr_t at = 0;
    bool exact = false;
};

inline thread_local MachineStackFloor zevo_machine_stack_floor;

// Finds the floor on first use or when the stack runs deep; throws the
// stack-overflow error at `line` when `here` lies below it.
[[gnu::noinline]] void zevo_machine_stack_slow(std::uintptr_t here, int line);

inline void check_machine_stack(int line) {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const MachineStackFloor& floor = zevo_machine_stack_floor;
    if (__builtin_expect(here < floor.at || (floor.at == 0 && !floor.exact), 0)) zevo_machine_stack_slow(here, line);
}
