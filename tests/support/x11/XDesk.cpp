/*
 * Drives an X server as a user would, over the one connection the constructor opens. find polls
 * the root window's children until a title matches, and its position can feed click, which like
 * key sends XTest events and waits until the server has processed them. The methods hand the
 * connection to Xlib unchecked, so callers test ok() first. Xlib's error handler is process-wide:
 * errors on other connections land here too.
 */
#include "tests/support/x11/XDesk.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace korvanta::test {

namespace {

// A top-level window can vanish between listing the tree and asking about it. This handler lets
// the failing call answer 0, which the walk below treats as "not this window"; other errors are
// printed and do not end the process either.
int ignoreVanishedWindows(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) return 0;
    std::fprintf(stderr, "X error %d on request %d\n", error->error_code, error->request_code);
    return 0;
}

// One walk over the root window's children.
std::optional<XDesk::TopLevel> lookFor(Display* d, const std::string& title, int minWidth) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<XDesk::TopLevel> found;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
    // X lists children from the bottom of the stack up, so of several matches the lowest wins.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        char* name = nullptr;
        // The attributes come first, so a is read only once filled, and names are fetched only for
        // viewable windows. The width test is strict: minWidth 200 rejects a window 200 pixels
        // wide.
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > minWidth &&
            XFetchName(d, children[i], &name) && name && title == name) {
            XDesk::TopLevel t{children[i]};
            Window child = 0;
            if (XTranslateCoordinates(d, children[i], root, 0, 0, &t.x, &t.y, &child)) found = t;
        }
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

XDesk::XDesk(const std::string& display)
    : display_(XOpenDisplay(display.c_str())),
      previousHandler_(reinterpret_cast<void (*)()>(XSetErrorHandler(ignoreVanishedWindows))) {}

// Closing can still deliver pending errors, so the previous handler comes back only afterwards.
XDesk::~XDesk() {
    if (display_) XCloseDisplay(display_);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previousHandler_));
}

// Walks at least once, even with timeout 0. With timeoutMs 120 it walks at about 0, 50, 100 and
// 150 ms, then gives up.
std::optional<XDesk::TopLevel> XDesk::find(const std::string& title, int timeoutMs, int minWidth) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (auto found = lookFor(display_, title, minWidth)) return found;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string XDesk::netWmName(unsigned long window) {
    const Atom property = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length counts 32-bit units, so at most 4096 bytes of the title come back.
    if (XGetWindowProperty(display_, window, property, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success && data) {
        if (type == utf8 && format == 8) text.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return text;
}

void XDesk::click(int x, int y) {
    // The motion goes first so that the button events land at x, y.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void XDesk::key(const std::string& keysym) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str()));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

}  // namespace korvanta::test
