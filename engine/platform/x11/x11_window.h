// The one top-level window of the drawing builtins, on X11: created on the
// display named by DISPLAY, fed with 32-bit 0x00RRGGBB frames, and read for
// its events. Events arrive already translated to what the window code
// handles (close request, paint, focus loss, key codes in the usual
// virtual-key numbering). Without a display every call is a safe no-op.
// Script thread only.
#pragma once

#include <cstdint>
#include <string>

struct ZevoWindowEvent {
    enum Kind { kClose, kPaint, kFocusLost, kKeyDown, kKeyUp, kButtonDown, kResized, kDestroyed };
    Kind kind;
    int code = 0;  // kKeyDown/kKeyUp: virtual-key code, 0 when unmapped; kButtonDown: 1 left, 2 right, 4 middle, 5/6 extra
};

// Connects when needed and creates the window with a client area of
// width x height (each 1..32767) and a UTF-8 title, mapped, raised and
// focused. False when there is no display or creation fails.
bool zevo_x11_create_window(int width, int height, const std::string& title);

void zevo_x11_destroy_window();

// Hands every waiting event to on_event, in order.
void zevo_x11_drain(void (*on_event)(const ZevoWindowEvent&));

// The window's current client size (the created size until the server
// reports another).
void zevo_x11_client_size(int& width, int& height);

// Shows width x height pixels (the client size) and waits until the
// server has them.
void zevo_x11_present(const std::uint32_t* pixels, int width, int height);

// Raises and focuses the window; true when it has the input focus then.
bool zevo_x11_focus();

// True when the server reports the key of that virtual-key code down now.
bool zevo_x11_key_down_now(int code);

// The pointer, relative to the window when it exists, else to the screen;
// false (and 0, 0) without a display.
bool zevo_x11_pointer(int& x, int& y, unsigned& buttons_down);
