#include "core/Shifter.h"

namespace korvanta {

Shifter::Shifter(TimerFactory& timers, ButtonRead& joystick, ShiftHooks& hooks)
    : DXCheck(timers.createTimer(10, true)),
      check_GangDrinnen(timers.createTimer(20, true)),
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
