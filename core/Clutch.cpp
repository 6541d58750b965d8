#include "core/Clutch.h"

#include <algorithm>
#include <cstdlib>

#include "core/LeverMap.h"

namespace korvanta {

int ClutchPedal::pressedPercent(int value) const {
    if (rest == full) return 0;
    const long long p = (static_cast<long long>(value) - rest) * 100 / (static_cast<long long>(full) - rest);
    return static_cast<int>(std::clamp(p, 0LL, 100LL));
}

ClutchLearning::ClutchLearning(const std::function<std::optional<int>(int)>& read) {
    for (int a = 1; a <= kMaxAxis; ++a) rest_[a - 1] = read(a);
}

std::optional<ClutchPedal> ClutchLearning::next(const std::function<std::optional<int>(int)>& read) {
    constexpr long long range = static_cast<long long>(kAxisMax) - kAxisMin;
    int best = 0;
    long long bestMove = range * kLearnPercent / 100;
    for (int a = 1; a <= kMaxAxis; ++a) {
        const auto v = read(a);
        if (!v || !rest_[a - 1]) continue;
        const long long move = std::llabs(static_cast<long long>(*v) - *rest_[a - 1]);
        if (move >= bestMove) {
            best = a;
            bestMove = move;
        }
    }
    if (best == 0) return std::nullopt;
    ClutchPedal pedal;
    pedal.axis = best;
    pedal.rest = *rest_[best - 1];
    pedal.full = *read(best) > pedal.rest ? kAxisMax : kAxisMin;
    return pedal;
}

void LeverGate::setClutch(bool on, const ClutchPedal& pedal, ButtonRead* pedalDevice) {
    clutchOn_ = on;
    pedal_ = pedal;
    pedalDevice_ = pedalDevice;
    if (!clutchOn()) waiting_.reset();
}

void LeverGate::update() {
    lever_.update();
    if (pedalDevice_) pedalDevice_->update();
    std::optional<Gear> lever;  // as the poll reads it: the lowest held button wins
    for (std::size_t i = 0; i < kLeverGears.size() && !lever; ++i)
        if (lever_.Button(kFirstLeverButton + static_cast<int>(i))) lever = kLeverGears[i];
    aboveTop_.reset();
    if (lever && carGears_.engaged(*lever) != *lever) aboveTop_ = lever;
    if (lever) lever = carGears_.engaged(*lever);

    pedalDown_ = false;
    bool gated = clutchOn();
    if (gated) {
        const auto value = (pedalDevice_ ? pedalDevice_ : &lever_)->Axis(pedal_.axis);
        pedalDown_ = value && pedal_.pressed(*value);
        // A pedal that cannot be read (its controller unplugged) would hold back every gear.
        gated = value.has_value();
    }
    const bool wasWaiting = waiting_.has_value();
    waiting_.reset();
    engaged_ = lever;
    if (!lever || !gated) return;  // neutral needs no clutch
    const Gear shown = shown_();
    if (*lever == shown) return;
    if (!pedalDown_) {  // the gear does not go in: the shown gear stays engaged
        waiting_ = lever;
        engaged_ = shown == Gear::N ? std::nullopt : std::optional<Gear>(shown);
        return;
    }
    if (!wasWaiting) return;  // moved with the pedal down: as without the clutch
    // The pedal went down on a waiting move: one step a read, each one shift; across N at once
    // (N has no button, and a shift across it is none).
    const int step = static_cast<int>(*lever) > static_cast<int>(shown) ? 1 : -1;
    Gear next = static_cast<Gear>(static_cast<int>(shown) + step);
    if (next == Gear::N) next = *lever;
    engaged_ = next;
    if (next != *lever) waiting_ = lever;
}

bool LeverGate::Button(int n) {
    const int i = n - kFirstLeverButton;
    if (i >= 0 && i < static_cast<int>(kLeverGears.size())) return engaged_ == kLeverGears[static_cast<std::size_t>(i)];
    return lever_.Button(n);
}

}  // namespace korvanta
