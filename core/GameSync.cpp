#include "core/GameSync.h"

#include <cstdlib>

namespace korvanta {

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

// Tells the observer once, when the outermost handler ends, if the status changed; also when
// that handler ends with an error.
class GameSync::Notify {
public:
    explicit Notify(GameSync& s) : s_(s), before_(s.status_) {}
    ~Notify() {
        s_.refreshStatus();
        if (s_.observer_ && !(before_ == s_.status_)) s_.observer_(s_.status_);
    }
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

private:
    GameSync& s_;
    GameSyncStatus before_;
};

GameSync::GameSync(TimerFactory& timers, ShiftRouter& router, int settleMs)
    : router_(router),
      settle_(timers.createTimer(settleMs, false)),
      stale_(timers.createTimer(kStaleMs / kStaleTicks, false)),
      ownWindow_(timers.createTimer(kOwnShiftWindowMs, false)) {
    settle_->setOnTimer([this] { settleTimer(); });
    stale_->setOnTimer([this] { staleTimer(); });
    ownWindow_->setOnTimer([this] { ownShiftTimer(); });
}

GameSync::~GameSync() = default;

void GameSync::setEnabled(bool on) {
    if (on == enabled_) return;
    Notify notify(*this);
    open();
    enabled_ = on;
    if (on) {
        status_.corrections = 0;
        status_.refusals = 0;
    }
}

std::optional<GameGear> GameSync::target() const {
    if (lever_ == Gear::N) return std::nullopt;
    return GameGear(lever_);
}

void GameSync::quietFromNow() {
    quiet_ = false;
    // A disabled timer starts a full period when enabled: this restarts it.
    settle_->setEnabled(false);
    settle_->setEnabled(true);
}

void GameSync::leverGear(Gear g) {
    if (g == lever_) return;
    Notify notify(*this);
    lever_ = g;
    if (!live()) return;
    tries_ = 0;
    awaiting_ = false;  // a correction under way aimed at the lever's old gear; the settle reconciles
    handsOff_ = false;
    caused_ = true;
    clearRefusal();
    quietFromNow();
}

void GameSync::gameGear(GameGear g) {
    if (!enabled_) return;
    Notify notify(*this);
    silentTicks_ = 0;
    stale_->setEnabled(true);  // keeps its phase while it runs
    if (!game_) {  // the loop closes: trust the report as it is, act once it has settled
        game_ = g;
        projected_ = g;
        const auto goal = target();
        outOfStep_ = goal && *goal != g;  // shown as a desync at once; corrected once settled
        quietFromNow();
        return;
    }
    if (*game_ == g) return;
    game_ = g;
    if (refusedAt_ && g != *refusedAt_) clearRefusal();
    if (awaiting_ && g == *projected_) {
        // The correction was taken. A game that reports its new gear once its shift has ended takes
        // the next key now; waiting out the settle time again would only slow a correction of many
        // steps. Lost once (a game that reports the start of its shift and is still busy), this
        // game's corrections wait for settled times again.
        awaiting_ = false;
        tries_ = 0;
        if (!quickFails_ && target() && *target() != g && !handsOff_ && !(refusedTarget_ && *refusedTarget_ == *target()))
            correct(sign(target()->stepsFrom(g)));
        return;
    }
    quietFromNow();
}

Verdict GameSync::consider(const Shift& shift, Gear lever) {
    if (shift.origin == ShiftOrigin::correction || shift.origin == ShiftOrigin::resync) return Verdict::pass;
    return passLeverShift(shift.up() ? +1 : -1, lever) ? Verdict::pass : Verdict::drop;
}

bool GameSync::passLeverShift(int direction, Gear leverNow) {
    Notify notify(*this);
    if (leverNow != lever_) {
        lever_ = leverNow;
        tries_ = 0;
        awaiting_ = false;
        handsOff_ = false;
        clearRefusal();
    }
    if (!live()) return true;
    const bool settled = quiet_;  // projected_ is the game's reported gear, nothing under way
    caused_ = true;
    quietFromNow();
    const int step = sign(direction);
    const auto goal = target();
    // Only from a settled game does the loop know where this shift would take it; with shifts or
    // a change of the game's gear under way every shift goes, as it would without the loop.
    if (settled && goal && sign(goal->stepsFrom(*projected_)) != step) return false;
    projected_ = GameGear::fromPlace(projected_->place() + step).value_or(*projected_);
    return true;
}

void GameSync::settleTimer() {
    Notify notify(*this);
    settle_->setEnabled(false);
    quiet_ = true;
    if (!live()) return;
    if (awaiting_) {  // the game did not show the gear the correction aimed at
        awaiting_ = false;
        if (quick_) quickFails_ = true;  // sent while the game was still busy: no refusal
        else ++tries_;
    }
    projected_ = game_;
    settledChange();
    decide();
}

// At a settled time: a gear that nobody sent is the game's own doing.
void GameSync::settledChange() {
    const bool own = settledGame_ && !caused_ && *settledGame_ != *game_;
    const int steps = own ? std::abs(game_->stepsFrom(*settledGame_)) : 0;
    settledGame_ = game_;
    caused_ = false;
    if (!own) return;
    const bool restart = steps >= 2 && (*game_ == GameGear::neutral() || *game_ == GameGear(Gear::G1));
    if (restart) {  // a new start: made good, whatever the game did before
        ownWindow_->setEnabled(false);
        ownShifts_ = 0;
        ownCorrections_ = 0;
        handsOff_ = false;
        return;
    }
    if (!ownWindow_->enabled()) {
        ownWindow_->setEnabled(true);
        ownShifts_ = 0;
        ownCorrections_ = 0;
    }
    if (++ownShifts_ >= kOwnShiftsToStop) handsOff_ = true;
}

void GameSync::ownShiftTimer() {
    Notify notify(*this);
    ownWindow_->setEnabled(false);
    ownShifts_ = 0;
    ownCorrections_ = 0;
    if (quiet_ && live()) decide();
}

void GameSync::staleTimer() {
    if (++silentTicks_ < kStaleTicks) return;
    Notify notify(*this);
    open();
}

// Runs while quiet_ and live(): the game has had time for everything sent.
void GameSync::decide() {
    if (!target()) {  // the lever in N: the game keeps its gear
        tries_ = 0;
        return;
    }
    const GameGear goal = *target();
    const GameGear game = *game_;
    if (game == goal) {
        tries_ = 0;
        return;
    }
    outOfStep_ = true;
    if (handsOff_) return;
    if (refusedTarget_ && *refusedTarget_ == goal && *refusedAt_ == game) return;
    if (tries_ >= kMaxTries) {
        refusedTarget_ = goal;
        refusedAt_ = game;
        ++status_.refusals;
        return;
    }
    if (ownWindow_->enabled() && ownCorrections_ >= kMaxOwnShiftCorrections) return;  // its end calls again
    correct(sign(goal.stepsFrom(game)));
}

void GameSync::correct(int direction) {
    if (ownWindow_->enabled()) {
        if (ownCorrections_ >= kMaxOwnShiftCorrections) return;
        ++ownCorrections_;
    }
    ++status_.corrections;
    quick_ = !quiet_;
    projected_ = GameGear::fromPlace(game_->place() + direction);
    awaiting_ = true;
    caused_ = true;
    quietFromNow();
    router_.route(Shift{direction > 0 ? ShiftDirection::up : ShiftDirection::down, ShiftOrigin::correction});
}

// Back to open loop: no game gear, nothing under way, nothing learned about the game.
void GameSync::open() {
    settle_->setEnabled(false);
    stale_->setEnabled(false);
    ownWindow_->setEnabled(false);
    silentTicks_ = 0;
    game_.reset();
    projected_.reset();
    settledGame_.reset();
    clearRefusal();
    awaiting_ = false;
    quiet_ = false;
    outOfStep_ = false;
    caused_ = false;
    quickFails_ = false;
    quick_ = false;
    handsOff_ = false;
    ownShifts_ = 0;
    ownCorrections_ = 0;
    tries_ = 0;
}

void GameSync::clearRefusal() {
    refusedTarget_.reset();
    refusedAt_.reset();
}

void GameSync::refreshStatus() {
    using State = GameSyncStatus::State;
    status_.lever = GameGear(lever_);
    status_.game = game_;
    if (!enabled_) status_.state = State::off;
    else if (!game_) status_.state = State::noGameGear;
    else if (!target()) status_.state = State::holding;
    else if (handsOff_) status_.state = State::selfShifting;
    else if (refusedTarget_ && *refusedAt_ == *game_) status_.state = State::refused;
    else if (*game_ == *target() && !awaiting_) status_.state = State::inStep;
    // Correcting only once the loop knows: a settled game in another gear, or a correction under
    // way. Until then a reported gear that lags behind the lever is a shift the game still runs.
    else if (awaiting_ || outOfStep_) status_.state = State::correcting;
    else status_.state = State::inStep;
    if (status_.state == State::inStep && *game_ == *target()) outOfStep_ = false;
}

}  // namespace korvanta
