// The drawing window builtins: win_init, the five drawing builtins, and
// win_update, win_poll, win_focus and win_close.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "platform/stdout_filter.h"
#include "platform/x11/x11_window.h"
#include "stdlib/console/window_pump.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/graphics/drawing_window.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// floor() as a 32-bit integer, saturating; NaN gives 0.
std::int64_t coordinate(double v) {
    // NaN has to be caught first: it fails both range tests below and would reach the integer
    // cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    const double f = std::floor(v);
    // The limits are compared as doubles before casting, since converting an out-of-range double
    // is undefined. So 3.9 gives 3, -0.5 gives -1 and 1e12 gives 2147483647. The 64-bit result
    // type leaves room for callers to add two such values without overflow.
    if (f >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(f);
}

// first is the zero-based position of red in args; green and blue follow it. Passing the same
// index to need_num lets an error refer to the argument's real position in the script call.
std::uint32_t colour_args(const char* name, const Value* args, int first, int line) {
    const double r = need_num(name, args[first], first, line);
    const double g = need_num(name, args[first + 1], first + 1, line);
    const double b = need_num(name, args[first + 2], first + 2, line);
    return raster_colour(r, g, b);
}

// The shared start of the drawing builtins: the count, then a live window
// (before any argument is read).
void need_window(const char* name, int argc, int count, int line) {
    need_args(name, argc, count, count, line);
    if (!zevo_window_live()) throw JitThrow(std::string(name) + "(): call win_init(width, height, title) first", line);
}

// All three arguments are read before an existing window is touched, so a wrong type throws and
// leaves that window open. A call that gets past them replaces the window, even if creating the
// new one then fails.
Value b_win_init(const char* self, const Value* args, int, int line) {
    zevo_start_stdout_anomaly_filter();
    const double width = need_num(self, args[0], 0, line);
    const double height = need_num(self, args[1], 1, line);
    const std::string title = need_str(self, args[2], 2, line);
    WindowState& s = zevo_window_state();
    // The flags are cleared before the new window is attempted, so an early return of false below
    // leaves the state saying that no window exists.
    if (s.exists) {
        zevo_window_release_buffer();
        zevo_x11_destroy_window();
        s.exists = false;
        s.open = false;
    }
    // Sizes are floored and then raised to at least 1: 640.7 gives 640, while 0.5, -20 and NaN all
    // give 1.
    const std::int32_t w = static_cast<std::int32_t>(std::max<std::int64_t>(coordinate(width), 1));
    const std::int32_t h = static_cast<std::int32_t>(std::max<std::int64_t>(coordinate(height), 1));
    // The size test comes first, so an oversized request never reaches window creation. This
    // failure is reported by returning false, not by throwing.
    if (w > 32767 || h > 32767 || !zevo_x11_create_window(w, h, title)) return Value::boolean(false);
    s.exists = true;
    s.open = true;
    s.width = w;
    s.height = h;
    // Key state gathered for an earlier window must not show up as input to the new one.
    zevo_window_clear_key_states();
    zevo_window_pressed_since_query().fill(false);
    try {
        s.buffer = std::make_unique<Raster>(w, h);  // black
    } catch (const std::bad_alloc&) {
        // When make_unique throws, the assignment has not happened, so the pointer is reset
        // explicitly to make target() return null. The window itself stays, and win_init still
        // returns true.
        s.buffer.reset();  // drawing then has nowhere to go
    }
    // Sleeps serve the window's events from now on.
    set_window_pump(zevo_window_pump_events);
    zevo_window_pump_events();
    return Value::boolean(true);
}

// The back buffer, or null when there is none (the drawing is dropped).
Raster* target() { return zevo_window_state().buffer.get(); }

// The arguments are checked even when there is no buffer, so a bad colour throws either way. The
// other drawing builtins also call target() only after reading everything.
Value b_win_clear(const char* self, const Value* args, int argc, int line) {
    need_window(self, argc, 3, line);
    const std::uint32_t c = colour_args(self, args, 0, line);
    if (Raster* r = target()) r->fill_rect(0, 0, r->width(), r->height(), c);
    return Value::nil();
}

// The first four arguments as coordinates, in order.
std::array<std::int64_t, 4> four_coordinates(const char* name, const Value* args, int line) {
    std::array<std::int64_t, 4> v{};
    for (int i = 0; i < 4; ++i) v[static_cast<std::size_t>(i)] = coordinate(need_num(name, args[i], i, line));
    return v;
}

Value b_win_line(const char* self, const Value* args, int argc, int line) {
    need_window(self, argc, 7, line);
    const auto [x1, y1, x2, y2] = four_coordinates(self, args, line);
    const std::uint32_t c = colour_args(self, args, 4, line);
    if (Raster* r = target()) r->line(x1, y1, x2, y2, c);
    return Value::nil();
}

// Passes the far corner as x + w, y + h, which the fill leaves out: x = 10 with w = 5 covers
// columns 10 to 14. Since rectangle takes corners in any order, a negative size extends the other
// way: x = 10 with w = -4 covers 6 to 9.
Value b_win_rect(const char* self, const Value* args, int argc, int line) {
    need_window(self, argc, 7, line);
    const auto [x, y, w, h] = four_coordinates(self, args, line);
    const std::uint32_t c = colour_args(self, args, 4, line);
    if (Raster* r = target()) r->rectangle(x, y, x + w, y + h, c);
    return Value::nil();
}

// The circle is an ellipse in a box of side 2 * radius: centre 20 and radius 5 span [15, 25). The
// radius is floored and negative values become 0, so anything below 1 makes an empty box and
// paints nothing.
Value b_win_circle(const char* self, const Value* args, int argc, int line) {
    need_window(self, argc, 6, line);
    const std::int64_t cx = coordinate(need_num(self, args[0], 0, line));
    const std::int64_t cy = coordinate(need_num(self, args[1], 1, line));
    const std::int64_t radius = std::max<std::int64_t>(coordinate(need_num(self, args[2], 2, line)), 0);
    const std::uint32_t c = colour_args(self, args, 3, line);
    if (Raster* r = target()) r->ellipse(cx - radius, cy - radius, cx + radius, cy + radius, c);
    return Value::nil();
}

// Text comes first in the script call, so the coordinates are arguments 1 and 2 and the colour
// starts at 3.
Value b_win_text(const char* self, const Value* args, int argc, int line) {
    need_window(self, argc, 6, line);
    const std::string text = need_str(self, args[0], 0, line);
    const std::int64_t x = coordinate(need_num(self, args[1], 1, line));
    const std::int64_t y = coordinate(need_num(self, args[2], 2, line));
    const std::uint32_t c = colour_args(self, args, 3, line);
    if (Raster* r = target()) r->text(x, y, text, c);
    return Value::nil();
}

// Events are handled first because they may include a close, in which case nothing is presented.
// Liveness is read again after presenting so that the answer reflects the state at return.
Value b_win_update(const char*, const Value*, int, int) {
    zevo_window_pump_events();
    if (!zevo_window_live()) return Value::boolean(false);
    zevo_window_present();
    return Value::boolean(zevo_window_live());
}

Value b_win_poll(const char*, const Value*, int, int) {
    zevo_window_pump_events();
    return Value::boolean(zevo_window_live());
}

Value b_win_focus(const char*, const Value*, int, int) {
    if (!zevo_window_live()) return Value::boolean(false);
    const bool focused = zevo_x11_focus();
    zevo_window_pump_events();
    // Focus was requested before the pump, and the events handled since may have closed the
    // window, so both conditions must hold.
    return Value::boolean(focused && zevo_window_live());
}

// Runs the same steps whether or not a window is live, so scripts may call it without checking
// first. Clearing both flags makes later drawing calls fail in need_window until win_init succeeds
// again.
Value b_win_close(const char*, const Value*, int, int) {
    WindowState& s = zevo_window_state();
    zevo_window_release_buffer();
    zevo_window_clear_key_states();
    zevo_x11_destroy_window();
    s.exists = false;
    s.open = false;
    return Value::nil();
}

// The five drawing entries carry no bounds because need_window checks their counts; the others
// rely on the bounds given here, as their functions ignore argc.
constexpr BuiltinEntry kEntries[] = {
    named<"win_init", b_win_init, 3, 3>("win_init(width, height, title)",
        "Opens a native Zevo drawing window."),
    named<"win_clear", b_win_clear>("win_clear(r, g, b)",
        "Fills the drawing window with one RGB color."),
    named<"win_line", b_win_line>("win_line(x1, y1, x2, y2, r, g, b)",
        "Draws a one-pixel line in the drawing window."),
    named<"win_rect", b_win_rect>("win_rect(x, y, width, height, r, g, b)",
        "Draws a filled rectangle in the drawing window."),
    named<"win_circle", b_win_circle>("win_circle(cx, cy, radius, r, g, b)",
        "Draws a filled circle in the drawing window."),
    named<"win_text", b_win_text>("win_text(text, x, y, r, g, b)",
        "Draws text at a position in the drawing window."),
    named<"win_update", b_win_update, 0, 0>("win_update()",
        "Presents the back buffer and returns whether the window is still open."),
    named<"win_poll", b_win_poll, 0, 0>("win_poll()",
        "Processes pending window events and returns whether the window is still open."),
    named<"win_focus", b_win_focus, 0, 0>("win_focus()",
        "Brings the drawing window to the front and returns whether it has focus."),
    named<"win_close", b_win_close, 0, 0>("win_close()",
        "Closes the drawing window."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> window_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
