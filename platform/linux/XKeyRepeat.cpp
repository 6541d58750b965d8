#include "platform/linux/XKeyRepeat.h"

namespace korvanta::platform::linux_keys {

XKeyRepeat::XKeyRepeat(Display* display) : display_(display) {
    // Keycodes outside this range would earn a BadValue, which Xlib's default handler turns into
    // an exit of the whole application.
    XDisplayKeycodes(display_, &minKeycode_, &maxKeycode_);
}

XKeyRepeat::~XKeyRepeat() {
    for (unsigned keycode : switchedOff_) set(keycode, true);
    XFlush(display_);
}

bool XKeyRepeat::repeats(unsigned keycode) const {
    if (keycode < static_cast<unsigned>(minKeycode_) || keycode > static_cast<unsigned>(maxKeycode_))
        return false;
    XKeyboardState state{};
    XGetKeyboardControl(display_, &state);
    return (static_cast<unsigned char>(state.auto_repeats[keycode / 8]) >> (keycode % 8)) & 1u;
}

void XKeyRepeat::suppress(unsigned keycode) {
    if (switchedOff_.contains(keycode) || !repeats(keycode)) return;
    set(keycode, false);
    switchedOff_.insert(keycode);
    // A press may travel another way (uinput through the kernel): the change must be in force
    // at the server before that press is sent.
    XSync(display_, False);
}

void XKeyRepeat::restore(unsigned keycode) {
    if (switchedOff_.erase(keycode) == 0) return;
    set(keycode, true);
    // Back in force when the release call returns, like the switch-off before the press.
    XSync(display_, False);
}

void XKeyRepeat::set(unsigned keycode, bool on) {
    XKeyboardControl control{};
    control.key = static_cast<int>(keycode);
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(display_, KBKey | KBAutoRepeatMode, &control);
}

}  // namespace korvanta::platform::linux_keys
