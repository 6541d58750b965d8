// The bytes Korvanta sends to the shifter board over its serial line, and how long the board
// holds what it presses. Plain C++ without Arduino headers, so that the program on the PC and
// the tests can include it as well as the sketch.
//
//   'p'  F4 pressed and released (shift up as a key)
//   'm'  F3 pressed and released (shift down as a key)
//   'P'  controller button 1 pressed and released (shift up as a button)
//   'M'  controller button 2 pressed and released (shift down as a button)
//   any other byte is ignored.
#pragma once

// The press timing of the PC side, one definition for both (the sketch is built with the
// project's top folder on its include path).
#include "output/PressTiming.h"

namespace shift_bytes {

constexpr char kKeyUp = 'p';
constexpr char kKeyDown = 'm';
constexpr char kButtonUp = 'P';
constexpr char kButtonDown = 'M';

// Games read their input once per rendered frame; a state that lasts less than one frame can
// fall between two reads. The board holds each press and the pause after it as long as Korvanta
// holds its own presses, so such a game sees every press and, between two presses of the same
// key, the key up. One shift then takes kHoldMs + kGapMs, as quick as a lever moved fast.
constexpr unsigned long kHoldMs = korvanta::kShortestPressMs;
constexpr unsigned long kGapMs = korvanta::kShortestGapMs;

}  // namespace shift_bytes
