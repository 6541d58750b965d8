#include "tests/support/x11/FocusedKeyWindow.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <stdexcept>

namespace korvanta::test {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the connection has data or the deadline passes; false on timeout.
bool waitReadable(Display* display, Clock::time_point deadline) {
    for (;;) {
        if (XPending(display) > 0) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{ConnectionNumber(display), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::max<long long>(1, left.count())));
        if (ready < 0 && errno != EINTR) throw std::runtime_error("poll on the X connection failed");
    }
}

}  // namespace

FocusedKeyWindow::FocusedKeyWindow(const std::string& displayName) {
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) throw std::runtime_error("cannot open X display " + displayName);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 200, 100, 0,
                                  BlackPixel(display_, screen), WhitePixel(display_, screen));
    XStoreName(display_, window_, "Korvanta test key window");
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(display_, window_);

    const auto deadline = Clock::now() + std::chrono::seconds(10);
    bool mapped = false;
    while (!mapped) {
        if (!waitReadable(display_, deadline)) {
            XCloseDisplay(display_);
            throw std::runtime_error("test window was not mapped within 10 s");
        }
        XEvent event;
        XNextEvent(display_, &event);
        mapped = event.type == MapNotify && event.xmap.window == window_;
    }
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    if (!focused()) {
        XCloseDisplay(display_);
        throw std::runtime_error("test window did not get the input focus");
    }
}

FocusedKeyWindow::FocusedKeyWindow(const std::string& displayName, unsigned long focusedWindow)
    : window_(focusedWindow) {
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) throw std::runtime_error("cannot open X display " + displayName);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask);
    // As the owner's toolkit does (SDL, Qt, GTK): seen on Xvfb 21 beside an SDL window, a client
    // without detectable auto-repeat got a release before every press, with the press's time.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    XSync(display_, False);
    if (!focused()) {
        XCloseDisplay(display_);
        throw std::runtime_error("the window to listen to does not have the input focus");
    }
}

FocusedKeyWindow::~FocusedKeyWindow() {
    if (display_) XCloseDisplay(display_);
}

bool FocusedKeyWindow::focused() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == window_;
}

void FocusedKeyWindow::readPending() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            events_.push_back({event.xkey.keycode, event.type == KeyPress});
    }
}

bool FocusedKeyWindow::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    readPending();
    while (!done()) {
        if (!waitReadable(display_, deadline)) break;
        readPending();
    }
    return done();
}

void FocusedKeyWindow::readFor(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (waitReadable(display_, deadline)) readPending();
    XSync(display_, False);  // whatever the server sent before now
    readPending();
}

std::ostream& operator<<(std::ostream& out, const FocusedKeyWindow::KeyEvent& e) {
    return out << e.keycode << (e.press ? " down" : " up");
}

int FocusedKeyWindow::presses(unsigned keycode) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), KeyEvent{keycode, true}));
}

int FocusedKeyWindow::releases(unsigned keycode) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), KeyEvent{keycode, false}));
}

}  // namespace korvanta::test
