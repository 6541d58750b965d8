#pragma once
// Packets as the games send them, built field by field from each format's published description
// (the sources are named in each reader's file under telemetry/), for the parser
// tests, the fuzz seeds, the benchmark and the simulated game. Written apart from the parsers: the
// offsets here come from summing the documented fields, not from the parsers' constants. The
// standard library only, so that the simulated game (a program of its own) can use it too.
//
// A gear is given as its place in the shift order: 0 = R, 1 = N, 2 = 1st … 9 = 8th, 11 = 10th.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvanta::test::packets {

using Bytes = std::vector<std::uint8_t>;

class Writer {
public:
    explicit Writer(Bytes& b) : b_(b) {}
    Writer& u8(unsigned v) { b_.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Writer& s8(int v) { return u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(v))); }
    Writer& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Writer& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Writer& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Writer& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32)); }
    Writer& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Writer& text(const std::string& s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
        return *this;
    }
    Writer& fill(std::size_t n, unsigned v = 0) {
        for (std::size_t i = 0; i < n; ++i) u8(v);
        return *this;
    }

private:
    Bytes& b_;
};

// ---- OutGauge (Live for Speed InSim.txt, struct OutGaugePack; BeamNG.drive the same) ----------
// `gearByte` as sent: 0 = R, 1 = N, 2 = 1st … (the place itself).
inline Bytes outGauge(int gearByte, bool withId = false, std::uint32_t time = 1000) {
    Bytes b;
    Writer w(b);
    w.u32(time).text("XRT", 4).u16(0x4000 /* OG_KM */).u8(static_cast<unsigned>(gearByte)).u8(1 /* PLID */);
    w.f32(27.5f).f32(5200.0f).f32(0.4f).f32(90.0f).f32(0.6f).f32(4.0f).f32(95.0f);  // Speed … OilTemp
    w.u32(0x7FF).u32(0x1);                                                       // DashLights, ShowLights
    w.f32(0.8f).f32(0.0f).f32(0.0f);                                              // Throttle, Brake, Clutch
    w.text("Fuel 60%", 16).text("TC 2", 16);
    if (withId) w.s32(7);
    return b;  // 92 or 96 bytes
}

// ---- Forza Data Out (Turn 10's Forza Motorsport and Forza Horizon 6 pages) --------------------
enum class ForzaLayout { sled, motorsport7Dash, motorsportDash, horizon };

// The Forza numbering: 0 = R, 1 … 10 forward, 11 = N.
inline int forzaGearOf(int place) { return place == 0 ? 0 : place == 1 ? 11 : place - 1; }

inline Bytes forza(ForzaLayout layout, int gearValue, std::int32_t isRaceOn = 1) {
    Bytes b;
    Writer w(b);
    // Sled: 58 fields of 4 bytes.
    w.s32(isRaceOn).u32(123456).f32(8000.0f).f32(900.0f).f32(5200.0f);
    for (int i = 0; i < 12; ++i) w.f32(0.25f * static_cast<float>(i));  // acceleration, velocity, angular velocity, yaw/pitch/roll
    for (int group = 0; group < 9; ++group)                               // suspension … suspension travel in metres, ×4 wheels
        for (int wheel = 0; wheel < 4; ++wheel) group == 3 ? w.s32(0) : w.f32(0.1f * static_cast<float>(wheel));
    w.s32(2345).s32(4).s32(800).s32(1).s32(6);  // CarOrdinal, CarClass, CarPerformanceIndex, DrivetrainType, NumCylinders
    if (layout == ForzaLayout::sled) return b;  // 232
    if (layout == ForzaLayout::horizon) w.s32(11).f32(0.0f).f32(0.0f);  // CarGroup, SmashableVelDiff, SmashableMass
    // Dash: 79 bytes.
    w.f32(10.0f).f32(2.0f).f32(-30.0f).f32(27.5f).f32(150000.0f).f32(300.0f);  // Position ×3, Speed, Power, Torque
    for (int i = 0; i < 4; ++i) w.f32(180.0f);                                 // TireTemp ×4
    w.f32(0.5f).f32(0.7f).f32(1234.0f).f32(80.0f).f32(81.0f).f32(30.0f).f32(190.0f);  // Boost … CurrentRaceTime
    w.u16(2).u8(3);                                                            // LapNumber, RacePosition
    w.u8(200).u8(0).u8(0).u8(0);                                               // Accel, Brake, Clutch, HandBrake
    w.u8(static_cast<unsigned>(gearValue)).s8(-5).s8(3).s8(0);                 // Gear, Steer, DrivingLine, AIBrakeDifference
    if (layout == ForzaLayout::motorsportDash) {
        for (int i = 0; i < 4; ++i) w.f32(0.1f);  // TireWear ×4
        w.s32(110);                               // TrackOrdinal
    }
    if (layout == ForzaLayout::horizon) w.u8(0);  // the 324th byte
    return b;  // 311, 331 or 324
}

