#pragma once
// The InputApi on Linux (design.md, "Platform mapping on Linux"):
// - keybd_event: a virtual key becomes its Linux key code (KeyTable.h) with the scan code as
//   MSC_SCAN; virtual key 0 sends the scan code itself as the key code.
// - key delivery: chosen once at creation (KeySink.h): a uinput virtual keyboard when
//   /dev/uinput opens, else XTest on the X display, else nowhere, with a German notice for the
//   user on how to allow /dev/uinput.
// - MapVirtualKeyW: the set-1 scan code table. GetKeyboardState / SetKeyboardState: a 256-byte
//   table kept here, all zero at start; injected keys do not change it (on Windows the thread's
//   table changes only as the thread reads its messages).
// - SendMessageW: the message-delivery callback the window installs; this library never links Qt.
// - Sleep: the given Clock.
//
// Held keys. A press that nothing releases (the "Keybd" method alone) must stay one press on the
// host, but X servers repeat a key that stays down (an XTest F4 held 1.5 s reached a focused X
// client as 22 presses). So LinuxInput tracks the keys this process holds down, and while it
// holds one the host's auto-repeat for that key is off:
// - XTest: per-key auto-repeat through XChangeKeyboardControl, put back on release, and only
//   for keys whose auto-repeat was on before.
// - uinput: the device has no EV_REP, so the kernel never repeats it. Xorg (xf86-input-libinput,
//   -evdev) and Xwayland repeat a held key in the server for X clients; the uinput sink opens the
//   X display when there is one and switches the per-key repeat off there too. Native Wayland
//   clients repeat keys themselves (wl_keyboard.repeat_info) and no outside program can stop
//   that per key: a held uinput key does repeat in a native Wayland window. Games under Wine or
//   Proton run as X clients on Xwayland and are covered.
// Whatever is still held when the object is destroyed, or when releaseHeldKeys() is called, is
// released.
//
// One keyboard, one press per shift. On Windows the four key methods reach different listeners;
// here they all end in one keyboard, where the press of one method and the release of another
// would interleave into two presses (F4 down, up, down, up for the default methods). So the key
// events are kept to what a keyboard can do: a press of a key that is already down and a release
// of a key that is already up reach nobody. Inside a shift (beginShift … endShift) a release is
// held back until the shift ends, and a later press of the same key in that shift cancels it, so
// the game sees exactly one press of each key, released at the last release the methods make. A
// key still held from an earlier shift (the press-only methods) is released just before the next
// shift presses it, so every shift arrives as a new press. A press the methods release within
// microseconds (only "PostKeyEx32") would be missed by a game that samples the keyboard once per
// frame: such a release waits on the release timer until the key has been down kShortestPressMs,
// without holding up the shift itself. Outside a shift events go out at once.
//
// Single-threaded: call everything on the UI thread, releaseHeldKeys() included (from a signal
// handler only through a self-pipe or the like, never from the handler itself).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Timer.h"
#include "platform/Clock.h"
#include "platform/InputApi.h"
#include "platform/OneKeyboard.h"
#include "platform/linux/KeySink.h"

namespace korvanta::platform {

// Delivers a window message and returns its result; may throw what the handler throws.
using MessageDelivery =
    std::function<std::intptr_t(WindowHandle window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)>;

// Every member has an initializer, so designated initializers may name any subset:
//     createLinuxInput({.deliver = toMainWindow})
struct LinuxInputOptions {
    Clock* clock = &systemClock();  // Sleep sleeps here
    MessageDelivery deliver{};      // SendMessageW calls it; when empty SendMessageW answers 0
    linux_keys::BackendChoice backend = linux_keys::BackendChoice::Automatic;
    std::string display{};  // X display name for XTest and the auto-repeat control; empty: $DISPLAY
    // Fires the releases held back to make a press last kShortestPressMs; create it with that
    // interval, disabled. Without one such releases go out when the shift ends.
    std::unique_ptr<Timer> releaseTimer{};
    // Tests: deliver to this sink instead of choosing one (backend and display are then unused).
    std::shared_ptr<linux_keys::KeySink> sink{};
};

class LinuxInput : public InputApi {
public:
    // The backend chosen at creation.
    virtual linux_keys::Backend backend() const = 0;
    // Readable for the window: "uinput", "XTest auf :0", "keine", or "keine (why)" when a
    // backend was tried and could not start.
    virtual std::string backendStatus() const = 0;
    // With no backend: the German notice on how to allow /dev/uinput; empty otherwise.
    virtual std::string notice() const = 0;
    // That notice the first time it is asked for; nothing afterwards, and nothing with a backend.
    virtual std::optional<std::string> takeNotice() = 0;
    // Releases every key this process holds down and gives back its auto-repeat.
    virtual void releaseHeldKeys() = 0;
    // The Linux key codes held down now, ascending.
    virtual std::vector<std::uint16_t> heldKeys() const = 0;
};

// Chooses the backend (see KeySink.h) and returns the InputApi; never nullptr.
std::unique_ptr<LinuxInput> createLinuxInput(LinuxInputOptions options = {});

}  // namespace korvanta::platform
