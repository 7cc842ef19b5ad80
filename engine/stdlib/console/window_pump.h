// Serving the drawing window's events while the script thread sleeps.
//
// zevo_window_pump() drains whatever events are waiting for the window and
// returns; until a window exists there is nothing to drain and it does
// nothing. The window code installs its drain with set_window_pump; tests
// install a counter. Script thread only.
#pragma once

namespace ZevoStd {

using WindowPumpFn = void (*)();

// Installs the drain (null: none). Returns the previous one.
WindowPumpFn set_window_pump(WindowPumpFn pump) noexcept;

void zevo_window_pump();

}  // namespace ZevoStd
