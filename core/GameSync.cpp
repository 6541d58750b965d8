#include "core/GameSync.h"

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
      window_(timers.createTimer(kCorrectionWindowMs, false)),
      settle_(timers.createTimer(settleMs, false)),
      stale_(timers.createTimer(kStaleMs / kStaleTicks, false)) {
    settle_->setOnTimer([this] { settleTimer(); });
    stale_->setOnTimer([this] { staleTimer(); });
    window_->setOnTimer([this] { windowTimer(); });
}

GameSync::~GameSync() = default;

void GameSync::setEnabled(bool on) {
    if (on == enabled_) return;
    Notify notify(*this);
    open();
    window_->setEnabled(false);
    windowUsed_ = 0;
    enabled_ = on;
    if (on) {
        status_.corrections = 0;
        status_.refusals = 0;
    }
}

std::optional<GameGear> GameSync::target() const {
    if (lever_ == Gear::N) return std::nullopt;
    const GameGear lever(lever_);
    return top_ && lever.place() > top_->place() ? *top_ : lever;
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
    if (top_ && g.place() > top_->place()) top_.reset();  // this car has more gears after all
    if (refusedAt_ && g != *refusedAt_) clearRefusal();
    if (awaiting_ && g == *projected_) {
        // The correction was taken. The settle time keeps counting from its key: the game took that
        // key within a frame and is busy with it for its shift time at most, both within the
        // settle time; waiting again from this report would only slow a correction of many steps.
        awaiting_ = false;
        tries_ = 0;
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
        clearRefusal();
    }
    if (!live()) return true;
    const bool settled = quiet_;  // projected_ is the game's reported gear, nothing under way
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
        ++tries_;
    }
    projected_ = game_;
    decide();
}

void GameSync::windowTimer() {
    Notify notify(*this);
    window_->setEnabled(false);
    windowUsed_ = 0;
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
    if (refusedTarget_ && *refusedTarget_ == goal && *refusedAt_ == game) return;
    if (tries_ >= kMaxTries) {
        refusedTarget_ = goal;
        refusedAt_ = game;
        ++status_.refusals;
        // The car has no gear above this forward one: remember it, so that the lever's 6 is not
        // tried again each time it comes back while this car drives.
        if (goal.place() > game.place() && game.number() >= 1) top_ = game;
        return;
    }
    if (windowUsed_ >= kMaxCorrectionsPerWindow) return;  // the window timer calls again
    const int direction = sign(goal.stepsFrom(game));
    ++windowUsed_;
    window_->setEnabled(true);  // keeps its phase when already running: the window began earlier
    ++status_.corrections;
    projected_ = GameGear::fromPlace(game.place() + direction);
    awaiting_ = true;
    quietFromNow();
    router_.route(Shift{direction > 0 ? ShiftDirection::up : ShiftDirection::down, ShiftOrigin::correction});
}

// Back to open loop: no game gear, nothing under way, nothing learned about the car.
void GameSync::open() {
    settle_->setEnabled(false);
    stale_->setEnabled(false);
    silentTicks_ = 0;
    game_.reset();
    projected_.reset();
    top_.reset();
    clearRefusal();
    awaiting_ = false;
    quiet_ = false;
    outOfStep_ = false;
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
    else if ((refusedTarget_ && *refusedAt_ == *game_) || *target() != GameGear(lever_))
        status_.state = *game_ == *target() || refusedTarget_ ? State::refused : State::correcting;
    else if (*game_ == *target() && !awaiting_) status_.state = State::inStep;
    // Correcting only once the loop knows: a settled game in another gear, or a correction under
    // way. Until then a reported gear that lags behind the lever is a shift the game still runs.
    else if (awaiting_ || outOfStep_) status_.state = State::correcting;
    else status_.state = State::inStep;
    if (status_.state == State::inStep && *game_ == *target()) outOfStep_ = false;
}

}  // namespace korvanta
