#pragma once
// "Gänge im Auto": how many forward gears the car has. The lever above the car's top gear stands
// for the top gear, so the lever's 6 in a five-gear car is 5 and neither 5 → 6 nor 6 → 5 shifts.
// The gear count the game's telemetry reports, where its format has one, takes precedence over
// the player's setting.
//
// The lever reaches the gear model through engaged() (core/Clutch.h, LeverGate), so a lever move
// never makes a shift above the top. What is left is a count that drops while the gear model shows
// a gear above it (the player sets 5 with the lever in 6, another car): the model then goes to
// the top gear, and as the router's top-gear policy CarGears drops that shift, for the game is in
// that gear already.
#include "core/Gears.h"
#include "core/ShiftPolicy.h"

namespace korvanta {

inline constexpr int kLeverForwardGears = 6;  // the lever's 1 … 6; also the setting's default
inline constexpr int kFewestCarGears = 1;

class CarGears final : public ShiftPolicy {
public:
    // The player's setting, kFewestCarGears … kLeverForwardGears; others are ignored.
    void setChosen(int gears) {
        if (gears >= kFewestCarGears && gears <= kLeverForwardGears) chosen_ = gears;
    }
    // The car's gear count from the game's telemetry; 0 (or anything below 1): unknown.
    void setReported(int gears) { reported_ = gears > 0 ? gears : 0; }
    int chosen() const { return chosen_; }
    int reported() const { return reported_; }
    // The car's top forward gear as the lever can reach it.
    int top() const {
        const int gears = reported_ > 0 ? reported_ : chosen_;
        return gears < kLeverForwardGears ? gears : kLeverForwardGears;
    }
    // The gear the lever engages in this car: forward gears above the top are the top.
    Gear engaged(Gear lever) const {
        const int number = static_cast<int>(lever) - static_cast<int>(Gear::N);
        return number > top() ? static_cast<Gear>(static_cast<int>(Gear::N) + top()) : lever;
    }
    // A lever shift that starts or ends above the top is dropped; the others pass.
    Verdict consider(const Shift& shift, Gear lever) override {
        if (shift.origin != ShiftOrigin::lever) return Verdict::pass;
        const int topPlace = static_cast<int>(Gear::N) + top();
        const int to = static_cast<int>(lever);
        const int from = shift.up() ? to - 1 : to + 1;
        return to > topPlace || from > topPlace ? Verdict::drop : Verdict::pass;
    }

private:
    int chosen_ = kLeverForwardGears;
    int reported_ = 0;
};

}  // namespace korvanta
