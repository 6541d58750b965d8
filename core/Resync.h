#pragma once
// "Gang abgleichen": brings a game whose gear is unknown to the lever's gear without telemetry.
// Enough shifts down to reach the game's lowest gear from its highest (extra ones are lost at the
// bottom, so it works from any gear the game is in), then up to the lever's gear; one shift at a
// time on a timer, kResyncSpacingMs apart, to the same router as every shift. As the router's
// resync policy it drops the rest of its plan when the lever moves.
#include <functional>
#include <memory>

#include "core/GameGear.h"
#include "core/GameSync.h"
#include "core/Shift.h"
#include "core/ShiftPolicy.h"
#include "core/Timer.h"

namespace korvanta {

// The game's lowest gear in its sequential order: where shifting down stops. A setting.
enum class LowestGear { R, N, first };
Gear gearOf(LowestGear lowest);

// The highest gear a game may be in when the resync starts: F1 cars have 8 forward gears, and the
// lever's 6 can be left behind by missed downshifts. A game in a gear above this ends the resync
// that many gears too high.
inline constexpr int kResyncHighestGear = 8;
// Between the end of one shift and the start of the next: the loop's settle time, for the same
// reason (a game ignores keys while its own shift of up to 300 ms runs). The gear model's 100 ms
// between the shifts of a skipped-gear move would lose shifts at such a game.
inline constexpr int kResyncSpacingMs = kSettleMs;

struct ResyncPlan {
    int downs = 0;        // first, to the lowest gear from the highest
    int ups = 0;          // then, to the lever's gear
    GameGear end;         // where the game stands afterwards: the lever's gear, or the lowest
                          // gear when the lever is below it (R or N with "1" as lowest)
    bool operator==(const ResyncPlan&) const = default;
};
ResyncPlan resyncPlan(Gear lever, LowestGear lowest, int highestGear = kResyncHighestGear);

class Resync final : public ShiftPolicy {
public:
    // Told after every shift and at the end: the shifts still to send (0: done or cancelled).
    using Observer = std::function<void(int remaining)>;

    // Creates its spacing timer (kResyncSpacingMs, off). Shifts go to `router`, which may throw the
    // shift action's error: the rest of the plan is dropped and the error leaves start() or the
    // timer handler.
    Resync(TimerFactory& timers, ShiftRouter& router);
    ~Resync() override;
    Resync(const Resync&) = delete;
    Resync& operator=(const Resync&) = delete;

    // Sends the plan's first shift at once, the others on the timer. A running resync starts over.
    void start(Gear lever, LowestGear lowest, int highestGear = kResyncHighestGear);
    // Drops what is left (the lever moved: the plan aimed at its old gear).
    void cancel();
    void leverMoved(Gear) override { cancel(); }
    bool running() const { return downs_ + ups_ > 0; }
    int remaining() const { return downs_ + ups_; }
    void setObserver(Observer observer) { observer_ = std::move(observer); }

private:
    void next();
    void tick();
    ShiftRouter& router_;
    std::unique_ptr<Timer> spacing_;
    Observer observer_;
    int downs_ = 0;
    int ups_ = 0;
};

}  // namespace korvanta
