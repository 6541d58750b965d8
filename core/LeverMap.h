#pragma once
// Which buttons of the chosen controller are the lever's gears. The lever poll reads buttons
// 9 … 15; LeverMap answers them from the learned buttons, so the poll stays as it is.
#include <array>
#include <memory>

#include "core/ButtonRead.h"
#include "core/Gears.h"

namespace korvanta {

// The controller's button (1-based) for gears 1 … 6 and R, in the order the poll reads them.
struct GearButtons {
    std::array<int, 7> button{9, 10, 11, 12, 13, 14, 15};

    // Seven different buttons, each within 1 … 128.
    bool valid() const;
    // The entry of gear g (1 … 6 or R; N has no button).
    static std::size_t slot(Gear g) {
        return g == Gear::R ? 6 : static_cast<std::size_t>(static_cast<int>(g) - static_cast<int>(Gear::G1));
    }
    bool operator==(const GearButtons&) const = default;
};

inline constexpr int kFirstLeverButton = 9;  // the poll's button for gear 1
inline constexpr int kMaxButton = 128;

class LeverMap final : public ButtonRead {
public:
    // With no device every read is false.
    explicit LeverMap(std::unique_ptr<ButtonRead> device = nullptr, GearButtons buttons = {});

    // Buttons 9 … 15 read the learned buttons; any other button reads the device's own.
    bool Button(int n) override;

    // The player's choice takes effect at the next read.
    void setDevice(std::unique_ptr<ButtonRead> device) { device_ = std::move(device); }
    void setButtons(const GearButtons& buttons);
    ButtonRead* device() const { return device_.get(); }
    const GearButtons& buttons() const { return buttons_; }

private:
    std::unique_ptr<ButtonRead> device_;
    GearButtons buttons_;
};

}  // namespace korvanta
