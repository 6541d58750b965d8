#include "core/Resync.h"

#include <algorithm>

namespace korvanta {

Gear gearOf(LowestGear lowest) {
    switch (lowest) {
    case LowestGear::R: return Gear::R;
    case LowestGear::N: return Gear::N;
    case LowestGear::first: return Gear::G1;
    }
    return Gear::R;
}

ResyncPlan resyncPlan(Gear lever, LowestGear lowest, int highestGear) {
    const GameGear bottom(gearOf(lowest));
    const auto top = GameGear::forward(std::clamp(highestGear, 1, GameGear::kMostForwardGears));
    const GameGear goal(lever);
    ResyncPlan plan;
    plan.downs = top->stepsFrom(bottom);  // from the highest gear down to the lowest
    plan.ups = std::max(0, goal.stepsFrom(bottom));
    plan.end = goal.place() >= bottom.place() ? goal : bottom;
    return plan;
}

Resync::Resync(TimerFactory& timers, ShiftRouter& router)
    : router_(router), spacing_(timers.createTimer(kResyncSpacingMs, false)) {
    spacing_->setOnTimer([this] { tick(); });
}

Resync::~Resync() = default;

void Resync::start(Gear lever, LowestGear lowest, int highestGear) {
    const ResyncPlan plan = resyncPlan(lever, lowest, highestGear);
    spacing_->setEnabled(false);
    downs_ = plan.downs;
    ups_ = plan.ups;
    next();
}

void Resync::cancel() {
    const bool was = running();
    spacing_->setEnabled(false);
    downs_ = ups_ = 0;
    if (was && observer_) observer_(0);
}

void Resync::tick() {
    // Off while the shift runs and on again after it: the spacing counts from the shift's end.
    spacing_->setEnabled(false);
    next();
}

void Resync::next() {
    if (!running()) return;
    const bool down = downs_ > 0;
    if (down) --downs_;
    else --ups_;
    try {
        router_.route(Shift{down ? ShiftDirection::down : ShiftDirection::up, ShiftOrigin::resync});
    } catch (...) {
        downs_ = ups_ = 0;  // the output failed; the rest would fail the same way
        if (observer_) observer_(0);
        throw;
    }
    if (running()) spacing_->setEnabled(true);
    if (observer_) observer_(remaining());
}

}  // namespace korvanta
