/*
 * Keeps a single callback that callers can swap and a pump call runs if set.
 */
#include "stdlib/console/window_pump.h"

#include <utility>

namespace ZevoStd {

namespace {
WindowPumpFn g_pump = nullptr;
}  // namespace

WindowPumpFn set_window_pump(WindowPumpFn pump) noexcept { return std::exchange(g_pump, pump); }

void zevo_window_pump() {
    if (g_pump) g_pump();
}

}  // namespace ZevoStd
