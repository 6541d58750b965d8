// Six hours of random lever movement against a reference written independently here: it steps
// one millisecond at a time and knows only the poll, the watch and the neutral timer's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <optional>
#include <random>
#include <vector>

#include "tests/support/ShifterRig.h"

namespace korvanta {
namespace {

struct LeverChange {
    std::int64_t at;          // applied after the timers due at this millisecond
    std::bitset<128> held;
    bool detach = false;
};

std::vector<LeverChange> randomDrive(std::int64_t duration, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<LeverChange> out;
    std::int64_t t = 0;
    int gear = 0;  // 0 neutral, 1 … 6, 7 reverse
    auto held = [](int g) {
        std::bitset<128> b;
        if (g >= 1 && g <= 6) b.set(static_cast<std::size_t>(8 + g - 1));
        if (g == 7) b.set(14);
        return b;
    };
    while (t < duration) {
        const int kind = pick(0, 99);
        if (kind < 45) {          // a neighbouring gear, straight across or through neutral
            gear = std::clamp(gear + (pick(0, 1) ? 1 : -1), 0, 7);
        } else if (kind < 70) {   // any gear
            gear = pick(0, 7);
        } else if (kind < 85) {   // a bounce through neutral shorter or longer than the ticks
            out.push_back({t, held(0)});
            t += pick(1, 60);
        } else if (kind < 95) {   // two lever buttons at once for a moment
            auto b = held(gear) | held(pick(1, 7));
            out.push_back({t, b});
            t += pick(1, 40);
        } else {
            gear = 0;             // a long rest in neutral
        }
        out.push_back({t, held(gear)});
        t += pick(1, 4000);
    }
    out.push_back({duration * 5 / 6, {}, true});  // the wheel is unplugged for the last hour
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return out;
}

struct ReferenceShift {
    std::int64_t at;
    ShiftDirection direction;
    bool operator==(const ReferenceShift&) const = default;
};

// Position in R, N, 1 … 6 of whatever the lowest held lever button says; nullopt in neutral.
std::optional<int> referenceGear(const std::bitset<128>& held, bool detached) {
    if (detached) return std::nullopt;
    for (int button = 9; button <= 15; ++button)
        if (held[static_cast<std::size_t>(button - 1)]) return button == 15 ? 0 : button - 7;
    return std::nullopt;
}

std::vector<ReferenceShift> referenceRun(const std::vector<LeverChange>& drive, std::int64_t duration) {
    std::vector<ReferenceShift> shifts;
    std::bitset<128> held;
    bool detached = false;
    int current = 1;  // N
    bool neutralTimerOn = false;
    std::int64_t neutralDue = 0;
    auto select = [&](std::int64_t t, int gear) {
        if (gear == current + 1) shifts.push_back({t, ShiftDirection::up});
        if (gear == current - 1) shifts.push_back({t, ShiftDirection::down});
        current = gear;
    };
    std::size_t next = 0;
    for (std::int64_t t = 1; t <= duration; ++t) {
        const auto engaged = referenceGear(held, detached);
        if (t % 10 == 0 && engaged) select(t, *engaged);
        if (t % 20 == 0 && !engaged && !neutralTimerOn) {
            neutralTimerOn = true;
            neutralDue = t + 2000;
        }
        if (neutralTimerOn && t == neutralDue) {
            if (engaged) {
                neutralDue += 2000;
            } else {
                select(t, 1);
                neutralTimerOn = false;
            }
        }
        for (; next < drive.size() && drive[next].at == t; ++next) {
            if (drive[next].detach) detached = true;
            else held = drive[next].held;
        }
    }
    return shifts;
}

TEST(LongRun, SixHoursOfRandomLeverMovementMatchTheReference) {
    constexpr std::int64_t sixHours = 6LL * 3600 * 1000;
    for (unsigned seed : {1u, 2u}) {
        auto drive = randomDrive(sixHours, seed);
        drive.erase(std::remove_if(drive.begin(), drive.end(), [](const auto& c) { return c.at < 1; }),
                    drive.end());
        test::ShifterRig rig;
        for (const auto& change : drive) {
            rig.runTo(change.at);
            if (change.detach) rig.lever.detached = true;
            else rig.lever.held = change.held;
        }
        rig.runTo(sixHours);

        std::vector<ReferenceShift> got;
        for (const auto& s : rig.router.shifts) got.push_back({s.at, s.direction});
        const auto want = referenceRun(drive, sixHours);
        ASSERT_GT(want.size(), 1000u) << "the drive should shift a lot";
        ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "shift " << i << " at " << want[i].at << " seed " << seed;
    }
}

}  // namespace
}  // namespace korvanta
