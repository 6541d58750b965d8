#pragma once
// Which buttons of the chosen controller are the lever's gears. The lever poll reads buttons
// 9 … 15; LeverMap answers them from the learned buttons, so the poll stays as it is.
#include <array>
#include <memory>

#include "core/ButtonRead.h"
#include "core/Gears.h"

namespace korvanta {

inline constexpr int kFirstLeverButton = 9;  // the poll's button for gear 1
inline constexpr int kMaxButton = 128;
// The gears that have a button, in the order the poll reads them (lowest held wins): buttons
// 9 … 15 out of the box. N has none: it is the lever with none of them held.
inline constexpr std::array<Gear, 7> kLeverGears{Gear::G1, Gear::G2, Gear::G3, Gear::G4,
                                                 Gear::G5, Gear::G6, Gear::R};

// The controller's button (1-based) for each of kLeverGears, in that order.
struct GearButtons {
    std::array<int, kLeverGears.size()> button = defaults();

    // Seven different buttons, each within 1 … 128.
    bool valid() const;
    // The entry of gear g (1 … 6 or R; N has no button).
    static std::size_t slot(Gear g) {
        return g == Gear::R ? 6 : static_cast<std::size_t>(static_cast<int>(g) - static_cast<int>(Gear::G1));
    }
    // The highest of these buttons that a controller with `count` buttons lacks; 0: none.
    int missingFrom(int count) const;
    bool operator==(const GearButtons&) const = default;

private:
    static constexpr std::array<int, kLeverGears.size()> defaults() {
        std::array<int, kLeverGears.size()> b{};
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = kFirstLeverButton + static_cast<int>(i);
        return b;
    }
};

class LeverMap final : public ButtonRead {
public:
    // With no device every read is false.
    explicit LeverMap(std::unique_ptr<ButtonRead> device = nullptr, GearButtons buttons = {});

    // Buttons 9 … 15 read the learned buttons; any other button reads the device's own.
    bool Button(int n) override;
    void update() override;
    // The device's own axes.
    std::optional<int> Axis(int n) override { return device_ ? device_->Axis(n) : std::nullopt; }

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
