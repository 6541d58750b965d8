// Forza "Data Out", as published by Turn 10:
//  * "Forza Motorsport Data Out Documentation" (support.forzamotorsport.net, for Forza Motorsport
//    (2023); it states that Sled and Dash are identical to Forza Motorsport 7's and adds TireWear
//    ×4 and TrackOrdinal after the Dash part). The page gives types and order, not offsets.
//  * "Forza Horizon 6 Data Out Documentation" (support.forza.net): one 324-byte packet, the same
//    Dash with CarGroup, SmashableVelDiff and SmashableMass (12 bytes) between the Sled part and
//    the Dash part; Forza Horizon 4 and 5 send the same length.
// Offsets are the sums of the documented field sizes:
//
//   Sled   0 s32 IsRaceOn (1 racing, 0 in menus / race stopped) … 58 fields of 4 bytes = 232
//   Dash   +0 Position ×3, Speed, Power, Torque, TireTemp ×4, Boost, Fuel, DistanceTraveled,
//          BestLap, LastLap, CurrentLap, CurrentRaceTime (17 × f32 = 68), +68 u16 LapNumber,
//          +70 u8 RacePosition, Accel, Brake, Clutch, HandBrake, +75 u8 Gear, +76 s8 Steer,
//          NormalizedDrivingLine, NormalizedAIBrakeDifference                          = 79
//
//   232 bytes  Sled                                    Forza Motorsport 7 and (2023), "Sled"
//   311 bytes  Sled + Dash              Gear at 307    Forza Motorsport 7, "Dash"
//   331 bytes  Sled + Dash + 20         Gear at 307    Forza Motorsport (2023), "Dash"
//   324 bytes  Sled + 12 + Dash + 1     Gear at 319    Forza Horizon 4, 5, 6
//
// The pages call the gear only "U8 Gear". Its numbering (0 = reverse, 1 … 10 forward, 11 =
// neutral; Horizon shows 11 briefly while a shift runs) is the community's, from readers that
// logged real games, not Turn 10's; not checked against a Forza game here.
#include "telemetry/Bytes.h"
#include "telemetry/Parsers.h"

namespace korvanta::telemetry {

namespace {

constexpr std::size_t kSled = 232;
constexpr std::size_t kMotorsport7Dash = 311;
constexpr std::size_t kMotorsportDash = 331;
constexpr std::size_t kHorizonDash = 324;
constexpr std::size_t kHorizonInsert = 12;
constexpr std::size_t kDashGear = 75;
constexpr std::size_t kIsRaceOn = 0;
constexpr int kNeutral = 11;

}  // namespace

Reading parseForza(Packet p) {
    std::size_t dash = 0;
    switch (p.size()) {
    case kSled: return Reading::ignored(Reason::noGear);
    case kMotorsport7Dash:
    case kMotorsportDash: dash = kSled; break;
    case kHorizonDash: dash = kSled + kHorizonInsert; break;
    default: return Reading::ignored(Reason::wrongLength);
    }
    const std::int32_t raceOn = bytes::i32(p, kIsRaceOn);
    if (raceOn == 0) return Reading::ignored(Reason::notDriving);
    if (raceOn != 1) return Reading::ignored(Reason::unknownFormat);  // a flag word that is no flag
    const int gear = bytes::u8(p, dash + kDashGear);
    if (gear == 0) return Reading::of(GameGear::reverse());
    if (gear == kNeutral) return Reading::of(GameGear::neutral());
    const auto forward = GameGear::forward(gear);  // 1 … 10
    if (!forward) return Reading::ignored(Reason::gearOutOfRange);
    return Reading::of(*forward);
}

}  // namespace korvanta::telemetry
