#pragma once
// The game's gear as its telemetry reports it: a place in the one shift order R, N, 1, 2, 3 …
//
// Numbered as Gear numbers the lever (R = 0, N = 1, 1st = 2 … 6th = 7) and going on past 6th
// (7th = 8, 8th = 9 … 10th = 11). One number rather than a Gear with an "above 6" flag because the
// loop that keeps the game in step counts shift steps: the steps from the game's gear to the
// lever's are a subtraction, also from a 7th or 8th gear that the six-gear lever cannot name, and
// R … 6th convert to Gear and back without loss. Ten forward gears is the most any format here
// reports (Forza's 1 … 10); anything past that is no gear.
#include <optional>
#include <string>

#include "core/Gears.h"

namespace korvanta {

class GameGear {
public:
    static constexpr int kMostForwardGears = 10;

    constexpr GameGear() = default;  // N
    constexpr explicit GameGear(Gear g) : place_(static_cast<int>(g)) {}
    static constexpr GameGear reverse() { return GameGear(Gear::R); }
    static constexpr GameGear neutral() { return GameGear(Gear::N); }
    // The n-th forward gear, 1 … kMostForwardGears; none otherwise.
    static constexpr std::optional<GameGear> forward(int n) {
        if (n < 1 || n > kMostForwardGears) return std::nullopt;
        return fromPlace(n + 1);
    }
    // A place in the shift order, 0 (R) … kMostForwardGears + 1; none otherwise.
    static constexpr std::optional<GameGear> fromPlace(int place) {
        if (place < 0 || place > kMostForwardGears + 1) return std::nullopt;
        GameGear g;
        g.place_ = place;
        return g;
    }

    constexpr int place() const { return place_; }
    // -1 for R, 0 for N, n for the n-th forward gear.
    constexpr int number() const { return place_ - 1; }
    constexpr bool aboveSix() const { return place_ > static_cast<int>(Gear::G6); }
    // The lever's name for it; none for a gear above 6th.
    constexpr std::optional<Gear> gear() const {
        if (aboveSix()) return std::nullopt;
        return static_cast<Gear>(place_);
    }
    // Shift steps from `from` to this gear: > 0 up, < 0 down.
    constexpr int stepsFrom(GameGear from) const { return place_ - from.place_; }
    // "R", "N", "1" … "10", as the window shows it.
    std::string text() const {
        if (place_ == 0) return "R";
        if (place_ == 1) return "N";
        return std::to_string(place_ - 1);
    }

    friend constexpr bool operator==(GameGear, GameGear) = default;

private:
    int place_ = 1;
};

// The lever's gear for one of the gear model's texts "R", "N", "1" … "6"; none for the blank.
inline std::optional<Gear> gearOfText(const GearText& text) {
    for (int i = 0; i < kGearCount; ++i)
        if (textOf(static_cast<Gear>(i)) == text) return static_cast<Gear>(i);
    return std::nullopt;
}

}  // namespace korvanta
