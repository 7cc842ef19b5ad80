// The one drawing window of a process: its record, back buffer, key-state
// table and key-event queue, the event handling that fills them, and the
// pump the window and input builtins (and sleeps) call. Script thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/x11/x11_window.h"
#include "stdlib/graphics/raster.h"

namespace ZevoStd {

struct WindowState {
    bool exists = false;             // a window was created and not destroyed
    bool open = false;               // from win_init until closed
    std::unique_ptr<Raster> buffer;  // null when it could not be made
    std::int32_t width = 0, height = 0;
};

WindowState& zevo_window_state();

// True while the window is down for each code (1..255).
std::array<bool, 256>& zevo_window_key_states();
// Codes pressed since the key test last asked about them.
std::array<bool, 256>& zevo_window_pressed_since_query();
// Key names in arrival order, at most 128.
std::deque<std::string>& zevo_window_key_events();

inline constexpr std::size_t kMaxQueuedKeys = 128;

bool zevo_window_live();
void zevo_window_clear_key_states();
void zevo_window_release_buffer();

// What the window does with one event.
void zevo_window_handle_event(const ZevoWindowEvent& e);

// Drains the window's waiting events through zevo_window_handle_event.
void zevo_window_pump_events();

// Shows the back buffer stretched to the client area.
void zevo_window_present();

// Where frames go; the X11 window unless a test installs its own.
using WindowPresenter = void (*)(const std::uint32_t* pixels, int width, int height);
WindowPresenter set_window_presenter(WindowPresenter presenter) noexcept;

}  // namespace ZevoStd
