#include "output/ShapedKeys.h"

#include <utility>

namespace korvanta {

ShapedKeys::ShapedKeys(platform::InputApi& host, KeyboardPort& port, platform::Clock& clock,
                       std::unique_ptr<Timer> timer)
    : host_(host), keyboard_(port, clock, std::move(timer)) {}

void ShapedKeys::beginShift(std::uint8_t vk) {
    host_.beginShift(vk);
    keyboard_.beginShift(vk);
}

void ShapedKeys::endShift() {
    keyboard_.endShift();
    host_.endShift();
}

}  // namespace korvanta
