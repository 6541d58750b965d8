#include "output/ShiftKeys.h"

#include <vector>

#include "platform/Keys.h"

namespace korvanta {

namespace {

constexpr std::uint8_t kExtendedFlag = 0x80;  // DirectInput's mark of an E0 key

const std::vector<std::uint8_t>& choices() {
    static const std::vector<std::uint8_t> keys = [] {
        std::vector<std::uint8_t> out;
        for (const platform::Key& key : platform::keys())
            if (key.choosable) out.push_back(key.vk);
        return out;
    }();
    return keys;
}

}  // namespace

std::span<const std::uint8_t> shiftKeyChoices() { return choices(); }

bool isShiftKeyChoice(std::uint8_t vk) {
    const platform::Key* key = platform::keyForVk(vk);
    return key && key->choosable;
}

bool isExtendedKey(std::uint8_t vk) {
    const platform::Key* key = platform::keyForVk(vk);
    return key && key->extended;
}

std::uint8_t directInputCode(platform::InputApi& input, std::uint8_t vk) {
    const auto scan = static_cast<std::uint8_t>(input.MapVirtualKeyW(vk) & 0x7F);
    return isExtendedKey(vk) ? static_cast<std::uint8_t>(scan | kExtendedFlag) : scan;
}

}  // namespace korvanta
