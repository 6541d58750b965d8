#pragma once
// Packets as the games send them, built field by field from each format's published description
// (the sources are named in telemetry/OutGauge.cpp, ForzaDataOut.cpp, F1Udp.cpp), for the parser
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
    w.u8(static_cast<unsigned>(playerCar)).u8(255);            // m_playerCarIndex, secondary (none)
}

// Car telemetry (id 6): every car but the player's in gear `othersGear`.
inline Bytes f1CarTelemetry(int packetFormat, int playerCar, int gear, int othersGear = 5) {
    Bytes b;
    Writer w(b);
    f1Header(w, packetFormat, 6, playerCar);
    for (int car = 0; car < 22; ++car) {
        w.u16(212).f32(0.9f).f32(-0.1f).f32(0.0f).u8(0);             // speed, throttle, steer, brake, clutch
        w.s8(car == playerCar ? gear : othersGear).u16(11000).u8(0).u8(70).u16(0x3F);  // gear, rpm, drs, rev lights
        for (int i = 0; i < 4; ++i) w.u16(400);                       // brakes temperature
        for (int i = 0; i < 4; ++i) w.u8(95);                         // tyres surface temperature
        for (int i = 0; i < 4; ++i) w.u8(100);                        // tyres inner temperature
        w.u16(110);                                                   // engine temperature
        for (int i = 0; i < 4; ++i) w.f32(23.0f);                     // tyres pressure
        for (int i = 0; i < 4; ++i) w.u8(0);                          // surface type
    }
    w.u8(255).u8(255).s8(0);  // MFD panels, suggested gear
    return b;  // 1347 (2022) or 1352
}

// Another packet type on the same port (motion, lap data …), `size` bytes with its header.
inline Bytes f1Other(int packetFormat, int packetId, std::size_t size) {
    Bytes b;
    Writer w(b);
    f1Header(w, packetFormat, packetId, 0);
    while (b.size() < size) w.u8(0x5A);
    return b;
}

// ---- One call for each format, in its usual layout -----------------------------------------------
enum class Kind { outGauge, forza, f1 };
inline Bytes gearPacket(Kind kind, int place, int f1Format = 2024, ForzaLayout forzaLayout = ForzaLayout::horizon) {
    switch (kind) {
    case Kind::outGauge: return outGauge(place);
    case Kind::forza: return forza(forzaLayout, forzaGearOf(place));
    case Kind::f1: return f1CarTelemetry(f1Format, 3, f1GearOf(place));
    }
    return {};
}

}  // namespace korvanta::test::packets