// ---- EA/Codemasters F1 UDP ---------------------------------------------------------------------
// The F1 numbering: -1 = R, 0 = N, 1 … 8.
inline int f1GearOf(int place) { return place - 1; }

inline void f1Header(Writer& w, int packetFormat, int packetId, int playerCar) {
    w.u16(static_cast<unsigned>(packetFormat));
    if (packetFormat >= 2023) w.u8(static_cast<unsigned>(packetFormat % 100));  // m_gameYear
    w.u8(1).u8(5).u8(1).u8(static_cast<unsigned>(packetId));  // major, minor, m_packetVersion, m_packetId
    w.u64(0x1122334455667788ULL).f32(12.5f).u32(750);          // session, time, frame
    if (packetFormat >= 2023) w.u32(750);                      // m_overallFrameIdentifier
    w.u8(static_cast<unsigned>(playerCar));                    // m_playerCarIndex
    if (packetFormat >= 2020) w.u8(255);                       // secondary (none)
}

// Car telemetry (id 6): every car but the player's in gear `othersGear`.
inline Bytes f1CarTelemetry(int packetFormat, int playerCar, int gear, int othersGear = 5) {
    Bytes b;
    Writer w(b);
    f1Header(w, packetFormat, 6, playerCar);
    const int cars = packetFormat == 2019 ? 20 : 22;
    for (int car = 0; car < cars; ++car) {
        w.u16(212).f32(0.9f).f32(-0.1f).f32(0.0f).u8(0);             // speed, throttle, steer, brake, clutch
        w.s8(car == playerCar ? gear : othersGear).u16(11000).u8(0).u8(70);  // gear, rpm, drs, rev lights %
        if (packetFormat >= 2021) w.u16(0x3F);                        // rev lights bits
        for (int i = 0; i < 4; ++i) w.u16(400);                       // brakes temperature
        for (int i = 0; i < 8; ++i) packetFormat == 2019 ? w.u16(95) : w.u8(95);  // tyres surface, inner
        w.u16(110);                                                   // engine temperature
        for (int i = 0; i < 4; ++i) w.f32(23.0f);                     // tyres pressure
        for (int i = 0; i < 4; ++i) w.u8(0);                          // surface type
    }
    if (packetFormat <= 2020) w.u32(0);           // button status
    if (packetFormat >= 2020) w.u8(255).u8(255).s8(0);  // MFD panels, suggested gear
    return b;  // 1347 (2019, 2021, 2022), 1307 (2020) or 1352
}

// Another packet type on the same port (motion, lap data …), `size` bytes with its header.
inline Bytes f1Other(int packetFormat, int packetId, std::size_t size) {
    Bytes b;
    Writer w(b);
    f1Header(w, packetFormat, packetId, 0);
    while (b.size() < size) w.u8(0x5A);
    return b;
}

