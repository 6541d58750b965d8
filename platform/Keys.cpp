/*
 * Holds one constant table of keys and answers lookups in it by virtual key or by scan code. Both
 * lookups walk the table from the top and return the first matching row, so row order is part of
 * the behaviour wherever two rows share a code. The table is never written and lives as long as
 * the program, so callers may keep the pointers and the span they get.
 */
#include "platform/Keys.h"

#include <algorithm>
#include <array>

namespace korvanta::platform {

namespace {

// The array takes its size from the rows, so a new key needs only its line here. No virtual key
// occurs twice, but three plain scan codes do: 0x2A, 0x1D and 0x38 each belong to a generic
// modifier and to its left variant. The generic rows must stay above the left ones for keyForScan
// to keep answering with them.
constexpr std::array kKeys = std::to_array<Key>({
    {0x70, 0x3B, false, 0, true, "F1"},
    {0x71, 0x3C, false, 0, true, "F2"},
    {0x72, 0x3D, false, 0, true, "F3"},
    {0x73, 0x3E, false, 0, true, "F4"},
    {0x74, 0x3F, false, 0, true, "F5"},
    {0x75, 0x40, false, 0, true, "F6"},
    {0x76, 0x41, false, 0, true, "F7"},
    {0x77, 0x42, false, 0, true, "F8"},
    {0x78, 0x43, false, 0, true, "F9"},
    {0x79, 0x44, false, 0, true, "F10"},
    {0x7A, 0x57, false, 0, true, "F11"},
    {0x7B, 0x58, false, 0, true, "F12"},
    // Modifiers: the generic virtual keys are the left ones, as on Windows.
    {0x10, 0x2A, false, 0, false, "Shift"},
    {0x11, 0x1D, false, 0, false, "Ctrl"},
    {0x12, 0x38, false, 0, false, "Alt"},
    {0xA0, 0x2A, false, 0, false, "LShift"},
    {0xA1, 0x36, false, 0, false, "RShift"},
    {0xA2, 0x1D, false, 0, false, "LCtrl"},
    {0xA3, 0x1D, true, 0, false, "RCtrl"},
    {0xA4, 0x38, false, 0, false, "LAlt"},
    {0xA5, 0x38, true, 0, false, "RAlt"},
    // Letters, by their place on a US keyboard.
    {'A', 0x1E, false, 'a', true, "A"},
    {'B', 0x30, false, 'b', true, "B"},
    {'C', 0x2E, false, 'c', true, "C"},
    {'D', 0x20, false, 'd', true, "D"},
    {'E', 0x12, false, 'e', true, "E"},
    {'F', 0x21, false, 'f', true, "F"},
    {'G', 0x22, false, 'g', true, "G"},
    {'H', 0x23, false, 'h', true, "H"},
    {'I', 0x17, false, 'i', true, "I"},
    {'J', 0x24, false, 'j', true, "J"},
    {'K', 0x25, false, 'k', true, "K"},
    {'L', 0x26, false, 'l', true, "L"},
    {'M', 0x32, false, 'm', true, "M"},
    {'N', 0x31, false, 'n', true, "N"},
    {'O', 0x18, false, 'o', true, "O"},
    {'P', 0x19, false, 'p', true, "P"},
    {'Q', 0x10, false, 'q', true, "Q"},
    {'R', 0x13, false, 'r', true, "R"},
    {'S', 0x1F, false, 's', true, "S"},
    {'T', 0x14, false, 't', true, "T"},
    {'U', 0x16, false, 'u', true, "U"},
    {'V', 0x2F, false, 'v', true, "V"},
    {'W', 0x11, false, 'w', true, "W"},
    {'X', 0x2D, false, 'x', true, "X"},
    {'Y', 0x15, false, 'y', true, "Y"},
    {'Z', 0x2C, false, 'z', true, "Z"},
    // Digits of the main block.
    {'0', 0x0B, false, '0', true, "0"},
    {'1', 0x02, false, '1', true, "1"},
    {'2', 0x03, false, '2', true, "2"},
    {'3', 0x04, false, '3', true, "3"},
    {'4', 0x05, false, '4', true, "4"},
    {'5', 0x06, false, '5', true, "5"},
    {'6', 0x07, false, '6', true, "6"},
    {'7', 0x08, false, '7', true, "7"},
    {'8', 0x09, false, '8', true, "8"},
    {'9', 0x0A, false, '9', true, "9"},
    // The rest of the main block.
    {0x08, 0x0E, false, 0, true, "Backspace"},
    {0x09, 0x0F, false, 0, false, "Tab"},
    {0x0D, 0x1C, false, 0, true, "Enter"},
    {0x1B, 0x01, false, 0, false, "Escape"},
    {0x20, 0x39, false, 0, true, "Space"},
    {0xBC, 0x33, false, ',', true, "Comma"},
    {0xBE, 0x34, false, '.', true, "Period"},
    // Keypad.
    {0x60, 0x52, false, 0, true, "Num0"},
    {0x61, 0x4F, false, 0, true, "Num1"},
    {0x62, 0x50, false, 0, true, "Num2"},
    {0x63, 0x51, false, 0, true, "Num3"},
    {0x64, 0x4B, false, 0, true, "Num4"},
    {0x65, 0x4C, false, 0, true, "Num5"},
    {0x66, 0x4D, false, 0, true, "Num6"},
    {0x67, 0x47, false, 0, true, "Num7"},
    {0x68, 0x48, false, 0, true, "Num8"},
    {0x69, 0x49, false, 0, true, "Num9"},
    {0x6A, 0x37, false, 0, true, "NumMultiply"},
    {0x6B, 0x4E, false, 0, true, "NumAdd"},
    {0x6D, 0x4A, false, 0, true, "NumSubtract"},
    {0x6E, 0x53, false, 0, true, "NumDecimal"},
    // E0 keys.
    {0x21, 0x49, true, 0, true, "PageUp"},
    {0x22, 0x51, true, 0, true, "PageDown"},
    {0x23, 0x4F, true, 0, true, "End"},
    {0x24, 0x47, true, 0, true, "Home"},
    {0x25, 0x4B, true, 0, true, "Left"},
    {0x26, 0x48, true, 0, true, "Up"},
    {0x27, 0x4D, true, 0, true, "Right"},
    {0x28, 0x50, true, 0, true, "Down"},
    {0x2D, 0x52, true, 0, true, "Insert"},
    {0x2E, 0x53, true, 0, true, "Delete"},
    {0x6F, 0x35, true, 0, true, "NumDivide"},
});

}  // namespace

// The span views the table itself; nothing is copied.
std::span<const Key> keys() { return kKeys; }

// Takes an unsigned and compares it whole, so a value above 0xFF finds no row instead of being cut
// down to a key: 0x170 gives nullptr, 0x70 gives F1.
const Key* keyForVk(unsigned vk) {
    const auto it = std::find_if(kKeys.begin(), kKeys.end(), [vk](const Key& k) { return k.vk == vk; });
    return it == kKeys.end() ? nullptr : &*it;
}

// The prefix is part of the match because keypad and E0 keys share scan codes: 0x49 is Num9 when
// plain and PageUp when extended. A plain 0x2A yields the Shift row, never LShift, since Shift
// comes first.
const Key* keyForScan(std::uint8_t scan, bool extended) {
    const auto it = std::find_if(kKeys.begin(), kKeys.end(),
                                 [&](const Key& k) { return k.scan == scan && k.extended == extended; });
    // Dereferencing and taking the address turns the iterator, which need not be a pointer, into a
    // pointer to the row.
    return it == kKeys.end() ? nullptr : &*it;
}

}  // namespace korvanta::platform
