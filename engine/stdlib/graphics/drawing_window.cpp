/*
 * Holds the single window's record, key tables and name queue in function-local statics, and
 * applies window events to them. The pump drains waiting X11 events into the handler one by one,
 * which updates keys, tears the window down or repaints. Painting goes through a replaceable
 * presenter, straight from the back buffer when the sizes match and through a stretched copy
 * otherwise. Input builtins read the same tables and queue, so they have to pump first to see
 * fresh state.
 */
#include "stdlib/graphics/drawing_window.h"

#include <vector>

#include "stdlib/graphics/key_names.h"

namespace ZevoStd {

namespace {

// Returned by reference so that set_window_presenter can assign to the same static that
// zevo_window_present calls.
WindowPresenter& presenter() {
    static WindowPresenter p = zevo_x11_present;
    return p;
}

}  // namespace

WindowState& zevo_window_state() {
    static WindowState s;
    return s;
}

std::array<bool, 256>& zevo_window_key_states() {
    static std::array<bool, 256> keys{};
    return keys;
}

std::array<bool, 256>& zevo_window_pressed_since_query() {
    static std::array<bool, 256> pressed{};
    return pressed;
}

std::deque<std::string>& zevo_window_key_events() {
    static std::deque<std::string> events;
    return events;
}

bool zevo_window_live() {
    const WindowState& s = zevo_window_state();
    return s.exists && s.open;
}

// The pressed-since-query table is left alone, so a press made just before the focus went is still
// reported once.
void zevo_window_clear_key_states() {
    zevo_window_key_states().fill(false);
    zevo_window_key_events().clear();
}

void zevo_window_release_buffer() { zevo_window_state().buffer.reset(); }

void zevo_window_handle_event(const ZevoWindowEvent& e) {
    WindowState& s = zevo_window_state();
    switch (e.kind) {
        case ZevoWindowEvent::kClose:
            // A close request destroys the X11 window, then shares the cleanup below with a window
            // that is already gone.
            zevo_x11_destroy_window();
            [[fallthrough]];
        case ZevoWindowEvent::kDestroyed:
            zevo_window_release_buffer();
            s.open = false;
            s.exists = false;
            break;
        case ZevoWindowEvent::kKeyDown: {
            // Code 0 means no key, and the tables hold 256 entries, so anything outside 1..255
            // must not reach the indexing.
            if (e.code <= 0 || e.code > 255) break;
            zevo_window_key_states()[static_cast<std::size_t>(e.code)] = true;
            zevo_window_pressed_since_query()[static_cast<std::size_t>(e.code)] = true;
            const std::string_view name = zevo_window_key_name(e.code);
            // A key without a name still counts in both tables; it just cannot be read from the
            // queue.
            if (name.empty()) break;
            std::deque<std::string>& queue = zevo_window_key_events();
            // When full, the oldest name makes room: a 129th key pushes out the first.
            if (queue.size() >= kMaxQueuedKeys) queue.pop_front();
            queue.emplace_back(name);
            break;
        }
        case ZevoWindowEvent::kKeyUp:
            // Only the held flag drops; the pressed flag stays, so a tap that begins and ends
            // between two queries is not lost.
            if (e.code > 0 && e.code <= 255) zevo_window_key_states()[static_cast<std::size_t>(e.code)] = false;
            break;
        case ZevoWindowEvent::kButtonDown:
            // Buttons set only the pressed flag; whether one is still held is asked of the pointer
            // in key_or_button_down.
            if (e.code > 0 && e.code <= 255) zevo_window_pressed_since_query()[static_cast<std::size_t>(e.code)] = true;
            zevo_x11_focus();
            break;
        case ZevoWindowEvent::kFocusLost:
            zevo_window_clear_key_states();
            break;
        case ZevoWindowEvent::kPaint:
        case ZevoWindowEvent::kResized:
            zevo_window_present();
            break;
    }
}

void zevo_window_pump_events() { zevo_x11_drain(zevo_window_handle_event); }

void zevo_window_present() {
    WindowState& s = zevo_window_state();
    if (!s.exists || !s.buffer) return;
    int cw = 0, ch = 0;
    zevo_x11_client_size(cw, ch);
    // A client size below 1 falls back to the buffer's own size, which also keeps the stretch from
    // dividing by zero.
    if (cw < 1) cw = s.buffer->width();
    if (ch < 1) ch = s.buffer->height();
    if (cw == s.buffer->width() && ch == s.buffer->height()) {
        presenter()(s.buffer->pixels(), cw, ch);
        return;
    }
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch));
    raster_stretch(*s.buffer, cw, ch, frame.data());
    presenter()(frame.data(), cw, ch);
}

WindowPresenter set_window_presenter(WindowPresenter p) noexcept {
    WindowPresenter old = presenter();
    // Null puts the X11 presenter back, so the stored pointer is never null.
    presenter() = p ? p : zevo_x11_present;
    return old;
}

}  // namespace ZevoStd
