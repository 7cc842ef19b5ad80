/*
 * Keeps one X connection and at most one window in a single shared state, and turns X events into
 * the window code's own. Creating a window opens the connection on first use, after binding libX11
 * at run time; the other calls only use what that left behind. Xlib functions are reached through
 * a table of pointers, which must be completely bound before the first call. Events go from the
 * server's queue through a filter on the current window to the callback, while key and pointer
 * queries ask the server directly.
 */
#include "platform/x11/x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dynamic_library.h"

namespace {

// libX11 is opened when a script first asks for a window, not linked:
// every other run would pay for loading it and its dependencies.
#define ZEVO_X11_FUNCTIONS(X) X(XCloseDisplay) X(XCreateGC) X(XCreateImage) X(XCreateSimpleWindow) X(XDestroyWindow) X(XFreeGC) X(XGetInputFocus) X(XGetWindowAttributes) X(XInternAtom) X(XKeysymToKeycode) X(XLookupKeysym) X(XMapRaised) X(XNextEvent) X(XOpenDisplay) X(XPending) X(XPutImage) X(XQueryKeymap) X(XQueryPointer) X(XRaiseWindow) X(XSelectInput) X(XSetErrorHandler) X(XSetInputFocus) X(XSetWMProtocols) X(XSync) X(XkbSetDetectableAutoRepeat) X(Xutf8SetWMProperties)

// One pointer for each name in the list, typed from the Xlib headers, so calls through it are
// checked like direct ones. A new Xlib call needs its name in the list; macros such as
// DefaultScreen read the Display structure themselves and need no entry.
struct Xlib {
#define ZEVO_X11_POINTER(name) decltype(&::name) name = nullptr;
    ZEVO_X11_FUNCTIONS(ZEVO_X11_POINTER)
#undef ZEVO_X11_POINTER
};
Xlib xlib;

// True once every entry is bound; a library lacking one stays closed.
bool load_xlib() {
    ZevoLibrary library = zevo_library_open("libX11.so.6");
    if (!library) return false;
    bool complete = true;
#define ZEVO_X11_BIND(name)                                                                      \
    xlib.name = reinterpret_cast<decltype(&::name)>(zevo_library_symbol(library, #name));      \
    complete = complete && xlib.name != nullptr;
    ZEVO_X11_FUNCTIONS(ZEVO_X11_BIND)
#undef ZEVO_X11_BIND
    if (!complete) {
        // Closing the library invalidates its addresses, so the partly filled table is reset with
        // it. On success the library stays open, as the pointers are used until exit.
        zevo_library_close(library);
        xlib = Xlib{};
    }
    return complete;
}

// window is 0 while there is none. width and height start as the created size and then follow
// ConfigureNotify.
struct X11State {
    Display* display = nullptr;
    bool tried = false;
    Window window = 0;
    Atom wm_delete = 0, wm_protocols = 0;
    int width = 0, height = 0;
};

X11State& x11() {
    static X11State s;
    return s;
}

// A failed request (a focus change the server refuses, a window already
// gone) must not end the program.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// At exit the window goes and the connection is closed, so the server
// sees the client leave cleanly.
void close_display() {
    X11State& s = x11();
    if (!s.display) return;
    if (s.window) xlib.XDestroyWindow(s.display, s.window);
    s.window = 0;
    xlib.XCloseDisplay(s.display);
    s.display = nullptr;
}

Display* display() {
    X11State& s = x11();
    // The connection is tried once per run; a failure is remembered too, so later window requests
    // get null at once.
    if (!s.tried) {
        s.tried = true;
        const char* name = std::getenv("DISPLAY");
        if (name && *name && load_xlib()) {
            xlib.XSetErrorHandler(ignore_error);
            s.display = xlib.XOpenDisplay(nullptr);
            if (s.display) {
                std::atexit(close_display);
                Bool supported = False;
                // With detectable auto-repeat a held key gives repeated KeyPress events with no
                // KeyRelease between them, so key-up then means a real release.
                xlib.XkbSetDetectableAutoRepeat(s.display, True, &supported);
                s.wm_protocols = xlib.XInternAtom(s.display, "WM_PROTOCOLS", False);
                s.wm_delete = xlib.XInternAtom(s.display, "WM_DELETE_WINDOW", False);
            }
        }
    }
    return s.display;
}

// The punctuation keys of a US keyboard, unshifted and shifted.
struct OemKey {
    int code;
    KeySym sym, shifted;
};
constexpr OemKey kOemKeys[] = {
    {0xBA, XK_semicolon, XK_colon},     {0xBB, XK_equal, XK_plus},          {0xBC, XK_comma, XK_less},
    {0xBD, XK_minus, XK_underscore},    {0xBE, XK_period, XK_greater},      {0xBF, XK_slash, XK_question},
    {0xC0, XK_grave, XK_asciitilde},    {0xDB, XK_bracketleft, XK_braceleft}, {0xDC, XK_backslash, XK_bar},
    {0xDD, XK_bracketright, XK_braceright}, {0xDE, XK_apostrophe, XK_quotedbl},
};

// Keysym to virtual-key code: letters and digits as their upper-case
// characters, the editing and function keys as numbered on the keyboards
// scripts were written for; 0 for the rest.
int virtual_code(KeySym sym) {
    // Works by offset from the first letter: XK_c is XK_a + 2 and gives 'A' + 2 = 67, the same as
    // XK_C.
    if (sym >= XK_a && sym <= XK_z) return static_cast<int>(sym - XK_a) + 'A';
    if (sym >= XK_A && sym <= XK_Z) return static_cast<int>(sym - XK_A) + 'A';
    if (sym >= XK_0 && sym <= XK_9) return static_cast<int>(sym - XK_0) + '0';
    if (sym >= XK_F1 && sym <= XK_F24) return static_cast<int>(sym - XK_F1) + 0x70;
    switch (sym) {
        case XK_BackSpace: return 8;
        case XK_Tab: case XK_ISO_Left_Tab: return 9;
        case XK_Return: case XK_KP_Enter: return 13;
        // Left and right modifiers get separate codes; the side-neutral 16, 17 and 18 are
        // understood by keysyms_of but never produced here.
        case XK_Shift_L: return 160;
        case XK_Shift_R: return 161;
        case XK_Control_L: return 162;
        case XK_Control_R: return 163;
        case XK_Alt_L: case XK_Meta_L: return 164;
        case XK_Alt_R: case XK_Meta_R: case XK_ISO_Level3_Shift: return 165;
        case XK_Escape: return 27;
        case XK_space: return 32;
        case XK_Prior: return 33;
        case XK_Next: return 34;
        case XK_End: return 35;
        case XK_Home: return 36;
        case XK_Left: return 37;
        case XK_Up: return 38;
        case XK_Right: return 39;
        case XK_Down: return 40;
        case XK_Insert: return 45;
        case XK_Delete: return 46;
        default: break;
    }
    // Both symbols are matched because a layout may have a shifted US symbol on its unshifted
    // level: an unshifted plus still gives 0xBB.
    for (const OemKey& k : kOemKeys)
        if (k.sym == sym || k.shifted == sym) return k.code;
    return 0;
}

// The keysyms whose keys answer a virtual-key code, for asking the server
// about the key itself.
std::vector<KeySym> keysyms_of(int code) {
    if (code >= 'A' && code <= 'Z') return {static_cast<KeySym>(XK_a + (code - 'A'))};
    if (code >= '0' && code <= '9') return {static_cast<KeySym>(XK_0 + (code - '0'))};
    if (code >= 0x70 && code <= 0x87) return {static_cast<KeySym>(XK_F1 + (code - 0x70))};
    switch (code) {
        case 8: return {XK_BackSpace};
        case 9: return {XK_Tab};
        case 13: return {XK_Return, XK_KP_Enter};
        case 16: return {XK_Shift_L, XK_Shift_R};
        case 17: return {XK_Control_L, XK_Control_R};
        case 18: return {XK_Alt_L, XK_Alt_R};
        case 160: return {XK_Shift_L};
        case 161: return {XK_Shift_R};
        case 162: return {XK_Control_L};
        case 163: return {XK_Control_R};
        case 164: return {XK_Alt_L};
        case 165: return {XK_Alt_R};
        case 27: return {XK_Escape};
        case 32: return {XK_space};
        case 33: return {XK_Prior};
        case 34: return {XK_Next};
        case 35: return {XK_End};
        case 36: return {XK_Home};
        case 37: return {XK_Left};
        case 38: return {XK_Up};
        case 39: return {XK_Right};
        case 40: return {XK_Down};
        case 45: return {XK_Insert};
        case 46: return {XK_Delete};
        default: break;
    }
    for (const OemKey& k : kOemKeys)
        if (k.code == code) return {k.sym};
    return {};
}

// X numbers the middle button 2 and the right one 3, so the right button gives 2 and the middle
// one 4. Unlisted buttons, such as the wheel's 4 to 7, give 0 and are still reported by
// zevo_x11_drain.
int button_code(unsigned button) {
    switch (button) {
        case Button1: return 1;
        case Button3: return 2;
        case Button2: return 4;
        case 8: return 5;
        case 9: return 6;
        default: return 0;
    }
}

}  // namespace

bool zevo_x11_create_window(int width, int height, const std::string& title) {
    Display* d = display();
    if (!d) return false;
    X11State& s = x11();
    // The state holds only one window, so an earlier one goes first.
    zevo_x11_destroy_window();
    // Zero is not a valid X window size, and sizes travel as 16-bit values: 0 becomes 1 and 40000
    // becomes 32767.
    width = std::clamp(width, 1, 32767);
    height = std::clamp(height, 1, 32767);
    const int screen = DefaultScreen(d);
    const Window w = xlib.XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, BlackPixel(d, screen),
                                         BlackPixel(d, screen));
    if (!w) return false;
    s.window = w;
    s.width = width;
    s.height = height;
    // Selected before mapping, so the first Expose and ConfigureNotify are not missed.
    xlib.XSelectInput(d, w,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ExposureMask | FocusChangeMask |
                     StructureNotifyMask);
    // Makes the window manager send a close request as a ClientMessage instead of cutting the
    // connection.
    xlib.XSetWMProtocols(d, w, &s.wm_delete, 1);
    xlib.Xutf8SetWMProperties(d, w, title.c_str(), title.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    xlib.XMapRaised(d, w);
    // Focus needs the window viewable: wait for the map to take effect.
    xlib.XSync(d, False);
    // Each pass is a round trip to the server, and the loop gives up after 200 rather than wait
    // forever. Focusing a window that is still not viewable is an X error, which ignore_error
    // swallows.
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes a;
        if (xlib.XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) break;
        xlib.XSync(d, False);
    }
    xlib.XSetInputFocus(d, w, RevertToParent, CurrentTime);
    xlib.XSync(d, False);
    return true;
}

void zevo_x11_destroy_window() {
    X11State& s = x11();
    if (!s.display || !s.window) return;
    xlib.XDestroyWindow(s.display, s.window);
    xlib.XSync(s.display, False);
    // Once cleared, the DestroyNotify this causes fails the window test in zevo_x11_drain, so
    // kDestroyed is kept for windows destroyed by other means.
    s.window = 0;
}

void zevo_x11_drain(void (*on_event)(const ZevoWindowEvent&)) {
    X11State& s = x11();
    if (!s.display) return;
    while (xlib.XPending(s.display) > 0) {
        XEvent e;
        xlib.XNextEvent(s.display, &e);
        // Tested anew for each event, because on_event may destroy or replace the window while
        // events for the old one are still queued.
        if (!s.window || e.xany.window != s.window) continue;
        switch (e.type) {
            case ClientMessage:
                if (e.xclient.message_type == s.wm_protocols &&
                    static_cast<Atom>(e.xclient.data.l[0]) == s.wm_delete)
                    on_event({ZevoWindowEvent::kClose});
                break;
            case Expose:
                // count tells how many Expose events still follow, so a group of exposed
                // rectangles leads to one paint, on the last.
                if (e.xexpose.count == 0) on_event({ZevoWindowEvent::kPaint});
                break;
            case FocusOut:
                on_event({ZevoWindowEvent::kFocusLost});
                break;
            case KeyPress:
            case KeyRelease: {
                // Index 0 takes the unshifted keysym, so Shift does not change the code: on a US
                // keyboard the key for 1 and ! stays 49.
                const KeySym sym = xlib.XLookupKeysym(&e.xkey, 0);
                on_event({e.type == KeyPress ? ZevoWindowEvent::kKeyDown : ZevoWindowEvent::kKeyUp, virtual_code(sym)});
                break;
            }
            case ButtonPress:
                on_event({ZevoWindowEvent::kButtonDown, button_code(e.xbutton.button)});
                break;
            case ConfigureNotify:
                // ConfigureNotify comes for moves too, and only a changed size is reported. The
                // size is stored first, so zevo_x11_client_size is already right inside the
                // callback.
                if (e.xconfigure.width != s.width || e.xconfigure.height != s.height) {
                    s.width = e.xconfigure.width;
                    s.height = e.xconfigure.height;
                    on_event({ZevoWindowEvent::kResized});
                }
                break;
            case DestroyNotify:
                // Cleared before the callback, so a handler that creates a new window does not
                // destroy an id that is already gone.
                s.window = 0;
                on_event({ZevoWindowEvent::kDestroyed});
                break;
            default:
                break;
        }
    }
}

void zevo_x11_client_size(int& width, int& height) {
    width = x11().width;
    height = x11().height;
}

void zevo_x11_present(const std::uint32_t* pixels, int width, int height) {
    X11State& s = x11();
    if (!s.display || !s.window || width <= 0 || height <= 0) return;
    const int screen = DefaultScreen(s.display);
    const int depth = DefaultDepth(s.display, screen);
    if (depth != 24 && depth != 32) return;
    XImage* image = xlib.XCreateImage(s.display, DefaultVisual(s.display, screen), static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image) return;
    GC gc = xlib.XCreateGC(s.display, s.window, 0, nullptr);
    xlib.XPutImage(s.display, s.window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    xlib.XFreeGC(s.display, gc);
    image->data = nullptr;  // the pixels are the caller's
    // XDestroyImage frees data along with the image, hence the null above. It is a macro that
    // calls through the image itself, so the function list has no entry for it.
    XDestroyImage(image);
    xlib.XSync(s.display, False);
}

bool zevo_x11_focus() {
    X11State& s = x11();
    if (!s.display || !s.window) return false;
    xlib.XRaiseWindow(s.display, s.window);
    xlib.XSetInputFocus(s.display, s.window, RevertToParent, CurrentTime);
    xlib.XSync(s.display, False);
    Window focus = 0;
    int revert = 0;
    xlib.XGetInputFocus(s.display, &focus, &revert);
    return focus == s.window;
}

bool zevo_x11_key_down_now(int code) {
    X11State& s = x11();
    if (!s.display) return false;
    char keys[32];
    xlib.XQueryKeymap(s.display, keys);
    for (KeySym sym : keysyms_of(code)) {
        const KeyCode kc = xlib.XKeysymToKeycode(s.display, sym);
        // The map holds one bit per keycode, 256 in 32 bytes: keycode 38 is byte 4, bit 6. A
        // keysym no key produces gives keycode 0 and is skipped.
        if (kc && (keys[kc / 8] & (1 << (kc % 8)))) return true;
    }
    return false;
}

bool zevo_x11_pointer(int& x, int& y, unsigned& buttons_down) {
    x = y = 0;
    buttons_down = 0;
    X11State& s = x11();
    if (!s.display) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    const Window from = s.window ? s.window : DefaultRootWindow(s.display);
    // XQueryPointer returns False when the pointer is on another screen; the answer is then true
    // with 0, 0 and no buttons.
    if (!xlib.XQueryPointer(s.display, from, &root, &child, &rx, &ry, &wx, &wy, &mask)) return true;
    x = s.window ? wx : rx;
    y = s.window ? wy : ry;
    // The bit number is the code from button_code: the middle button, code 4, sets bit 4 and so
    // adds 16.
    if (mask & Button1Mask) buttons_down |= 1u << 1;
    if (mask & Button3Mask) buttons_down |= 1u << 2;
    if (mask & Button2Mask) buttons_down |= 1u << 4;
    return true;
}