// ---- Codemasters' legacy UDP (extradata 0: 38 floats, 3: 66 floats; WRC Generations: 70) -----
// `gear` as the float the game writes (0 = N, -1 or 10 = R); `maxGears` in float 65.
inline Bytes codemasters(float gear, int floats = 66, float maxGears = 6.0f, float time = 81.5f) {
    Bytes b;
    Writer w(b);
    w.f32(time).f32(41.0f).f32(1234.0f).f32(0.25f);                  // time, lap time, lap distance, total
    w.f32(10.0f).f32(2.0f).f32(-30.0f).f32(27.5f);                   // position ×3, speed
    for (int i = 0; i < 9; ++i) w.f32(0.1f * static_cast<float>(i)); // velocity, roll and pitch vectors
    for (int i = 0; i < 12; ++i) w.f32(0.02f);                       // suspension position, velocity, wheel speed
    w.f32(0.8f).f32(-0.1f).f32(0.0f).f32(0.0f);                      // throttle, steer, brake, clutch
    w.f32(gear);                                                     // float 33
    w.f32(0.3f).f32(-0.2f).f32(0.0f).f32(520.0f);                    // g lat, g lon, lap, rpm / 10
    while (b.size() < 4 * 38) w.f32(0.0f);                           // SLI Pro … (extradata 0 ends here)
    if (floats == 38) return b;
    while (b.size() < 4 * 63) w.f32(1.0f);                           // position, KERS … last lap time
    w.f32(780.0f).f32(90.0f).f32(maxGears);                          // max rpm, idle rpm, max gears
    while (b.size() < static_cast<std::size_t>(4 * floats)) w.f32(0.0f);
    return b;  // 152, 264 or 280
}
// The legacy numbering with reverse as `reverse` (-1 or 10).
inline float codemastersGearOf(int place, float reverse = 10.0f) {
    return place == 0 ? reverse : static_cast<float>(place - 1);
}

// ---- EA SPORTS WRC, the default structure "wrc", packet "session_update" ----------------------
// `index` as the game writes vehicle_gear_index; N and R as the packet says.
inline Bytes eaWrc(int index, int maximum = 6, int neutral = 0, int reverse = 7, const char* fourCc = "sesu") {
    Bytes b;
    Writer w(b);
    w.text(fourCc, 4).u64(4711);                                     // packet_4cc, packet_uid
    w.f32(0.4f).f32(5000.0f).f32(7200.0f).u8(1);                     // shift lights, rpm valid
    w.u8(static_cast<unsigned>(index)).u8(static_cast<unsigned>(neutral)).u8(static_cast<unsigned>(reverse))
        .u8(static_cast<unsigned>(maximum));
    w.f32(22.0f).f32(22.5f);                                         // speed, transmission speed
    for (int i = 0; i < 42; ++i) w.f32(0.5f);                        // position … handbrake
    w.f32(95.0f).f32(0.016f).u64(5600);                              // game time, delta, frame count
    w.f32(60.0f).f32(30.0f).f32(0.0f).f32(0.0f).u8(0);               // stage times, result status
    w.fill(16).f32(0.1f);                                            // distance, length (f64), progress
    w.u8(0).u8(0).u8(0).u8(0).u8(0).u8(1);                           // tyre states, shakedown, game mode
    w.u16(12).u16(3).u16(5).u16(2).u16(77).u8(0);                    // vehicle … route ids, ABS light
    return b;
}
inline int eaWrcIndexOf(int place, int neutral = 0, int reverse = 7) {
    return place == 0 ? reverse : place == 1 ? neutral : place - 1;
}

