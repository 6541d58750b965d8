#pragma once
// The InputApi on Linux.
// - keys(): the KeyboardPort the press shaping above (output/ShapedKeys.h) hands whole presses
//   and releases to: a virtual key becomes the key that types it on the active keyboard layout
//   (read from the X display; US places without one), with the scan code as MSC_SCAN; virtual
//   key 0 sends the scan code itself as the key code (KeyTable.h).
// - keybd_event: that translation, sent as it comes, unshaped; the shift actions never call it
//   (their key events go through the shaping to keys()).
// - key delivery: chosen once at creation (KeySink.h): a uinput virtual keyboard when
//   /dev/uinput opens, else XTest on the X display, else nowhere, with a German notice.
// - MapVirtualKeyW: the set-1 scan code of the key that types the virtual key on the active
//   layout; 0 when the layout has no such key.
// - GetKeyboardState / SetKeyboardState: a 256-byte table kept here, all zero at start; injected
//   keys do not change it (on Windows the thread's table changes only as it reads its messages).
// - SendMessageW: the message-delivery callback the window installs; this library never links Qt.
// - Sleep: the given Clock.
// - beginShift: the layout is read once per shift.
//
// Held keys: X servers repeat a key that stays down (an XTest F4 held 1.5 s reached a client as
// 22 presses), so while the shaping holds a key the X server's auto-repeat for it is off (XTest:
// on its display; uinput: the device has no EV_REP, and the sink switches the X server's repeat
// off when a display is open), through the port's holdBegins / holdEnds. Native Wayland clients
// repeat keys themselves, which no other program can stop per key.
//
// Single-threaded: call everything on the UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/OneKeyboard.h"
#include "platform/Clock.h"
#include "platform/InputApi.h"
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
    // With no backend: the German notice on how to allow /dev/uinput; with XTest in a Wayland
    // session: that only X11 games get the keys, and how to allow /dev/uinput; with uinput but no
    // readable keyboard layout: that chosen letters go out at their US places; else empty.
    virtual std::string notice() const = 0;
    // That notice the first time it is asked for; nothing afterwards, and nothing when it is empty.
    virtual std::optional<std::string> takeNotice() = 0;
    // Where the press shaping sends whole presses and releases: Linux key codes by the active
    // layout, into the chosen sink. Lives as long as this object.
    virtual KeyboardPort& keys() = 0;
};

// Chooses the backend (see KeySink.h) and returns the InputApi; never nullptr.
std::unique_ptr<LinuxInput> createLinuxInput(LinuxInputOptions options = {});

}  // namespace korvanta::platform
