#pragma once
// What a parser makes of one packet: the game's gear (with the car's number of forward gears where
// the format tells it), or the reason it gives none.
#include <array>
#include <cstdint>

#include "core/GameGear.h"

namespace korvanta::telemetry {

// Why a packet gave no gear. Every reason is counted by the listener.
enum class Reason : std::uint8_t {
    wrongLength,     // no layout of the format has this length
    unknownFormat,   // a version or packet format the parser does not know
    noGear,          // a packet of the format that carries no gear (F1's other packet types, Forza's Sled)
    notDriving,      // the game says it is not driving (Forza's IsRaceOn = 0: menus, race stopped)
    gearOutOfRange,  // the gear field holds a value the format does not define
    notPlayerCar,    // the player's car index points at no car (F1)
    notWholeGear,    // a gear written as a float that is NaN, infinite or between two gears
};
inline constexpr int kReasonCount = 7;

// A short English name for logs and test output ("wrong length" …).
const char* nameOf(Reason r);

class Reading {
public:
    // `carGears`: the car's forward gears, 0 when the format does not say.
    static constexpr Reading of(GameGear g, int carGears = 0) { return Reading(g, carGears); }
    static constexpr Reading ignored(Reason r) { return Reading(r); }

    constexpr bool ok() const { return ok_; }
    constexpr GameGear gear() const { return gear_; }   // only when ok()
    constexpr int carGears() const { return carGears_; }  // only when ok(); 0: unknown
    constexpr Reason reason() const { return reason_; }  // only when !ok()

private:
    constexpr Reading(GameGear g, int carGears) : ok_(true), gear_(g), carGears_(carGears) {}
    constexpr explicit Reading(Reason r) : ok_(false), reason_(r) {}
    bool ok_ = false;
    GameGear gear_{};
    int carGears_ = 0;
    Reason reason_ = Reason::wrongLength;
};

// How many packets gave a gear and how many gave none, by reason.
struct Counts {
    std::uint64_t gears = 0;
    std::array<std::uint64_t, kReasonCount> ignored{};

    void add(const Reading& r) {
        if (r.ok()) ++gears;
        else ++ignored[static_cast<int>(r.reason())];
    }
    std::uint64_t ignoredFor(Reason r) const { return ignored[static_cast<int>(r)]; }
    std::uint64_t ignoredTotal() const {
        std::uint64_t n = 0;
        for (auto c : ignored) n += c;
        return n;
    }
};

}  // namespace korvanta::telemetry
