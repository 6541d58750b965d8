#pragma once
// Turns the lever's joystick buttons into gear selections: the 10 ms poll DXCheck,
// the 20 ms neutral watch check_GangDrinnen and the 2000 ms neutral timer Wait4Leerlauf.
#include <optional>

#include "core/ButtonRead.h"
#include "core/GearModel.h"
#include "core/Timer.h"

namespace korvanta {

class LeverPoll {
public:
    LeverPoll(ButtonRead& joystick, GearModel& model, Timer& DXCheck, Timer& check_GangDrinnen,
              Timer& Wait4Leerlauf);
    LeverPoll(const LeverPoll&) = delete;
    LeverPoll& operator=(const LeverPoll&) = delete;

    // The engaged gear by buttons 9 … 15 examined in order (lowest held wins); none in neutral.
    static std::optional<Gear> engagedGear(ButtonRead& joystick);

    void DXCheckTimer();
    void check_GangDrinnenTimer();
    void Wait4LeerlaufTimer();

private:
    ButtonRead& joystick_;
    GearModel& model_;
    Timer& Wait4Leerlauf_;
};

}  // namespace korvanta
