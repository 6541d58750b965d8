#include "core/Shifter.h"

namespace korvanta {

Shifter::Shifter(TimerFactory& timers, ButtonRead& joystick, ShiftRouter& router)
    : Shifter(shareTick(timers.createTimer(10, true), 2, true), timers, joystick, router) {}

Shifter::Shifter(LeadAndFollower pollAndWatch, TimerFactory& timers, ButtonRead& joystick, ShiftRouter& router)
    : DXCheck(std::move(pollAndWatch.lead)),
      check_GangDrinnen(std::move(pollAndWatch.follower)),
      Wait4Leerlauf(timers.createTimer(2000, false)),
      Schaltinfo_ausblenden(timers.createTimer(250, false)),
      Test(timers.createTimer(2000, false)),
      Schaltfolge(timers.createTimer(kSkippedGearPauseMs, false)),
      model(*Schaltinfo_ausblenden, router),
      lever(joystick, model, *DXCheck, *check_GangDrinnen, *Wait4Leerlauf),
      functionTest(model, *Test, *Wait4Leerlauf, *check_GangDrinnen) {
    model.setPauseTimer(*Schaltfolge);
}

}  // namespace korvanta
