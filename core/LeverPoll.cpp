#include "core/LeverPoll.h"

#include "core/LeverMap.h"

namespace korvanta {

LeverPoll::LeverPoll(ButtonRead& joystick, GearModel& model, Timer& DXCheck,
                     Timer& check_GangDrinnen, Timer& Wait4Leerlauf)
    : joystick_(joystick), model_(model), Wait4Leerlauf_(Wait4Leerlauf) {
    DXCheck.setOnTimer([this] { DXCheckTimer(); });
    check_GangDrinnen.setOnTimer([this] { check_GangDrinnenTimer(); });
    Wait4Leerlauf.setOnTimer([this] { Wait4LeerlaufTimer(); });
}

std::optional<Gear> LeverPoll::engagedGear(ButtonRead& joystick) {
    joystick.update();  // one read of the device; buttons 9 … 15 come from it
    for (std::size_t i = 0; i < kLeverGears.size(); ++i)
        if (joystick.Button(kFirstLeverButton + static_cast<int>(i))) return kLeverGears[i];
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
