#include "vm/machine_stack_check.h"

#include <algorithm>
#include <cstddef>

#include "platform/machine_stack.h"
#include "vm/error_texts.h"
#include "vm/jit_throw.h"

namespace {

// Nested activations need far more than the default 8 MB for 512 frame
// records of mutual recursion (an activation of the sanitizer build's loop
// takes about 50 KB). The main thread gets room once.
constexpr std::size_t kNestingStack = std::size_t{256} << 20;
constexpr std::uintptr_t kStackMargin = std::uintptr_t{1} << 20;

// The true floor: on the main thread, reading its mappings costs more than
// all of start-up, so it is found only once the stack runs deep.
std::uintptr_t exact_stack_floor() {
    const std::uintptr_t low = zevo_machine_stack_low();
    return low != 0 ? low + kStackMargin : 0;
}

// Until then, a bound that surely lies inside the main stack: at most half
// of what its limit allows below the first check, and no more than this.
constexpr std::uintptr_t kShallowStack = std::uintptr_t{4} << 20;

}  // namespace

void zevo_machine_stack_slow(std::uintptr_t here, int line) {
    MachineStackFloor& floor = zevo_machine_stack_floor;
    if (!floor.exact) {
        bool settled = false;
        if (floor.at == 0) {
            // This thread's first check: the main thread gets its room once.
            zevo_grow_main_stack(kNestingStack);
            if (zevo_on_main_thread()) {
                const std::uintptr_t room = std::min<std::uintptr_t>(kShallowStack, zevo_main_stack_limit() / 2);
                if (here > room && room > kStackMargin) {
                    floor.at = here - room;
                    settled = true;
                }
            }
        }
        if (!settled) {
            floor.at = exact_stack_floor();
            floor.exact = true;
        }
    }
    if (here < floor.at) throw JitThrow(zevo::errors::ko::StackOverflow.message, line);
}
