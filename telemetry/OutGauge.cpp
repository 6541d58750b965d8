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
#include "telemetry/Bytes.h"
#include "telemetry/Parsers.h"

namespace korvanta::telemetry {

namespace {
constexpr std::size_t kLength = 92;
constexpr std::size_t kLengthWithId = 96;
constexpr std::size_t kGear = 10;
}  // namespace

Reading parseOutGauge(Packet p) {
    if (p.size() != kLength && p.size() != kLengthWithId) return Reading::ignored(Reason::wrongLength);
    const auto gear = GameGear::fromPlace(bytes::u8(p, kGear));  // the byte is the place: R 0, N 1, 1st 2
    if (!gear) return Reading::ignored(Reason::gearOutOfRange);
    return Reading::of(*gear);
}

}  // namespace korvanta::telemetry
