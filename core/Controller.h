#pragma once
// A game controller as the lever learning and the main window see it: its buttons, how many it
// has, whether it is plugged in, and what announces a change.
#include <functional>
#include <string>

#include "core/ButtonRead.h"

namespace korvanta {

class Controller : public ButtonRead {
public:
    virtual int buttonCount() const = 0;
    // False while the controller is unplugged; a fresh look on every call.
    virtual bool attached() = 0;
    // Told from a read (on the thread that reads): false when the controller went away, true
    // when it was opened again after being plugged back in. One listener; empty: none.
    virtual void setOnConnection(std::function<void(bool connected)>) {}
    // The device node whose input events announce a button change (an evdev node on Linux),
    // for a reader that wakes on them instead of waiting for its next poll; empty: none.
    virtual std::string eventNode() const { return {}; }
};

}  // namespace korvanta
