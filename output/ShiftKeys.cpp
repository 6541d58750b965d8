#include "output/ShiftKeys.h"

#include <vector>

#include "platform/Keys.h"

namespace korvanta {

namespace {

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

}  // namespace korvanta
