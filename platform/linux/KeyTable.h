#pragma once
// The keys of platform/Keys.h as Linux numbers them (linux/input-event-codes.h). For the keys of
// the main block and the keypad the set-1 scan code equals the Linux key code (F4 = 0x3E = 62 =
// KEY_F4), which is why keybd_event with virtual key 0 can send its scan code as the key code;
// the E0 keys have codes of their own. X servers with evdev keycodes (Xorg, Xwayland, Xvfb)
// number a key as Linux key code + 8 (F4 = 70).
#include <cstdint>
#include <optional>
#include <span>

#include "platform/Keys.h"
#include "output/OneKeyboard.h"

namespace korvanta::platform::linux_keys {

// A key of platform::keys() with what Linux adds to it: its key code.
struct KeyRow : Key {
    std::uint16_t code;  // Linux key code on a US keyboard (KEY_…)
};

// Every key of platform::keys(), in its order, with its Linux key code.
std::span<const KeyRow> keyTable();

// The row of a virtual key; nullptr for keys outside the table.
const KeyRow* rowForVk(unsigned vk);

// The X keycode of a Linux key code on a server with evdev keycodes.
constexpr unsigned xKeycodeFor(std::uint16_t code) { return code + 8u; }

// One key event as the Linux backends deliver it: code is the Linux key code.
using KeyStroke = KeyStroke;

// keybd_event(vk, scan, flags) as a Linux key event on a US keyboard: vk ≠ 0 is the table's key
// code of vk (unknown vk: nothing); vk = 0 as strokeForScan.
std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags);

// keybd_event(0, scan, flags) as a Linux key event: without KEYEVENTF_EXTENDEDKEY the scan code
// itself is the key code (1 … 0x7F; 0 and break codes ≥ 0x80: nothing); with it, the table's key
// whose scan code is E0 scan (nothing when there is none). KEYEVENTF_KEYUP makes it a release.
std::optional<KeyStroke> strokeForScan(std::uint8_t scan, std::uint32_t flags);

// The scan code a real keyboard reports for a Linux key code: the code itself in the main block,
// the table's scan code for the E0 keys, else 0. Used for releases Korvanta makes on its own.
std::uint8_t scanForCode(std::uint16_t code);

}  // namespace korvanta::platform::linux_keys
