#pragma once
// A game controller as the lever learning and the engine see it: its buttons, how many it has,
// whether it is plugged in, and its arrival and removal, which are events of their own, apart
// from the state a read returns: a read never reopens a device and never calls anyone.
#include <optional>
#include <string>

#include "core/ButtonRead.h"

namespace korvanta {

class Controller : public ButtonRead {
public:
    virtual int buttonCount() const = 0;
    // False while the controller is unplugged. Looks again, and opens it again when it is back.
    virtual bool attached() = 0;
    // Whether the controller went away (false) or was opened again after being plugged back in
    // (true) since the last call; nothing when neither. Called by its owner between reads.
    virtual std::optional<bool> followConnection() { return std::nullopt; }
    // The device node whose input events announce a button change (an evdev node on Linux),
    // for a reader that wakes on them instead of waiting for its next poll; empty: none.
    virtual std::string eventNode() const { return {}; }
};

}  // namespace korvanta
