#pragma once
// Every key Korvanta names, once: the Windows virtual key, the set-1 scan code of a US keyboard,
// whether that scan code carries the E0 prefix, what the key types where that depends on the
// keyboard layout, and whether a player may choose it as a shift key. The platforms derive the
// rest from this table: the Linux key code (platform/linux/KeyTable.h), the scan code on the
// active layout (MapVirtualKeyW), the Qt key of the settings window (ui/Unit2.cpp).
#include <cstdint>
#include <span>

namespace korvanta::platform {

struct Key {
    std::uint8_t vk;    // Windows virtual-key code
    std::uint8_t scan;  // set-1 scan code on a US keyboard, without the E0 prefix
    bool extended;      // the scan code carries the E0 prefix (KEYEVENTF_EXTENDEDKEY)
    // The character the key types without modifiers where its place depends on the layout
    // (letters, digits, comma, period): the key that types it on the active layout is the one
    // sent. 0 for keys that sit at the same place on every layout (F-keys, arrows, keypad, …).
    char typed;
    bool choosable;  // a shift key a player may choose: no modifier, sendable by every backend
    const char* name;
};

// Table order: F1 … F12, modifiers, A … Z, 0 … 9, the rest of the main block, the keypad, E0 keys.
std::span<const Key> keys();

// The row of a virtual key; nullptr for keys outside the table.
const Key* keyForVk(unsigned vk);

// The row of an E0 or plain scan code; nullptr when the table has none.
const Key* keyForScan(std::uint8_t scan, bool extended);

}  // namespace korvanta::platform
