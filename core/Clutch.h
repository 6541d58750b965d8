#pragma once
// "Kupplung": a gear engages only with the clutch pedal pressed, as in a car with an H-pattern
// gearbox. The pedal is one axis of a controller (the wheel's own or a separate pedal set), in
// either direction, learned as its rest and its fully pressed value.
//
// LeverGate stands between the lever and the lever poll. It answers the poll's buttons 9 … 15
// with the gear the gearbox lets the lever engage: above the car's top gear the top (CarGears);
// with the clutch on and the pedal up, a move into another gear engages nothing (the gear shown
// stays, and the lever's gear waits); pressed, the lever's gear engages, from a waiting move one
// step per read so that each step is one shift. Neutral needs no clutch.
#include <functional>
#include <optional>

#include "core/ButtonRead.h"
#include "core/CarGears.h"
#include "core/Gears.h"

namespace korvanta {

inline constexpr int kDefaultClutchPercent = 50;

struct ClutchPedal {
    int axis = 0;           // 1 … kMaxAxis; 0: none learned
    int rest = kAxisMin;    // the axis with the pedal up
    int full = kAxisMax;    // and pressed to the floor
    int percent = kDefaultClutchPercent;  // pressed this far (of rest … full) counts as pressed

    bool learned() const { return axis >= 1 && axis <= kMaxAxis && rest != full; }
    // How far the pedal is down, 0 … 100, from a read of its axis.
    int pressedPercent(int value) const;
    bool pressed(int value) const { return learned() && pressedPercent(value) >= percent; }
    bool operator==(const ClutchPedal&) const = default;
};

// Learns the pedal: the axis that moved furthest from where it rested when learning began, once
// it has moved at least kLearnPercent of the whole range; its direction from the way it moved.
class ClutchLearning {
public:
    static constexpr int kLearnPercent = 40;
    // The axes as they rest now (index 0 is axis 1); a missing axis is none.
    explicit ClutchLearning(const std::function<std::optional<int>(int axis)>& read);
    // One read: the pedal once one axis went far enough, none before.
    std::optional<ClutchPedal> next(const std::function<std::optional<int>(int axis)>& read);

private:
    std::optional<int> rest_[kMaxAxis];
};

class LeverGate final : public ButtonRead {
public:
    // `lever` answers buttons 9 … 15 as the lever's gears (a LeverMap); `shown` gives the gear
    // the gear model shows now.
    LeverGate(ButtonRead& lever, std::function<Gear()> shown) : lever_(lever), shown_(std::move(shown)) {}

    void update() override;
    bool Button(int n) override;
    std::optional<int> Axis(int n) override { return lever_.Axis(n); }

    CarGears& carGears() { return carGears_; }
    const CarGears& carGears() const { return carGears_; }
    // On with a learned pedal; `pedalDevice` null: the pedal is an axis of the lever's controller.
    void setClutch(bool on, const ClutchPedal& pedal, ButtonRead* pedalDevice);
    bool clutchOn() const { return clutchOn_ && pedal_.learned(); }
    // The gear the lever is in but the clutch keeps from engaging; none when nothing waits.
    std::optional<Gear> waiting() const { return waiting_; }
    // Whether the pedal counted as pressed at the last update.
    bool pedalDown() const { return pedalDown_; }
    // The lever's gear when it stood above the car's top gear at the last update (it engages the
    // top); none otherwise.
    std::optional<Gear> aboveTop() const { return aboveTop_; }

private:
    ButtonRead& lever_;
    std::function<Gear()> shown_;
    CarGears carGears_;
    bool clutchOn_ = false;
    ClutchPedal pedal_;
    ButtonRead* pedalDevice_ = nullptr;
    // The invariant, after every update: engaged_ is what buttons 9 … 15 answer (none: neutral);
    // waiting_ is set exactly while the clutch is on, its pedal reads, and the lever stands in a
    // gear other than engaged_ (and the shown gear); pedalDown_ is the pedal as that update read
    // it; aboveTop_ is the lever's gear while it stands above the car's top gear. A pedal that does not
    // read (its controller unplugged) holds nothing back.
    std::optional<Gear> engaged_;
    std::optional<Gear> waiting_;
    bool pedalDown_ = false;
    std::optional<Gear> aboveTop_;
};

}  // namespace korvanta
