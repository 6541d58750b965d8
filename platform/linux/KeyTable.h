#pragma once
// Windows virtual keys as Linux sees them: the Linux key code (linux/input-event-codes.h), the X
// keysym and the set-1 scan code. For the keys of the main block the set-1 scan code equals the
// Linux key code (F4 = 0x3E = 62 = KEY_F4), which is why keybd_event with virtual key 0 can send
// its scan code as the key code. X servers with evdev keycodes (Xorg, Xwayland, Xvfb) number a
// key as Linux key code + 8 (F4 = 70).
#include <cstdint>
#include <optional>
#include <span>

namespace korvanta::platform::linux_keys {

struct KeyRow {
    std::uint8_t vk;       // Windows virtual-key code
    std::uint16_t code;    // Linux key code (KEY_…)
    std::uint8_t scan;     // set-1 scan code without the E0 prefix: what MapVirtualKeyW answers
    bool extended;         // the key's scan code carries the E0 prefix (KEYEVENTF_EXTENDEDKEY)
    std::uint32_t keysym;  // X keysym of the key without modifiers
    const char* name;
};

// Every key Korvanta can name: F1 … F12, Ctrl, Shift, Alt (generic, left, right), A … Z, 0 … 9,
// Backspace, Tab, Enter, Escape, Space, comma, period, the keypad's digits and operators, the
// arrows and the six keys above them.
std::span<const KeyRow> keyTable();

// The row of a virtual key; nullptr for keys outside the table.
const KeyRow* rowForVk(unsigned vk);

// MapVirtualKeyW map type 0: the scan code of a virtual key, 0 when it has none.
unsigned scanCodeForVk(unsigned vk);

// The X keycode of a Linux key code on a server with evdev keycodes.
constexpr unsigned xKeycodeFor(std::uint16_t code) { return code + 8u; }

// One key event as the Linux backends deliver it.
struct KeyStroke {
    std::uint16_t code;  // Linux key code
    std::uint8_t scan;   // the scan code given to keybd_event, sent as MSC_SCAN
    bool down;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// keybd_event(vk, scan, flags) as a Linux key event, or nothing when it names no key:
// - vk ≠ 0: the table's key code of vk (unknown vk: nothing);
// - vk = 0, no KEYEVENTF_EXTENDEDKEY: the scan code itself is the key code (1 … 0x7F; 0 and
//   break codes ≥ 0x80: nothing);
// - vk = 0 with KEYEVENTF_EXTENDEDKEY: the table's key whose scan code is E0 scan (nothing when
//   there is none).
// KEYEVENTF_KEYUP makes it a release.
std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags);

// The scan code a real keyboard reports for a Linux key code: the code itself in the main block,
// the table's scan code for the E0 keys, else 0. Used for releases Korvanta makes on its own.
std::uint8_t scanForCode(std::uint16_t code);

}  // namespace korvanta::platform::linux_keys
