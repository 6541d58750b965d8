#pragma once
// Keeps the game's gear in step with the lever's while the game reports its gear (telemetry):
// when the two differ after everything has settled, one correcting shift at a time, each
// confirmed by the game before the next. Toolkit-free: the game's gear comes in through
// gameGear(), time through three core Timers; it is the router's loop policy (core/ShiftPolicy.h):
// every shift is asked of it, and its corrections go to the router as Shifts of their own.
//
//     GameSync sync(timers, router);               // corrections: router.route({dir, correction})
//     router policy "loop":  sync                  // consider(): a lever shift passes or is dropped
//     lever moved:           sync.leverMoved(gear of akt_Gang)
//     telemetry batch:       sync.gameGear(last good gear)
//     menu choice:           sync.setEnabled(true)
//
// The lever in N is no goal: the game keeps its gear (the lever rests in N while the player
// brakes or coasts, and N is registered only after 2 s there). Dragging the game down to N and
// then up again through every low gear at speed would over-rev it, and a game that refuses such a
// shift would be left in N; from the game's gear the next gear the lever takes is fewer steps.
#include <functional>
#include <memory>
#include <optional>

#include "core/GameGear.h"
#include "core/Shift.h"
#include "core/ShiftPolicy.h"
#include "core/Timer.h"

namespace korvanta {

// How long everything must have been quiet (no lever move, no change of the game's gear, no shift
// sent) before the loop trusts the game's gear and corrects it; also the time between two
// corrections unless the game shows the one before as taken (then the next goes at once). A shift
// the game takes must be visible in its telemetry by then, or the loop would fight the game's own
// shift: the key reaches a game that reads the keyboard once per frame within
// one frame at 30 Hz (33 ms); the game's own shift then runs up to 300 ms (100 … 300 ms is common)
// before some games report the new gear; the report reaches us with the next packet, within
// 17 ms at 60 Hz or 50 ms at F1's default 20 Hz. 33 + 300 + 50 = 383 ms, rounded up. A game that
// reports its gear at the start of its shift is corrected no sooner: it ignores keys while its own
// shift runs, so a correction must wait that long after the gear changed in any case. Slower
// reports (F1's 10 Hz setting: up to 100 ms) can let a correction land just after a slow shift
// that was taken but not yet reported; the game then stands one gear too far and the loop takes
// that back at its next settle. The setup text asks for 60 Hz. Measured (bench/telemetry, settle
// sweep): at a game that reads keys at 30 Hz and reports a 300 ms shift at its end, 350 ms is the
// shortest settle time without needless corrections at 60 Hz packets, 400 ms at 20 Hz.
inline constexpr int kSettleMs = 400;
// No good packet for this long: the game paused, is in a menu or closed. Below kSettleMs, so every
// correction is decided on a gear at most this old; three intervals of the slowest send rate in
// use (F1's 10 Hz setting), so a lost packet or two does not open the loop.
inline constexpr int kStaleMs = 300;
// The silence is counted in ticks of kStaleMs / kStaleTicks on a timer that keeps its phase, not
// measured by restarting a timer with every batch of packets (60 times a second): that costs a
// timer re-registration per batch, and under Wine such a restarted timer was seen never to fire.
// kStaleTicks silent ticks open the loop, between 5/6 of kStaleMs and kStaleMs after the last
// good packet.
inline constexpr int kStaleTicks = 6;
// Corrections towards one gear that the game does not take before the loop gives up and shows the
// gear as refused (a car with five gears and the lever in 6, reverse while rolling). One lost to
// a busy game is common, three in a row at settled times are a refusal. A refusal only shows and
// stops the tries: it is forgotten when the lever moves, and it never holds back a lever shift.
inline constexpr int kMaxTries = 3;
// A game that changes its gear by itself (an automatic gearbox, the game's own paddles) is told
// apart from a gear lost once: kOwnShiftsToStop changes that nobody sent, within
// kOwnShiftWindowMs of the first, and the loop stops correcting until the lever moves. Within that
// window it sends at most kMaxOwnShiftCorrections corrections, the lever's moves included.
inline constexpr int kOwnShiftsToStop = 2;
inline constexpr int kOwnShiftWindowMs = 10000;
inline constexpr int kMaxOwnShiftCorrections = 3;

struct GameSyncStatus {
    enum class State {
        off,          // the player has not chosen telemetry
        noGameGear,   // no good packet within kStaleMs: open loop, as without telemetry
        inStep,       // the game is (or, with shifts under way, will be) in the lever's gear
        correcting,   // the game's gear differs; correcting shifts are due or under way
        refused,      // the game did not take the lever's gear; no more tries until something changes
        holding,      // the lever is in N: the game keeps whatever gear it is in
        selfShifting, // the game shifts by itself: no corrections until the lever moves
    };
    State state = State::off;
    std::optional<GameGear> game;  // the game's gear as last reported; none without fresh packets
    GameGear lever;                // the lever's gear as the loop knows it
    long corrections = 0;          // correcting shifts sent since switched on
    long refusals = 0;             // times a gear was given up as refused since switched on
    bool operator==(const GameSyncStatus&) const = default;
};

class GameSync final : public ShiftPolicy {
public:
    using Observer = std::function<void(const GameSyncStatus&)>;

