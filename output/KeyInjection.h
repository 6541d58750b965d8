#pragma once
// The three routines the key-injection methods are built from, and the codes they send for a key:
// the virtual key names the key, the keyboard layout gives its scan code (MapVirtualKeyW), and the
// DirectInput code is that scan code, with 0x80 added for the keys whose scan code carries the E0
// prefix (arrows, the six keys above them, keypad divide), as DirectInput numbers them
// (DIK_UP 0xC8). They keep no state between calls; each injects through the given input seam.
#include <cstdint>

#include "platform/InputApi.h"

namespace korvanta {

// The key's scan code carries the E0 prefix (platform/Keys.h).
bool isExtendedKey(std::uint8_t vk);

// The DirectInput code of the key: its scan code from the layout, plus 0x80 for E0 keys.
std::uint8_t directInputCode(platform::InputApi& input, std::uint8_t vk);

// The modifiers PostKeyEx32 wraps around the key; pressed Ctrl, Shift, Alt, released in reverse.
struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// Presses and releases `key` (its scan code from MapVirtualKeyW), wrapped in the modifiers of the
// set; `specialKey` adds KEYEVENTF_EXTENDEDKEY to the key's two events.
void PostKeyEx32(platform::InputApi& input, std::uint16_t key, Modifiers modifiers, bool specialKey);

// One key event that carries only the DirectInput scan code: virtual key 0, flags 0 for a press,
// KEYEVENTF_KEYUP for a release. A code of 0x80 and above is an E0 key (DIK_UP 0xC8): it goes
// out as its scan code (0x48) with KEYEVENTF_EXTENDEDKEY.
void SendDxScanKey(platform::InputApi& input, std::uint8_t scan, bool down);

// The "PostMessage" method: WM_KEYDOWN to `window` under a key state table that holds only `vk`,
// the thread's table put back (also when the message throws), 100 ms, then two releases of `vk`
// (with its own scan code), two WM_KEYUP messages and the scan-only release of `scan`.
void SendKeyStateMessages(platform::InputApi& input, std::uint8_t vk, std::uint8_t scan,
                          platform::WindowHandle window);

}  // namespace korvanta
