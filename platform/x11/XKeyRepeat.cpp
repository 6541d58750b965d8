#include "platform/x11/XKeyRepeat.h"

#include <X11/XKBlib.h>

#include <algorithm>

namespace korvanta::platform::linux_keys {

XKeyRepeat::XKeyRepeat(Display* display, bool pressesOnThisConnection)
    : display_(display), pressesHere_(pressesOnThisConnection) {
    // Keycodes outside this range would earn a BadValue, which Xlib's default handler turns into
    // an exit of the whole application.
    XDisplayKeycodes(display_, &minKeycode_, &maxKeycode_);
    int opcode = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display_, &opcode, &xkbEventBase_, &errorBase, &major, &minor))
        XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbControlsNotify, XkbPerKeyRepeatMask, XkbPerKeyRepeatMask);
    else
        xkbEventBase_ = -1;
    read();
}

XKeyRepeat::~XKeyRepeat() {
    for (unsigned keycode : switchedOff_) set(keycode, true);
    XFlush(display_);
}

void XKeyRepeat::read() {
    readSerial_ = NextRequest(display_);
    XKeyboardState state{};
    XGetKeyboardControl(display_, &state);
    std::copy(std::begin(state.auto_repeats), std::end(state.auto_repeats), flags_.begin());
    stale_ = xkbEventBase_ < 0;
}

void XKeyRepeat::noticed(const XEvent& event) {
    if (xkbEventBase_ < 0 || event.type != xkbEventBase_) return;
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    // A change the server made before our last read is in flags_ already.
    if (xkb.any.xkb_type == XkbControlsNotify && (xkb.ctrls.changed_ctrls & XkbPerKeyRepeatMask) &&
        xkb.any.serial >= readSerial_)
        stale_ = true;
}

bool XKeyRepeat::repeats(unsigned keycode) const {
    if (keycode < static_cast<unsigned>(minKeycode_) || keycode > static_cast<unsigned>(maxKeycode_))
        return false;
    return (flags_[keycode / 8] >> (keycode % 8)) & 1u;
}

void XKeyRepeat::suppress(unsigned keycode) {
    if (switchedOff_.contains(keycode)) return;
    if (stale_) read();
    if (!repeats(keycode)) return;
    set(keycode, false);
    switchedOff_.insert(keycode);
    // A press that travels another way (uinput through the kernel) must find the change in force
    // at the server; one on this connection comes after it in the server's order anyway.
    if (pressesHere_)
        XFlush(display_);
    else
        XSync(display_, False);
}

void XKeyRepeat::restore(unsigned keycode) {
    if (switchedOff_.erase(keycode) == 0) return;
    set(keycode, true);
    // The read waits until the server has switched it on, like the switch-off before the press,
    // and takes in what else changed meanwhile.
    read();
}

void XKeyRepeat::set(unsigned keycode, bool on) {
    XKeyboardControl control{};
    control.key = static_cast<int>(keycode);
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(display_, KBKey | KBAutoRepeatMode, &control);
    flags_[keycode / 8] = static_cast<unsigned char>(on ? flags_[keycode / 8] | (1u << (keycode % 8))
                                                        : flags_[keycode / 8] & ~(1u << (keycode % 8)));
}

}  // namespace korvanta::platform::linux_keys