    // Creates its three timers, off, in this order (virtual time breaks ties by it): settle
    // (kSettleMs), stale (kStaleMs / kStaleTicks, periodic), own-shift window (kOwnShiftWindowMs).
    // Corrections go to `router`, which may throw the shift action's error; it leaves through the
    // timer or packet handler, and the try counts as failed.
    // `settleMs` other than kSettleMs only for the benchmark that measures what the game needs.
    GameSync(TimerFactory& timers, ShiftRouter& router, int settleMs = kSettleMs);
    ~GameSync() override;
    GameSync(const GameSync&) = delete;
    GameSync& operator=(const GameSync&) = delete;

    // Off at start. Off: no timer runs, nothing is sent, every lever shift passes. On: the loop
    // closes with the first good packet.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // The lever's gear as the gear model shows it; after every change (the model's observer).
    void leverGear(Gear g);
    // The game's gear from a good packet; once per batch of packets, with the last good one.
    void gameGear(GameGear g);
    // The loop as a policy. The gear model's shifts (the lever's, the function test's) ask
    // passLeverShift and are dropped when it says no; the loop's own corrections and the plan of
    // "Gang abgleichen" (which runs while the loop rests) pass.
    Verdict consider(const Shift& shift, Gear lever) override;
    void leverMoved(Gear g) override { leverGear(g); }

    // Asked for each shift the gear model sends: true to send it. `leverNow` is the
    // gear the model shows at that moment, the shift's goal. Drops a shift only when the loop is
    // closed, everything had settled, and the game's reported gear shows that the shift would take
    // the game away from that goal (the lever comes back to where the game stayed, or leaves N for
    // 1st while the game kept its gear); otherwise every lever shift passes, exactly as without
    // telemetry. What the loop learned (a refusal, a game shifting by itself) drops nothing.
    bool passLeverShift(int direction, Gear leverNow);

    const GameSyncStatus& status() const { return status_; }
    // Told after every handler that changed the status, also when it ends with an error.
    void setObserver(Observer observer) { observer_ = std::move(observer); }

private:
    class Notify;
    bool live() const { return enabled_ && game_.has_value(); }
    std::optional<GameGear> target() const;
    void quietFromNow();
    void settleTimer();
    void staleTimer();
    void ownShiftTimer();
    void settledChange();
    void decide();
    void correct(int direction);
    void open();
    void clearRefusal();
    void refreshStatus();

    ShiftRouter& router_;
    std::unique_ptr<Timer> settle_;
    std::unique_ptr<Timer> stale_;
    std::unique_ptr<Timer> ownWindow_;
    Observer observer_;
    GameSyncStatus status_;

    // The state and its invariant:
    //  * enabled_ false: game_, projected_, settledGame_, refusal unset; awaiting_, quiet_, caused_,
    //    handsOff_, quick_, quickFails_ false; no timer on.
    //  * game_ is the game's gear from a packet less than kStaleMs old; silentTicks_ stale ticks have
    //    passed since that packet (< kStaleTicks). Unset otherwise (the stale
    //    timer runs exactly while it is set). The loop is closed exactly while it is set.
    //  * projected_ is set exactly while the loop is closed: where the game stands once every shift
    //    sent so far has been taken. Each passed shift moves it one step; when the settle timer
    //    fires it becomes game_ again (the game has had time for everything sent).
    //  * awaiting_: a correction went out and the game has not yet shown projected_; one is in
    //    flight at most. A correction goes out from the settle handler while quiet_, or at once
    //    when the game shows the one before it (quick_: the game takes a key when it reports its
    //    new gear); sending restarts the settle timer, which ends the wait for it.
    //  * quickFails_: a correction sent at a report was lost; this game gets its corrections only
    //    at settled times until the packets stop (a game that reports a shift when it begins and
    //    ignores keys until it ends).
    //  * quiet_: the settle timer has fired and nothing (lever, game's gear, shift) happened since.
    //    A lever shift is dropped only while quiet_, when projected_ is the game's reported gear
    //    and not a guess.
    //  * settledGame_: the game's gear when the settle timer last fired; caused_: a shift went out
    //    or the lever moved since. A settled gear that differs from settledGame_ with caused_ false
    //    is the game's own change: a restart (into N or 1st by two or more steps) or an own shift.
    //  * ownShifts_ own shifts since the own-shift window began (ownWindow_ runs exactly while one
    //    was seen less than kOwnShiftWindowMs ago, counted from the first); ownCorrections_
    //    corrections sent in that window, ≤ kMaxOwnShiftCorrections.
    //  * handsOff_: kOwnShiftsToStop own shifts in the window; no correction until the lever moves
    //    or the game restarts.
    //  * outOfStep_: a settled game was found in another gear than target(); kept until the game
    //    reports target() (for the status: a lagging report alone is no desync).
    //  * target() is the lever's gear; none while the lever is in N (no correction).
    //  * tries_ < kMaxTries corrections towards target() failed since the lever, the game's gear or
    //    the loop last changed; at kMaxTries the target is refused (refusedTarget_ at refusedAt_)
    //    and no correction is sent until the lever or the game's gear changes.
    bool enabled_ = false;
    Gear lever_ = Gear::N;
    std::optional<GameGear> game_;
    std::optional<GameGear> projected_;
    bool awaiting_ = false;
    bool quiet_ = false;
    bool outOfStep_ = false;
    int tries_ = 0;
    std::optional<GameGear> refusedTarget_;
    std::optional<GameGear> refusedAt_;
    std::optional<GameGear> settledGame_;
    bool caused_ = false;
    bool quickFails_ = false;
    bool quick_ = false;  // the correction in flight went out at a report, not at a settled time
    int ownShifts_ = 0;
    int ownCorrections_ = 0;
    bool handsOff_ = false;
    int silentTicks_ = 0;
};

}  // namespace korvanta
