#pragma once
// Gear texts, the shift sequence R, N, 1 … 6 and the direction of a shift.
#include <string>

namespace korvanta {

// One of "R", "N", "1" … "6", or a single blank for "no gear" (no neighbour, no last gear yet).
// Gears are compared and stored as these exact texts.
using GearText = std::string;

inline const GearText kNoGear = " ";

enum class ShiftDirection { none, up, down };

// The lever positions in shift order; also indexes the knob pictures.
enum class Gear { R, N, G1, G2, G3, G4, G5, G6 };
inline constexpr int kGearCount = 8;

const GearText& textOf(Gear g);

}  // namespace korvanta
