#pragma once
// The joystick as the lever poll sees it.
#include <optional>

namespace korvanta {

inline constexpr int kAxisMin = -32768;  // an axis reads within these, as SDL gives it
inline constexpr int kAxisMax = 32767;
inline constexpr int kMaxAxis = 16;      // axes 1 … 16 are looked at (learning, the pedal)

class ButtonRead {
public:
    virtual ~ButtonRead() = default;
    // One fresh read of the device's buttons, which the Button calls after it answer. A reader
    // updates once and then reads the buttons it needs, so they all come from one moment.
    virtual void update() {}
    // Button n (1-based) is held, as the last update read it. False on any failure.
    virtual bool Button(int n) = 0;
    // Axis n (1-based) as the last update read it, kAxisMin … kAxisMax; none for an axis the
    // device lacks or on any failure.
    virtual std::optional<int> Axis(int /*n*/) { return std::nullopt; }
};

}  // namespace korvanta
