#pragma once
// One pure reader per format: the bytes of one UDP datagram in, the game's gear (and the car's
// number of gears where the format tells it) or the reason there is none out. No state, no
// allocation, no exception; any bytes of any length are safe (tests/fuzz/TelemetryFuzz.cpp). Each
// follows the format's published description, named in its source file. The formats that are
// plain layouts are tables of telemetry/Layout.h, read by its one reader.
#include <array>
#include <cstdint>
#include <span>

#include "telemetry/Layout.h"
#include "telemetry/Reading.h"

namespace korvanta::telemetry {

// OutGauge, Live for Speed's dashboard packet, also sent by BeamNG.drive: 92 bytes, or 96 with
// the optional ID. Gear byte: 0 = R, 1 = N, 2 = 1st … up to 10th.
Reading parseOutGauge(Packet packet);
std::span<const Layout> outGaugeLayouts();

// Forza "Data Out": Sled (232 bytes, no gear), Dash of Forza Motorsport 7 (311), of Forza
// Motorsport (2023) (331) and of Forza Horizon 4/5/6 (324). Gear: 0 = R, 1 … 10, 11 = N.
Reading parseForza(Packet packet);

// EA/Codemasters F1 UDP, packet formats 2019 … 2025: the car telemetry packet (id 6), the player's
// car. Gear: -1 = R, 0 = N, 1 … 8.
Reading parseF1(Packet packet);

// Codemasters' legacy UDP: 152, 264 or 280 bytes of floats, the gear at float 33 (0 = N, R as -1
// or 10), the car's gears at float 65 where the packet has it.
Reading parseCodemasters(Packet packet);
std::span<const Layout> codemastersLayouts();

// EA SPORTS WRC, the default structure's "session_update": the gear, the indices the game uses for
// N and R, and the car's forward gears, all in the packet.
Reading parseEaWrc(Packet packet);

// Project CARS 2/3 and Automobilista 2: the telemetry packet's sGearNumGears (low nibble the gear,
// 0 = N, 15 = R; high nibble the car's gears).
Reading parseProjectCars(Packet packet);
std::span<const Layout> projectCarsLayouts();

// Assetto Corsa's remote telemetry: a car update (RTCarInfo, 328 bytes; gear 0 = R, 1 = N). The
// handshake's reply gives no gear.
Reading parseAssettoCorsa(Packet packet);
std::span<const Layout> assettoCorsaLayouts();
enum class AcOperation : std::int32_t { handshake = 0, subscribeUpdate = 1, subscribeSpot = 2, dismiss = 3 };
// The 12-byte request a client sends to the game's port.
std::array<std::uint8_t, 12> assettoCorsaRequest(AcOperation op);
bool isAssettoCorsaHandshakeReply(Packet packet);

}  // namespace korvanta::telemetry
