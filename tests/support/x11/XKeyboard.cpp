#include "tests/support/x11/XKeyboard.h"

#include <X11/Xlib.h>

namespace korvanta::test {

namespace {

bool bit(const char* bytes, unsigned keycode) {
    return (static_cast<unsigned char>(bytes[keycode / 8]) >> (keycode % 8)) & 1u;
}

}  // namespace

bool xKeyIsDown(Display* display, unsigned keycode) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return keycode < 256 && bit(keys, keycode);
}

bool xKeyAutoRepeats(Display* display, unsigned keycode) {
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    return keycode < 256 && bit(state.auto_repeats, keycode);
}

void xSetKeyAutoRepeat(Display* display, unsigned keycode, bool on) {
    XKeyboardControl control{};
    control.key = static_cast<int>(keycode);
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
    XSync(display, False);
}

unsigned xKeycodeForKeysym(Display* display, std::uint32_t keysym) {
    return XKeysymToKeycode(display, static_cast<KeySym>(keysym));
}

}  // namespace korvanta::test
