#pragma once
// Per-key auto-repeat of an X server, switched off for the keys Korvanta holds down.
//
// X servers repeat a key that stays down in software (XKB RepeatKeys), whatever device it comes
// from: XTest, or a uinput keyboard read by the server's input driver (xf86-input-libinput and
// xf86-input-evdev drop the kernel's repeat events and let the server repeat). A synthetic
// press that nothing releases would reach the focused X client as a stream of presses
// (measured on Xvfb: 22 in 1.5 s). The core protocol's per-key control (XChangeKeyboardControl
// with KBKey | KBAutoRepeatMode) stops that for one key and leaves every other key alone.
// Internal to korvanta_linux_input.
#include <X11/Xlib.h>

#include <set>

namespace korvanta::platform::linux_keys {

class XKeyRepeat {
public:
    // Uses the connection; does not own it. The connection must outlive this object.
    explicit XKeyRepeat(Display* display);
    ~XKeyRepeat();  // puts back every key still switched off
    XKeyRepeat(const XKeyRepeat&) = delete;
    XKeyRepeat& operator=(const XKeyRepeat&) = delete;

    // Switches auto-repeat off for the keycode when it is on, and waits until the server has
    // done so, so a press sent afterwards on any path finds it off. A key whose auto-repeat is
    // already off is left alone (and not switched on later).
    void suppress(unsigned keycode);
    // Switches auto-repeat on again for a keycode that suppress switched off, and waits until
    // the server has done so; else nothing.
    void restore(unsigned keycode);
    // The server's per-key auto-repeat flag of the keycode (a round trip).
    bool repeats(unsigned keycode) const;

private:
    void set(unsigned keycode, bool on);
    Display* display_;
    int minKeycode_ = 8;
    int maxKeycode_ = 255;
    std::set<unsigned> switchedOff_;
};

}  // namespace korvanta::platform::linux_keys
