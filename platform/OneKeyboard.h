#pragma once
// How long a game that samples the keyboard once per frame needs a key down, and up between two
// presses of it, to see every shift: longer than one frame at 30 Hz (33.3 ms), with room for a
// late frame. bench/run measures both at 60 and 30 Hz readers.
namespace korvanta::platform {

inline constexpr unsigned kShortestPressMs = 40;
inline constexpr unsigned kShortestGapMs = 40;

}  // namespace korvanta::platform
