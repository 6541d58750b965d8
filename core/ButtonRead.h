#pragma once
// The joystick as the lever poll sees it.

namespace korvanta {

class ButtonRead {
public:
    virtual ~ButtonRead() = default;
    // One fresh read of the device's buttons, which the Button calls after it answer. A reader
    // updates once and then reads the buttons it needs, so they all come from one moment.
    virtual void update() {}
    // Button n (1-based) is held, as the last update read it. False on any failure.
    virtual bool Button(int n) = 0;
};

}  // namespace korvanta
