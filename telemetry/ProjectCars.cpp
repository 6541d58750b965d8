// Project CARS 2 and 3 and Automobilista 2: the UDP protocol of Slightly Mad Studios'
// SMS_UDP_Definitions.hpp (Project CARS 2 patch 5, "UDP Protocol Version: Project CARS 2"),
// packed and little-endian, to port 5606. Every packet starts with a 12-byte header
// (u32 mPacketNumber, u32 mCategoryPacketNumber, u8 mPartialPacketIndex, u8 mPartialPacketNumber,
// u8 mPacketType at 10, u8 mPacketVersion). The telemetry packet (type 0, sTelemetryData) carries
// at byte 45 u8 sGearNumGears: the low nibble the gear (0 = N, 15 = R, 1 … forward), the high
// nibble the car's number of gears. It is 556 bytes from Project CARS 2 and 3 and 559 from
// Automobilista 2, which adds a tick count. The other packet types (race, participants, timings,
// game state …) have other lengths and carry no gear.
#include "telemetry/Parsers.h"

namespace korvanta::telemetry {

namespace {
constexpr Match kTelemetryPacket{Field::u8, 10, 0, Reason::noGear};
constexpr GearCode kGear{.field = Field::lowNibble, .at = 45, .reverse = 15, .neutral = 0, .first = 1, .top = 10};
constexpr Layout kLayouts[] = {
    {.length = 556, .must = {kTelemetryPacket}, .gear = kGear, .gearsField = Field::highNibble, .gearsAt = 45},
    {.length = 559, .must = {kTelemetryPacket}, .gear = kGear, .gearsField = Field::highNibble, .gearsAt = 45},
};
}  // namespace

std::span<const Layout> projectCarsLayouts() { return kLayouts; }

Reading parseProjectCars(Packet p) { return readLayouts(p, kLayouts); }

}  // namespace korvanta::telemetry
