// OutGauge, as published in Live for Speed's doc/InSim.txt ("OutGauge - EXTERNAL DASHBOARD
// SUPPORT", struct OutGaugePack) and in BeamNG.drive's documentation ("Protocols", "OutGauge UDP
// protocol", documentation.beamng.com/modding/protocols), which sends the same layout:
//
//   0 unsigned Time   4 char Car[4]   8 word Flags   10 byte Gear (Reverse:0, Neutral:1, First:2 …)
//   11 byte PLID      12 … 59 floats and light words  60 char Display1[16]  76 char Display2[16]
//   92 int ID (optional: only when an OutGauge ID is set)            → 92 or 96 bytes
//
// Little-endian, packed. The format has no version field. The gear byte has no stated top; this
// parser takes up to the 10th gear (byte 11), the most any format here reports, and calls
// anything above out of range. Not checked against Live for Speed or BeamNG here (neither runs
// on this machine); the simulated game in tests/support/simgame sends this layout.
#include "telemetry/Parsers.h"

namespace korvanta::telemetry {

namespace {
// The gear byte is the place itself: R 0, N 1, 1st 2 … 10th 11.
constexpr GearCode kGear{.field = Field::u8, .at = 10, .reverse = 0, .neutral = 1, .first = 2, .top = 10};
constexpr Layout kLayouts[] = {
    {.length = 92, .gear = kGear},
    {.length = 96, .gear = kGear},  // with the optional ID
};
}  // namespace

std::span<const Layout> outGaugeLayouts() { return kLayouts; }

Reading parseOutGauge(Packet p) { return readLayouts(p, kLayouts); }

}  // namespace korvanta::telemetry
