#pragma once
// The contract of a shift policy: a small object that the router asks about every shift on its
// way to the shift actions (the car's top gear, the loop, "Gang abgleichen"). The router asks the
// policies in its one order (engine/Router.h).
#include "core/Gears.h"
#include "core/Shift.h"

namespace korvanta {

enum class Verdict {
    pass,  // on to the next policy, after the last one to the shift actions
    hold,  // the policy keeps the shift; when it lets it go it hands it to route() again, where
           // every policy is asked anew (the gear the lever shows may have changed meanwhile)
    drop,  // the shift goes nowhere
};

class ShiftPolicy {
public:
    virtual ~ShiftPolicy() = default;
    // Asked for each shift in the router's order until one does not pass it. `lever` is the gear
    // the lever shows at that moment (a lever shift's goal). A policy that adds shifts of its own
    // hands them to route() with its own origin; they are asked of every policy like any other.
    virtual Verdict consider(const Shift&, Gear /*lever*/) { return Verdict::pass; }
    // After every change of the gear the lever shows, in the same order.
    virtual void leverMoved(Gear) {}
};

}  // namespace korvanta
