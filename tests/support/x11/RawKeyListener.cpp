#include "tests/support/x11/RawKeyListener.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace korvanta::test {

RawKeyListener::RawKeyListener(const std::string& displayName) {
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) throw std::runtime_error("cannot open X display " + displayName);
    int event = 0, error = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XInput 2");
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
}

RawKeyListener::~RawKeyListener() { XCloseDisplay(display_); }

bool RawKeyListener::waitForCount(std::size_t count, std::chrono::milliseconds timeout) {
    readUntil(std::chrono::steady_clock::now() + timeout, count);
    return events_.size() >= count;
}

void RawKeyListener::readFor(std::chrono::milliseconds duration) {
    readUntil(std::chrono::steady_clock::now() + duration, static_cast<std::size_t>(-1));
}

void RawKeyListener::readUntil(std::chrono::steady_clock::time_point deadline, std::size_t count) {
    while (events_.size() < count) {
        while (XPending(display_) > 0 && events_.size() < count) {
            XEvent event;
            XNextEvent(display_, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(display_, cookie))
                continue;
            if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                events_.push_back({static_cast<unsigned>(raw->detail), cookie->evtype == XI_RawKeyPress});
                times_.push_back(raw->time);
            }
            XFreeEventData(display_, cookie);
        }
        if (events_.size() >= count) return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(std::max<long long>(1, left.count()))) < 0 && errno != EINTR)
            throw std::runtime_error("poll on the X connection failed");
    }
}

}  // namespace korvanta::test
