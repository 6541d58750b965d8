#include "output/ShiftKeys.h"

#include <algorithm>
#include <array>

namespace korvanta {

namespace {

constexpr std::uint8_t kExtendedFlag = 0x80;  // DirectInput's mark of an E0 key

constexpr auto kChoices = [] {
    std::array<std::uint8_t, 12 + 26 + 10 + 15 + 10 + 5> keys{};
    std::size_t n = 0;
    for (unsigned vk = 0x70; vk <= 0x7B; ++vk) keys[n++] = static_cast<std::uint8_t>(vk);  // F1 … F12
    for (unsigned vk = 'A'; vk <= 'Z'; ++vk) keys[n++] = static_cast<std::uint8_t>(vk);
    for (unsigned vk = '0'; vk <= '9'; ++vk) keys[n++] = static_cast<std::uint8_t>(vk);
    // Keypad 0 … 9, multiply, add, subtract, decimal, divide.
    for (unsigned vk : {0x60u, 0x61u, 0x62u, 0x63u, 0x64u, 0x65u, 0x66u, 0x67u, 0x68u, 0x69u, 0x6Au,
                        0x6Bu, 0x6Du, 0x6Eu, 0x6Fu})
        keys[n++] = static_cast<std::uint8_t>(vk);
    // Page Up, Page Down, End, Home, the four arrows, Insert, Delete.
    for (unsigned vk : {0x21u, 0x22u, 0x23u, 0x24u, 0x25u, 0x26u, 0x27u, 0x28u, 0x2Du, 0x2Eu})
        keys[n++] = static_cast<std::uint8_t>(vk);
    // Space, Enter, Backspace, comma, period.
    for (unsigned vk : {0x20u, 0x0Du, 0x08u, 0xBCu, 0xBEu}) keys[n++] = static_cast<std::uint8_t>(vk);
    return keys;
}();

}  // namespace

std::span<const std::uint8_t> shiftKeyChoices() { return kChoices; }

bool isShiftKeyChoice(std::uint8_t vk) {
    return std::find(kChoices.begin(), kChoices.end(), vk) != kChoices.end();
}

bool isExtendedKey(std::uint8_t vk) {
    // Page Up … Down arrow, Insert, Delete, keypad divide; right Ctrl and Alt, the Windows and
    // menu keys.
    return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x6F || vk == 0xA3 ||
           vk == 0xA5 || (vk >= 0x5B && vk <= 0x5D);
}

std::uint8_t directInputCode(platform::InputApi& input, std::uint8_t vk) {
    const auto scan = static_cast<std::uint8_t>(input.MapVirtualKeyW(vk) & 0x7F);
    return isExtendedKey(vk) ? static_cast<std::uint8_t>(scan | kExtendedFlag) : scan;
}

}  // namespace korvanta
