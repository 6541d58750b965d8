#pragma once
// A shift as a value: which way, and who made it. Every shift Korvanta sends travels as one of
// these from where it is made (the gear model, the game-sync loop, "Gang abgleichen") to the one
// router (engine/Router.h), which asks the policies and hands it to the shift actions.
#include "core/Gears.h"

namespace korvanta {

enum class ShiftOrigin {
    lever,         // the gear model: the lever, the "Gänge" menu and its keys, the stepping commands
    functionTest,  // a step of the function test (also through the gear model)
    correction,    // the game-sync loop brings the game to the lever's gear
    resync,        // "Gang abgleichen"
};

struct Shift {
    ShiftDirection direction;  // up or down; never none
    ShiftOrigin origin;
    bool up() const { return direction == ShiftDirection::up; }
    bool operator==(const Shift&) const = default;
};

// Where the makers of shifts hand them on. route() returns once the shift went out, was held or
// was dropped; it may throw the COM port text's conversion error, which then leaves through the
// maker (shift detection, gear selection, the loop's or the resync's timer).
class ShiftRouter {
public:
    virtual ~ShiftRouter() = default;
    virtual void route(const Shift& shift) = 0;
};

// Where a shift goes once it passed every policy: the shift actions (output/ShiftActions: serial,
// controller, keys); in tests a recorder or a virtual game. Returns when the shift went out; may
// throw the COM port text's conversion error.
class ShiftSink {
public:
    virtual ~ShiftSink() = default;
    virtual void send(const Shift& shift) = 0;
};

}  // namespace korvanta
