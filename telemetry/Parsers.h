#pragma once
// One pure parser per format: the bytes of one UDP datagram in, the game's gear or the reason
// there is none out. No state, no allocation, no exception; any bytes of any length are safe
// (tests/fuzz/TelemetryFuzz.cpp). Each follows the format's published description, named in its
// source file with what could not be checked here.
#include <cstdint>
#include <span>

#include "telemetry/Reading.h"

namespace korvanta::telemetry {

using Packet = std::span<const std::uint8_t>;

// OutGauge, Live for Speed's dashboard packet, also sent by BeamNG.drive: 92 bytes, or 96 with
// the optional ID. Gear byte: 0 = R, 1 = N, 2 = 1st … up to 10th.
Reading parseOutGauge(Packet packet);

// Forza "Data Out": Sled (232 bytes, no gear), Dash of Forza Motorsport 7 (311), of Forza
// Motorsport (2023) (331) and of Forza Horizon 4/5/6 (324). Gear: 0 = R, 1 … 10, 11 = N.
Reading parseForza(Packet packet);

// EA/Codemasters F1 UDP, packet formats 2022 … 2025: the car telemetry packet (id 6), the player's
// car. Gear: -1 = R, 0 = N, 1 … 8.
Reading parseF1(Packet packet);

}  // namespace korvanta::telemetry
