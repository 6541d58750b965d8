#pragma once
// The one router: every shift Korvanta makes (the gear model's, the loop's corrections, the
// plan of "Gang abgleichen") comes here as a Shift, is asked of the policies in one order, and
// what passes them all goes to the sink: the shift actions (serial, controller, keys).
// Toolkit-free; the tests of the loop run this same router over a virtual game.
#include <array>
#include <cstddef>
#include <functional>

#include "core/Shift.h"
#include "core/ShiftPolicy.h"

namespace korvanta {

class Router final : public ShiftRouter {
public:
    // The policy slots. A shift passes them in this order, and this is the only place the order
    // is decided:
    //  1. topGear: a lever shift that starts or ends above the car's top gear goes nowhere (left
    //     only when the car's gear count drops while the gear model shows a gear above it);
    //  2. loop: the game-sync loop drops a lever shift that would take the game away from the
    //     lever's gear, and adds its corrections;
    //  3. resync: "Gang abgleichen" drops its plan when the lever moves.
    // The loop comes after the top gear, so that it never sees a shift the car cannot take.
    // "Kupplung" has no slot: a gear that does not go in without the pedal is no gear, so the
    // gearbox (core/Clutch.h, LeverGate) holds it back before the gear model, and the knob, the
    // arrows, the loop and "Gang abgleichen" all see the gear that is in; the car's top gear is
    // applied there too, for the same reason.
    enum class Slot { topGear, loop, resync };
    static constexpr std::size_t kSlots = 3;

    // `leverNow`: the gear the lever shows at the moment (the gear model's akt_Gang).
    Router(ShiftSink& sink, std::function<Gear()> leverNow) : sink_(sink), leverNow_(std::move(leverNow)) {}

    // Null: the slot is empty and every shift passes it.
    void setPolicy(Slot slot, ShiftPolicy* policy) { policies_[static_cast<std::size_t>(slot)] = policy; }
    // After a shift went out to the sink and it returned. One listener.
    void setOnSent(std::function<void(const Shift&)> sent) { sent_ = std::move(sent); }

    // Asks the policies in slot order; a shift that passes them all goes to the sink, and this
    // returns when the sink did. The sink's error leaves through here to the shift's maker.
    void route(const Shift& shift) override;
    // Tells every policy, in slot order, that the gear the lever shows changed.
    void leverMoved(Gear lever);

private:
    ShiftSink& sink_;
    std::function<Gear()> leverNow_;
    std::array<ShiftPolicy*, kSlots> policies_{};
    std::function<void(const Shift&)> sent_;
};

}  // namespace korvanta
