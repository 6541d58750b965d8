#pragma once
// Gear selection, shift detection, the arrow timer and the two stepping commands.
#include <functional>

#include "core/GearState.h"
#include "core/Shift.h"
#include "core/Timer.h"

namespace korvanta {

// The pause between the shifts of a skipped-gear move, from the end of one shift action to the
// start of the next: one lever poll, so that a further move of the lever joins the shifts still
// to send. How long a press lasts and how long the key stays up before the next one is not the
// model's business: each sink schedules that itself (the keyboard: output/OneKeyboard.h, a
// press of the same key goes down again kShortestPressMs + kShortestGapMs after the last one),
// and nothing waits inside a shift.
inline constexpr int kSkippedGearPauseMs = 10;

class GearModel {
public:
    using Observer = std::function<void(const GearState&)>;

    // The arrow timer Schaltinfo_ausblenden (250 ms, disabled) is owned by the caller. Each shift
    // check_Shift detects goes to `router` as a Shift, and detection waits until it returns.
    GearModel(Timer& Schaltinfo_ausblenden, ShiftRouter& router);
    GearModel(const GearModel&) = delete;
    GearModel& operator=(const GearModel&) = delete;

    const GearState& state() const { return state_; }
    // Called after every command that changed the state, also when the command ends with an error.
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // The commands of the "Gänge" menu. Each may throw the shift action's error.
    void Gang_R() { Gang(Gear::R); }
    void Gang_N() { Gang(Gear::N); }
    void Gang_1() { Gang(Gear::G1); }
    void Gang_2() { Gang(Gear::G2); }
    void Gang_3() { Gang(Gear::G3); }
    void Gang_4() { Gang(Gear::G4); }
    void Gang_5() { Gang(Gear::G5); }
    void Gang_6() { Gang(Gear::G6); }
    // `origin`: who selects; the shifts of this selection carry it.
    void Gang(Gear g, ShiftOrigin origin = ShiftOrigin::lever);

    // Step one gear up or down by the current gear text; nothing at the ends.
    void But_Hochschalten(ShiftOrigin origin = ShiftOrigin::lever);
    void But_Runterschalten(ShiftOrigin origin = ShiftOrigin::lever);

    // Pure detection over (current, last): up or down for neighbours in R, N, 1 … 6.
    static ShiftDirection detect(const GearText& current, const GearText& last);
    // The shifts a selection sends, signed (up > 0): ±1 for neighbours; with skipped gears also
    // the steps between two gears neither of which is N (5 → 3 is -2, 1 → R is -2). Else 0.
    static int shiftSteps(const GearText& current, const GearText& last, bool skippedGears);

    // Skipped gears, off at start. The pause timer (kSkippedGearPauseMs, disabled, owned by the
    // caller) sends the further shifts of a move one by one; without it gears are never skipped.
    void setPauseTimer(Timer& Schaltfolge);
    void setSkippedGears(bool on) { skippedGears_ = on; }
    bool skippedGears() const { return skippedGears_; }
    // Shifts still to send, signed (up > 0). While some wait, every detected move joins them.
    int pendingShifts() const { return pending_; }

    // Runs a change of the display state with the observer told afterwards (function test).
    void change(const std::function<void(GearState&)>& edit);

private:
    class ChangeScope;
    void check_Shift(ShiftOrigin origin);
    void shift(int direction, ShiftOrigin origin);
    void Schaltinfo_ausblendenTimer();
    void SchaltfolgeTimer();

    GearState state_;
    Timer& Schaltinfo_ausblenden_;
    ShiftRouter& router_;
    Observer observer_;
    int changeDepth_ = 0;
    Timer* Schaltfolge_ = nullptr;
    bool skippedGears_ = false;
    int pending_ = 0;
    ShiftOrigin pendingOrigin_ = ShiftOrigin::lever;  // of the move whose shifts wait
};

}  // namespace korvanta
