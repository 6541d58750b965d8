/*
 * Creates the shifter's timers, then wires them into the gear model, lever poll and function test.
 */
#include "core/Shifter.h"

namespace korvanta {

// One shareTick call makes two timers, so the private constructor splits the pair; every 2nd 10 ms
// tick gives 20 ms.
Shifter::Shifter(TimerFactory& timers, ButtonRead& joystick, ShiftHooks& hooks)
    : Shifter(shareTick(timers.createTimer(10, true), 2, true), timers, joystick, hooks) {}

// Members initialise in the header's declaration order, so the timers must stay declared ahead of
// the objects built from them.
Shifter::Shifter(LeadAndFollower pollAndWatch, TimerFactory& timers, ButtonRead& joystick, ShiftHooks& hooks)
    : DXCheck(std::move(pollAndWatch.lead)),
      check_GangDrinnen(std::move(pollAndWatch.follower)),
      Wait4Leerlauf(timers.createTimer(2000, false)),
      Schaltinfo_ausblenden(timers.createTimer(250, false)),
      Test(timers.createTimer(2000, false)),
      Schaltfolge(timers.createTimer(kSkippedGearPauseMs, false)),
      model(*Schaltinfo_ausblenden, hooks),
      lever(joystick, model, *DXCheck, *check_GangDrinnen, *Wait4Leerlauf),
      functionTest(model, *Test, *Wait4Leerlauf, *check_GangDrinnen) {
    model.setPauseTimer(*Schaltfolge);
}

}  // namespace korvanta