// ---- Project CARS 2/3 (556 bytes) and Automobilista 2 (559): the telemetry packet ------------
// `gearNumGears` as sent: the low nibble the gear (0 = N, 15 = R), the high nibble the car's gears.
inline Bytes projectCars(unsigned gearNumGears, bool ams2 = false, unsigned packetType = 0) {
    Bytes b;
    Writer w(b);
    w.u32(9000).u32(4500).u8(1).u8(1).u8(packetType).u8(2);         // header: numbers, partial 1 of 1, type, version
    w.s8(0).u8(200).u8(0).s8(-3).u8(0).u8(0);                        // viewed participant, unfiltered inputs, car flags
    w.u16(95).u16(300).u16(88).u16(120).u16(350);                    // oil, water, fuel pressure
    w.u8(60).u8(0).u8(200).u8(0);                                    // fuel capacity, brake, throttle, clutch
    w.f32(0.5f).f32(27.5f).u16(5200).u16(7500).s8(-3);               // fuel, speed, rpm, max rpm, steering
    w.u8(gearNumGears);                                              // byte 45
    while (b.size() < (ams2 ? 559u : 556u)) w.u8(0x11);
    return b;
}
inline unsigned projectCarsGearOf(int place, unsigned gears = 6) {
    return (gears << 4) | static_cast<unsigned>(place == 0 ? 15 : place == 1 ? 0 : place - 1);
}

// ---- Assetto Corsa: RTCarInfo (328 bytes) and the handshake's reply (408) ----------------------
inline Bytes assettoCorsaCar(int gear, char identifier = 'a', std::int32_t size = 328) {
    Bytes b;
    Writer w(b);
    w.u8(static_cast<unsigned char>(identifier)).fill(3).s32(size);  // identifier, padding, size
    w.f32(99.0f).f32(61.5f).f32(27.5f);                              // speed km/h, mph, m/s
    w.u8(1).u8(0).u8(0).u8(1).u8(0).u8(0).fill(2);                   // six flags, padding
    w.f32(0.0f).f32(0.1f).f32(-0.2f);                                // acceleration g ×3
    w.s32(41000).s32(83000).s32(82000).s32(2);                       // lap times, lap count
    w.f32(0.9f).f32(0.0f).f32(0.0f).f32(6500.0f).f32(-0.05f);        // gas, brake, clutch, rpm, steer
    w.s32(gear).f32(0.4f);                                           // gear at 76, cg height
    while (b.size() < 328) w.f32(0.01f);                             // wheels … car coordinates
    return b;
}
inline Bytes assettoCorsaHandshakeReply() {
    Bytes b;
    Writer w(b);
    const auto wide = [&w](const std::string& s) {
        for (std::size_t i = 0; i < 50; ++i) w.u16(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    };
    wide("ks_mazda_mx5_cup");
    wide("Spieler");
    w.s32(4242).s32(1);
    wide("magione");
    wide("");
    return b;  // 408
}

// ---- One call for each format, in its usual layout -----------------------------------------------
enum class Kind { outGauge, forza, f1, codemasters, eaWrc, projectCars, assettoCorsa };
inline constexpr Kind kKinds[] = {Kind::outGauge, Kind::forza, Kind::f1, Kind::codemasters,
                                  Kind::eaWrc, Kind::projectCars, Kind::assettoCorsa};
// The gear at `place`; `carGears` where the format tells the car's gears.
inline Bytes gearPacket(Kind kind, int place, int f1Format = 2024, ForzaLayout forzaLayout = ForzaLayout::horizon,
                        int carGears = 6) {
    switch (kind) {
    case Kind::outGauge: return outGauge(place);
    case Kind::forza: return forza(forzaLayout, forzaGearOf(place));
    case Kind::f1: return f1CarTelemetry(f1Format, 3, f1GearOf(place));
    case Kind::codemasters: return codemasters(codemastersGearOf(place), 66, static_cast<float>(carGears));
    case Kind::eaWrc: return eaWrc(eaWrcIndexOf(place, 0, carGears + 1), carGears, 0, carGears + 1);
    case Kind::projectCars: return projectCars(projectCarsGearOf(place, static_cast<unsigned>(carGears)));
    case Kind::assettoCorsa: return assettoCorsaCar(place);
    }
    return {};
}

}  // namespace korvanta::test::packets
