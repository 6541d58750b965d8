#include "core/LeverPoll.h"

#include <array>

namespace korvanta {

namespace {

// Buttons 9 … 15 in the order they are examined.
constexpr int kFirstLeverButton = 9;
constexpr std::array<Gear, 7> kLeverButtons{Gear::G1, Gear::G2, Gear::G3, Gear::G4,
                                            Gear::G5, Gear::G6, Gear::R};

}  // namespace

LeverPoll::LeverPoll(ButtonRead& joystick, GearModel& model, Timer& DXCheck,
                     Timer& check_GangDrinnen, Timer& Wait4Leerlauf)
    : joystick_(joystick), model_(model), Wait4Leerlauf_(Wait4Leerlauf) {
    DXCheck.setOnTimer([this] { DXCheckTimer(); });
    check_GangDrinnen.setOnTimer([this] { check_GangDrinnenTimer(); });
    Wait4Leerlauf.setOnTimer([this] { Wait4LeerlaufTimer(); });
}

std::optional<Gear> LeverPoll::engagedGear(ButtonRead& joystick) {
    for (std::size_t i = 0; i < kLeverButtons.size(); ++i)
        if (joystick.Button(kFirstLeverButton + static_cast<int>(i))) return kLeverButtons[i];
    return std::nullopt;
}

void LeverPoll::DXCheckTimer() {
    if (const auto gear = engagedGear(joystick_)) model_.Gang(*gear);
}

void LeverPoll::check_GangDrinnenTimer() {
    // Enabling an enabled timer keeps its phase: later watch ticks never move the neutral tick.
    if (!engagedGear(joystick_)) Wait4Leerlauf_.setEnabled(true);
}

void LeverPoll::Wait4LeerlaufTimer() {
    if (engagedGear(joystick_)) return;
    model_.Gang_N();
    Wait4Leerlauf_.setEnabled(false);
}

}  // namespace korvanta
