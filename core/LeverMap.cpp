#include "core/LeverMap.h"

#include <algorithm>

namespace korvanta {

bool GearButtons::valid() const {
    for (std::size_t i = 0; i < button.size(); ++i) {
        if (button[i] < 1 || button[i] > kMaxButton) return false;
        if (std::find(button.begin(), button.begin() + static_cast<std::ptrdiff_t>(i), button[i]) !=
            button.begin() + static_cast<std::ptrdiff_t>(i))
            return false;
    }
    return true;
}

int GearButtons::missingFrom(int count) const {
    int missing = 0;
    for (int b : button)
        if (b > count && b > missing) missing = b;
    return missing;
}

LeverMap::LeverMap(std::unique_ptr<ButtonRead> device, GearButtons buttons) : device_(std::move(device)) {
    setButtons(buttons);
}

void LeverMap::setButtons(const GearButtons& buttons) {
    // A map that is not seven different buttons would make two gears one; keep the one we have.
    if (buttons.valid()) buttons_ = buttons;
}

void LeverMap::update() {
    if (device_) device_->update();
}

bool LeverMap::Button(int n) {
    if (!device_) return false;
    const int i = n - kFirstLeverButton;
    if (i >= 0 && i < static_cast<int>(buttons_.button.size()))
        return device_->Button(buttons_.button[static_cast<std::size_t>(i)]);
    return device_->Button(n);
}

}  // namespace korvanta
