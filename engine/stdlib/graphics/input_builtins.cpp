// Keyboard and mouse builtins. Keys come from the drawing window's queue
// first and otherwise from standard input; the key test combines the
// window's table with the display's own key state.

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/console_keys.h"
#include "platform/x11/x11_window.h"
#include "stdlib/core/checkers.h"
#include "stdlib/graphics/drawing_window.h"
#include "stdlib/graphics/key_names.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Down now, or pressed since the last time this code was asked about.
bool key_or_button_down(int code) {
    // Pumping first lets presses and releases still waiting in the X11 queue count in this answer.
    zevo_window_pump_events();
    const std::size_t i = static_cast<std::size_t>(code);
    bool& pressed = zevo_window_pressed_since_query()[i];
    const bool was_pressed = pressed;
    // Asking uses up the pressed flag, even when the key is also held, so one tap yields true once
    // and then only the held state matters.
    pressed = false;
    if (zevo_window_key_states()[i] || was_pressed) return true;
    // Codes 1, 2, 4, 5 and 6 are mouse buttons, which the pointer query answers; 3 is no button
    // and goes to the keyboard query below.
    if (code <= 6 && code != 3) {
        int x = 0, y = 0;
        unsigned buttons = 0;
        zevo_x11_pointer(x, y, buttons);
        // The mask has one bit per button code, so the middle button, code 4, is tested with 1 <<
        // 4 = 16.
        return (buttons & (1u << code)) != 0;
    }
    return zevo_x11_key_down_now(code);
}

// One look at both sources: true with the name when a key was there.
bool take_key(std::string& name) {
    // Window keys take precedence: standard input is looked at only once the window queue has run
    // dry.
    zevo_window_pump_events();
    std::deque<std::string>& queue = zevo_window_key_events();
    while (!queue.empty()) {
        name = std::move(queue.front());
        queue.pop_front();
        if (!name.empty()) return true;
    }
    return zevo_console_key(name);
}

// The pause between looks keeps the waiting loops from spinning while still reacting within about
// a millisecond.
void nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

Value b_key_down(const char* self, const Value* args, int, int line) {
    // The name table also holds mouseleft, mouseright and mousemiddle, so key_down can test
    // buttons as well. An unknown name gives 0 and reads as not pressed instead of raising an
    // error.
    const int code = zevo_key_virtual_code(need_str(self, args[0], 0, line));
    if (code <= 0 || code > 255) return Value::boolean(false);
    return Value::boolean(key_or_button_down(code));
}

Value b_mouse_down(const char* self, const Value* args, int, int line) {
    const int code = zevo_mouse_button_code(need_str(self, args[0], 0, line));
    if (code == 0) return Value::boolean(false);
    return Value::boolean(key_or_button_down(code));
}

// Has no deadline: it keeps looking until take_key delivers a name. Each look pumps the window, so
// painting and closing go on during the wait.
Value b_readkey(const char*, const Value*, int, int) {
    std::string name;
    while (!take_key(name)) nap();
    return Value::string(std::move(name));
}

Value b_readkey_timeout(const char* self, const Value* args, int, int line) {
    const double ms = need_num(self, args[0], 0, line);
    // Beyond a 32-bit count of milliseconds the wait is clamped.
    const double wait = std::isnan(ms) ? 0.0 : std::min(std::max(std::floor(ms), 0.0), 2147483647.0);
    // A steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(wait));
    std::string name;
    // The first look comes before any deadline test, so a key already waiting is returned even
    // with a timeout of 0.
    if (take_key(name)) return Value::string(std::move(name));
    // Zero, negative and NaN timeouts, and fractions such as 0.9 that floor to 0, end after that
    // single look.
    if (wait == 0.0) return Value::string(std::string());
    for (;;) {
        nap();
        // The deadline is tested before the next look, so a key that arrives during the last nap
        // stays for a later read.
        if (std::chrono::steady_clock::now() >= deadline) return Value::string(std::string());
        if (take_key(name)) return Value::string(std::move(name));
    }
}

// Drops the button mask for callers that want only the position; they start x and y at 0.
void pointer(int& x, int& y) {
    unsigned buttons = 0;
    zevo_x11_pointer(x, y, buttons);
}

Value b_mouse_x(const char*, const Value*, int, int) {
    int x = 0, y = 0;
    pointer(x, y);
    return Value::number(x);
}

Value b_mouse_y(const char*, const Value*, int, int) {
    int x = 0, y = 0;
    pointer(x, y);
    return Value::number(y);
}

Value b_mouse_pos(const char*, const Value*, int, int) {
    int x = 0, y = 0;
    pointer(x, y);
    GCDict* d = GC::allocate<GCDict>();
    d->entries["x"] = Value::number(x);
    d->entries["y"] = Value::number(y);
    return Value::object(d);
}

constexpr BuiltinEntry kEntries[] = {
    named<"key_down", b_key_down, 1, 1>("key_down(key)",
        "Checks whether a key is held down or was pressed since the last query."),
    named<"readkey", b_readkey, 0, 0>("readkey()",
        "Waits for the next key press and returns its key name."),
    named<"readkey_timeout", b_readkey_timeout, 1, 1>("readkey_timeout(ms)",
        "Reads one key without blocking longer than the timeout; returns empty text on timeout."),
    named<"mouse_x", b_mouse_x, 0, 0>(), named<"mouse_y", b_mouse_y, 0, 0>(),
    named<"mouse_pos", b_mouse_pos, 0, 0>("mouse_pos()",
        "Returns the mouse position in the drawing window as {x, y}."),
    named<"mouse_down", b_mouse_down, 1, 1>("mouse_down(button)",
        "Checks whether a mouse button is held down or was pressed since the last query."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> input_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
