#include "core/GearModel.h"

#include <array>

namespace korvanta {

namespace {

struct Neighbours {
    const char* below;
    const char* above;
};

// Indexed by Gear: the texts shown left and right of the current gear.
constexpr std::array<Neighbours, kGearCount> kNeighbours{{
    {" ", "N"}, {"R", "1"}, {"N", "2"}, {"1", "3"}, {"2", "4"}, {"3", "5"}, {"4", "6"}, {"5", " "},
}};

struct ShiftRow {
    const char* current;
    const char* last;
    ShiftDirection direction;
};

// The fourteen neighbour pairs of R, N, 1 … 6; the first matching row decides.
constexpr std::array<ShiftRow, 14> kShiftRows{{
    {"R", "N", ShiftDirection::down}, {"N", "R", ShiftDirection::up},
    {"1", "N", ShiftDirection::up},   {"N", "1", ShiftDirection::down},
    {"1", "2", ShiftDirection::down}, {"2", "1", ShiftDirection::up},
    {"2", "3", ShiftDirection::down}, {"3", "2", ShiftDirection::up},
    {"3", "4", ShiftDirection::down}, {"4", "3", ShiftDirection::up},
    {"4", "5", ShiftDirection::down}, {"5", "4", ShiftDirection::up},
    {"5", "6", ShiftDirection::down}, {"6", "5", ShiftDirection::up},
}};

}  // namespace

const GearText& textOf(Gear g) {
    static const std::array<GearText, kGearCount> texts{"R", "N", "1", "2", "3", "4", "5", "6"};
    return texts[static_cast<int>(g)];
}

// Tells the observer once, when the outermost command ends, if anything changed;
// also when that command ends with an error.
class GearModel::ChangeScope {
public:
    explicit ChangeScope(GearModel& m) : m_(m) {
        if (m_.changeDepth_++ == 0) before_ = m_.state_;
    }
    ~ChangeScope() {
        if (--m_.changeDepth_ == 0 && m_.observer_ && !(before_ == m_.state_)) m_.observer_(m_.state_);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    GearModel& m_;
    GearState before_;
};

GearModel::GearModel(Timer& Schaltinfo_ausblenden, ShiftRouter& router)
    : Schaltinfo_ausblenden_(Schaltinfo_ausblenden), router_(router) {
    Schaltinfo_ausblenden_.setOnTimer([this] { Schaltinfo_ausblendenTimer(); });
}

void GearModel::Gang(Gear g, ShiftOrigin origin) {
    ChangeScope scope(*this);
    const int i = static_cast<int>(g);
    state_.letzter_Gang = state_.akt_Gang;
    state_.kn.fill(false);
    state_.kn[i] = true;
    state_.akt_Gang = textOf(g);
    state_.vor_Gang = kNeighbours[i].below;
    state_.nae_Gang = kNeighbours[i].above;
    check_Shift(origin);
    if (g != Gear::N) {
        state_.Connected = true;
        state_.notConnected = false;
        state_.notConnected2 = false;
    }
}

ShiftDirection GearModel::detect(const GearText& current, const GearText& last) {
    for (const ShiftRow& row : kShiftRows)
        if (current == row.current && last == row.last) return row.direction;
    return ShiftDirection::none;
}

int GearModel::shiftSteps(const GearText& current, const GearText& last, bool skippedGears) {
    switch (detect(current, last)) {
    case ShiftDirection::up: return 1;
    case ShiftDirection::down: return -1;
    case ShiftDirection::none: break;
    }
    // Neutral keeps its own rules (it is registered late, if at all): no skips to or from N.
    if (!skippedGears || current == "N" || last == "N") return 0;
    int from = -1, to = -1;
    for (int i = 0; i < kGearCount; ++i) {
        if (textOf(static_cast<Gear>(i)) == last) from = i;
        if (textOf(static_cast<Gear>(i)) == current) to = i;
    }
    return from < 0 || to < 0 ? 0 : to - from;
}

void GearModel::setPauseTimer(Timer& Schaltfolge) {
    Schaltfolge_ = &Schaltfolge;
    Schaltfolge_->setOnTimer([this] { SchaltfolgeTimer(); });
}

void GearModel::check_Shift(ShiftOrigin origin) {
    const int steps = shiftSteps(state_.akt_Gang, state_.letzter_Gang, skippedGears_ && Schaltfolge_);
    if (steps == 0) return;
    if (pending_ != 0) {
        // Shifts of an earlier move still wait: this move joins them, so that the game ends in
        // the lever's gear without shifting to and fro.
        pending_ += steps;
        if (pending_ == 0) Schaltfolge_->setEnabled(false);
        return;
    }
    const int first = steps > 0 ? 1 : -1;
    shift(first, origin);
    if (steps != first) {
        pending_ = steps - first;
        pendingOrigin_ = origin;
        Schaltfolge_->setEnabled(true);  // disabled until now: a full pause after this shift
    }
}

void GearModel::shift(int direction, ShiftOrigin origin) {
    (direction > 0 ? state_.hochgeschaltet : state_.runtergeschaltet) = true;
    router_.route(Shift{direction > 0 ? ShiftDirection::up : ShiftDirection::down, origin});
    Schaltinfo_ausblenden_.setEnabled(true);
}

void GearModel::SchaltfolgeTimer() {
    ChangeScope scope(*this);
    // Off while the action runs and on again after it: the pause counts from the shift's end,
    // also when the action blocks longer than one period.
    Schaltfolge_->setEnabled(false);
    if (pending_ == 0) return;
    const int direction = pending_ > 0 ? 1 : -1;
    pending_ -= direction;
    try {
        shift(direction, pendingOrigin_);
    } catch (...) {
        pending_ = 0;  // the output failed; the rest of the move would fail the same way
        throw;
    }
    if (pending_ != 0) Schaltfolge_->setEnabled(true);
}

void GearModel::Schaltinfo_ausblendenTimer() {
    ChangeScope scope(*this);
    state_.hochgeschaltet = false;
    state_.runtergeschaltet = false;
    Schaltinfo_ausblenden_.setEnabled(false);
}

void GearModel::But_Hochschalten(ShiftOrigin origin) {
    static constexpr std::array<std::pair<const char*, Gear>, 7> next{{
        {"R", Gear::N}, {"N", Gear::G1}, {"1", Gear::G2}, {"2", Gear::G3},
        {"3", Gear::G4}, {"4", Gear::G5}, {"5", Gear::G6},
    }};
    for (const auto& [from, to] : next)
        if (state_.akt_Gang == from) return Gang(to, origin);
}

void GearModel::But_Runterschalten(ShiftOrigin origin) {
    static constexpr std::array<std::pair<const char*, Gear>, 7> next{{
        {"6", Gear::G5}, {"5", Gear::G4}, {"4", Gear::G3}, {"3", Gear::G2},
        {"2", Gear::G1}, {"1", Gear::N}, {"N", Gear::R},
    }};
    for (const auto& [from, to] : next)
        if (state_.akt_Gang == from) return Gang(to, origin);
}

void GearModel::change(const std::function<void(GearState&)>& edit) {
    ChangeScope scope(*this);
    edit(state_);
}

}  // namespace korvanta
