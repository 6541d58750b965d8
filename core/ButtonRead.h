#pragma once
// The joystick as the lever poll sees it.

namespace korvanta {

class ButtonRead {
public:
    virtual ~ButtonRead() = default;
    // Button n (1-based) is held. False on any failure; a fresh read on every call.
    virtual bool Button(int n) = 0;
};

}  // namespace korvanta
