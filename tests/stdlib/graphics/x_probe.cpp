// Looks at and acts on a top-level X11 window found by its title, for the
// drawing-window tests (no window manager runs under their Xvfb):
//   x_probe exists TITLE          exit 0 when such a window is mapped
//   x_probe size TITLE            prints "W H"
//   x_probe pixels TITLE          prints one line of RRGGBB words per row
//   x_probe close TITLE           sends the close request a window manager would
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

Window find(Display* d, const char* title) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            XWindowAttributes a;
            if (std::strcmp(name, title) == 0 && XGetWindowAttributes(d, children[i], &a) &&
                a.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 3;
    const std::string command = argv[1];
    const Window w = find(d, argv[2]);
    if (!w) return 1;
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    if (command == "exists") return 0;
    if (command == "size") {
        std::printf("%d %d\n", a.width, a.height);
        return 0;
    }
    if (command == "pixels") {
        XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                                  ZPixmap);
        if (!image) return 4;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x)
                std::printf("%s%06lx", x ? " " : "", XGetPixel(image, x, y) & 0xFFFFFFul);
            std::printf("\n");
        }
        XDestroyImage(image);
        return 0;
    }
    if (command == "close") {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XSync(d, False);
        return 0;
    }
    return 2;
}
