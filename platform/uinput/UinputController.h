#pragma once
// The virtual controller on Linux: a uinput joystick with one button for up and one for down.
//
// What makes each listener take it for a joystick, and not for a keyboard, a mouse or a gamepad:
// - udev (input_id builtin): ABS_X and ABS_Y with buttons in BTN_JOYSTICK … BTN_DIGI and no mouse
//   button, touch or INPUT_PROP_DIRECT give ID_INPUT_JOYSTICK=1; no key below BTN_MISC (nor in
//   the high key blocks) means no ID_INPUT_KEY / ID_INPUT_KEYBOARD. ID_INPUT_JOYSTICK is also
//   what 70-uaccess.rules hands to the logged-in user, so games may open the node at all.
// - SDL 2 (linux joystick driver): it opens an evdev node only when its own guess from the
//   capability bits says joystick, and that guess needs ABS_X and ABS_Y plus BTN_TRIGGER (or
//   BTN_A, BTN_1, or one of the flight or driving axes): hence two axes that never move. It
//   maps a device as a gamepad of its own accord only with BTN_GAMEPAD (= BTN_SOUTH = BTN_A),
//   and from its mapping database only for known ids, which a BUS_VIRTUAL device never matches.
// - Wine and Proton (winebus over SDL): a gamepad (XInput, HID usage Game Pad) is what SDL calls
//   a game controller, or a device with exactly 6 axes and at least 14 buttons; anything else is
//   a HID joystick, which DirectInput lists as a game controller of type joystick.
// So: BTN_TRIGGER (up) and BTN_THUMB (down), SDL buttons 0 and 1, DirectInput buttons 1 and 2.
// Tried on a real kernel (SDL 2.26, udev 252): without the axes SDL lists nothing; BTN_SOUTH and
// BTN_EAST make SDL map a gamepad; BTN_TRIGGER_HAPPY1/2 are udev joysticks SDL does not list;
// BTN_0/BTN_1 SDL lists but udev calls no joystick. tests/vm/ControllerTest.cpp and
// WineControllerTest.cpp check the device as it is at udev, SDL and DirectInput under Wine.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "output/ButtonPresses.h"
#include "platform/ControllerSink.h"
#include "platform/uinput/UinputKeyboard.h"

namespace korvanta::platform::linux_keys {

// The same every run, so a game's bindings to its buttons survive a restart of Korvanta.
inline constexpr std::string_view kVirtualControllerName = "Korvanta virtual controller";
inline constexpr std::uint16_t kVirtualControllerVendor = 0x4b56;
inline constexpr std::uint16_t kVirtualControllerProduct = 0x0001;
inline constexpr std::uint16_t kVirtualControllerVersion = 1;

// Name, ids and bus BUS_VIRTUAL; EV_KEY with BTN_TRIGGER and BTN_THUMB; EV_ABS with ABS_X and
// ABS_Y from -32767 to 32767, at rest at 0. nullptr when libevdev cannot allocate or enable.
LibevdevPtr virtualControllerDescription();

// The evdev code of each shift's button.
std::uint16_t controllerButtonCode(ShiftButton button);

// The German notice when the controller cannot be made: what is lost, and how to allow
// /dev/uinput (the same steps as for the keys).
std::string controllerNotice();

// Makes the device now, through uinputPath (tests name another); never nullptr. When that does
// not open for writing the sink is inactive: its status says why, its notice how to allow it, and
// its buttons go nowhere. The presses are shaped above it (output/ShapedButtons.h); destroying
// the device removes it.
std::unique_ptr<ControllerDevice> openUinputController(const std::string& uinputPath = "/dev/uinput");

}  // namespace korvanta::platform::linux_keys
