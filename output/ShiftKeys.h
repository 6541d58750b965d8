#pragma once
// The keys a player may choose for shifting, and the codes every key method sends for one: the
// virtual key names the key, the keyboard layout gives its scan code (MapVirtualKeyW), and the
// DirectInput code is that scan code, with 0x80 added for the keys whose scan code carries the E0
// prefix (arrows, the six keys above them, keypad divide), as DirectInput numbers them
// (DIK_UP 0xC8).
#include <cstdint>
#include <span>

#include "platform/InputApi.h"

namespace korvanta {

// The keys of platform/Keys.h a player may choose: F1 … F12, A … Z, 0 … 9, the keypad's digits
// and operators, the arrows, Page Up/Down, Home/End, Insert/Delete, Space, Enter, Backspace,
// comma and period.
std::span<const std::uint8_t> shiftKeyChoices();
bool isShiftKeyChoice(std::uint8_t vk);

// The key's scan code carries the E0 prefix.
bool isExtendedKey(std::uint8_t vk);

// The DirectInput code of the key: its scan code from the layout, plus 0x80 for E0 keys.
std::uint8_t directInputCode(platform::InputApi& input, std::uint8_t vk);

}  // namespace korvanta
