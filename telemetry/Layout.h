#pragma once
// A packet layout as data: the length a packet of it has, the bytes that must hold a value, where
// the gear is and how the format writes it, and where the car's number of forward gears is. The
// formats that need no code beyond this (OutGauge, Codemasters, Project CARS, Assetto Corsa's car
// updates) are a table of these; `readLayouts` is their one reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "telemetry/Reading.h"

namespace korvanta::telemetry {

using Packet = std::span<const std::uint8_t>;

// How a field is written: little-endian integers, a 32-bit float, or one half of a byte.
enum class Field : std::uint8_t { none, u8, s8, s32, f32, lowNibble, highNibble };

// A field that must hold `value`; otherwise the packet gives no gear, for `otherwise`.
struct Match {
    Field field = Field::none;  // none: no condition
    std::size_t at = 0;
    std::int32_t value = 0;
    Reason otherwise = Reason::unknownFormat;
};

// Where the gear is and how it is written.
struct GearCode {
    Field field = Field::u8;
    std::size_t at = 0;
    int reverse = 0;  // the value for R
    int neutral = 1;  // the value for N
    int first = 2;    // the value for 1st; the higher gears follow it one by one
    int top = 10;     // the most forward gears the format writes
    // A second value some games of the format write for R. It is taken as R unless the car says
    // it has that many forward gears.
    std::optional<int> otherReverse = std::nullopt;
};

struct Layout {
    std::size_t length = 0;
    std::array<Match, 2> must{};
    GearCode gear;
    Field gearsField = Field::none;  // the car's forward gears; none: the layout does not say
    std::size_t gearsAt = 0;
};

// The gear of a packet of one of `layouts` (the first whose length it has), with the car's
// number of gears where the layout has it. Any bytes of any length are safe.
Reading readLayouts(Packet p, std::span<const Layout> layouts);

// A field as a whole number; none for a float that is NaN, infinite, too large or between two
// whole numbers. The caller has checked that the field lies inside the packet.
std::optional<int> wholeField(Packet p, Field field, std::size_t at);

// The bytes a field of that kind takes.
std::size_t sizeOf(Field field);

}  // namespace korvanta::telemetry
