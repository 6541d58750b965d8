#pragma once
// How long a shift's press lasts and how long its key or button stays up before the next press,
// for everything that presses for Korvanta: the one keyboard, the controller buttons and the
// shifter board's firmware, which builds from this same file (so it includes nothing).
//
// A game that samples its input once per frame needs a key down, and up between two presses of
// it, longer than one frame at 30 Hz (33.3 ms), with half a frame of room for a late frame or a
// late key event. Measured (bench/run): an SDL game on time at 30 Hz saw every press from 34 ms
// and every gap from 36 ms; under Wine on a loaded machine a 40 ms gap was once missed at 30 Hz.

// Plain constexpr (no inline variables): the board's compiler speaks C++11.
namespace korvanta {

constexpr unsigned kShortestPressMs = 50;
constexpr unsigned kShortestGapMs = 50;
// The period of the timer that sends the presses and releases that wait: one goes out at most
// this much after its time. It runs only while something waits.
constexpr unsigned kKeyTimerMs = 1;

}  // namespace korvanta
