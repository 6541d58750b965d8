#include "tests/vm/XDesk.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace korvanta::test {

namespace {
// Windows come and go under the test's feet (a menu closes while it is being looked at): an error
// about a window that is gone is no reason to end the test process, which Xlib's default does.
int ignoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

XDesk::XDesk(const std::string& display) : display_(XOpenDisplay(display.c_str())) { XSetErrorHandler(ignoreError); }

XDesk::~XDesk() {
    if (display_) XCloseDisplay(display_);
}

bool XDesk::find(const std::string& title, int& x, int& y, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        bool found = false;
        if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                char* name = nullptr;
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                    XFetchName(display_, children[i], &name) && name && title == name) {
                    Window child = 0;
                    found = XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
                }
                if (name) XFree(name);
            }
            if (children) XFree(children);
        }
        if (found) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void XDesk::click(int x, int y) {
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
