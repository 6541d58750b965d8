#pragma once
// The description the uinput virtual keyboard is created from, exposed so tests can check it
// without /dev/uinput.
#include <memory>
#include <string_view>

struct libevdev;

namespace korvanta::platform::linux_keys {

struct LibevdevFree {
    void operator()(libevdev* device) const;
};
using LibevdevPtr = std::unique_ptr<libevdev, LibevdevFree>;

inline constexpr std::string_view kVirtualKeyboardName = "Korvanta virtual keyboard";

// Name kVirtualKeyboardName, bus BUS_VIRTUAL, EV_KEY with every code of uinputKeyCodes(),
// EV_MSC with MSC_SCAN, and no EV_REP: the kernel never repeats a key of this device.
// nullptr when libevdev cannot allocate or enable a code.
LibevdevPtr virtualKeyboardDescription();

}  // namespace korvanta::platform::linux_keys
