#pragma once
// The gear logic and the lever input wired together with their timers, as the engine
// (engine/Engine.h) owns them. Tests build the same object over virtual time. The 20 ms watch
// rides on the poll's ticks (core/SharedTick.h): at rest the process wakes once per poll tick,
// never more.
#include <memory>

#include "core/FunctionTest.h"
#include "core/GearModel.h"
#include "core/LeverPoll.h"
#include "core/SharedTick.h"

namespace korvanta {

class Shifter {
public:
    Shifter(TimerFactory& timers, ButtonRead& joystick, ShiftRouter& router);

    // Timers, in creation order (virtual time breaks ties by it).
    std::unique_ptr<Timer> DXCheck;                 // 10 ms, on
    std::unique_ptr<Timer> check_GangDrinnen;       // 20 ms, on: every second DXCheck tick
    std::unique_ptr<Timer> Wait4Leerlauf;           // 2000 ms, off
    std::unique_ptr<Timer> Schaltinfo_ausblenden;   // 250 ms, off
    std::unique_ptr<Timer> Test;                    // 2000 ms, off
    std::unique_ptr<Timer> Schaltfolge;             // kSkippedGearPauseMs, off: skipped gears

    GearModel model;
    LeverPoll lever;
    FunctionTest functionTest;

private:
    Shifter(LeadAndFollower pollAndWatch, TimerFactory& timers, ButtonRead& joystick, ShiftRouter& router);
};

}  // namespace korvanta
