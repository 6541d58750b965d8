#pragma once
// The keys a player may choose for shifting (the settings window's choice). The codes the key
// methods send for a key are the key-injection routines' business (output/KeyInjection.h).
#include <cstdint>
#include <span>

namespace korvanta {

// The keys of platform/Keys.h a player may choose: F1 … F12, A … Z, 0 … 9, the keypad's digits
// and operators, the arrows, Page Up/Down, Home/End, Insert/Delete, Space, Enter, Backspace,
// comma and period.
std::span<const std::uint8_t> shiftKeyChoices();
bool isShiftKeyChoice(std::uint8_t vk);

}  // namespace korvanta
