// "Gang abgleichen" without telemetry: the plan, and the plan sent to a sequential game that
// ignores keys while its own shift runs, from every gear to every gear with each lowest gear.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/Resync.h"
#include "engine/Router.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/telemetry/VirtualGame.h"

namespace korvanta {
namespace {

using test::VirtualGame;

int placeOf(Gear g) { return static_cast<int>(g); }

TEST(ResyncPlan, DownFromTheHighestGearThenUpToTheLever) {
    EXPECT_EQ(resyncPlan(Gear::G3, LowestGear::R), (ResyncPlan{9, 4, GameGear(Gear::G3)}));
    EXPECT_EQ(resyncPlan(Gear::G3, LowestGear::N), (ResyncPlan{8, 3, GameGear(Gear::G3)}));
    EXPECT_EQ(resyncPlan(Gear::G3, LowestGear::first), (ResyncPlan{7, 2, GameGear(Gear::G3)}));
    EXPECT_EQ(resyncPlan(Gear::R, LowestGear::R), (ResyncPlan{9, 0, GameGear(Gear::R)}));
    EXPECT_EQ(resyncPlan(Gear::N, LowestGear::R), (ResyncPlan{9, 1, GameGear(Gear::N)}));
    // A lever below the game's lowest gear: the game ends at its lowest gear.
    EXPECT_EQ(resyncPlan(Gear::R, LowestGear::N), (ResyncPlan{8, 0, GameGear(Gear::N)}));
    EXPECT_EQ(resyncPlan(Gear::N, LowestGear::first), (ResyncPlan{7, 0, GameGear(Gear::G1)}));
    EXPECT_EQ(resyncPlan(Gear::G6, LowestGear::R, 6), (ResyncPlan{7, 7, GameGear(Gear::G6)}));
}

struct Rig {
    explicit Rig(VirtualGame::Options o) : game(time, o) {}
    test::VirtualTime time;
    VirtualGame game;
    Router router{game, [] { return Gear::N; }};
    Resync resync{time, router};
};

// Puts the game in `place` without the resync (its gearbox as the test wants it).
void setGame(Rig& rig, int place) {
    rig.game.force(place);
    rig.time.advance(1000);
}

struct Lowest {
    LowestGear setting;
    const char* name;
};

class FromEveryGearToEveryGear : public ::testing::TestWithParam<Lowest> {};

TEST_P(FromEveryGearToEveryGear, TheGameEndsInTheLeversGear) {
    const Lowest lowest = GetParam();
    const int bottom = placeOf(gearOf(lowest.setting));
    int runs = 0;
    for (int top : {5, 6, 8})
        for (int start = bottom; start <= top + 1; ++start)
            for (int l = 0; l < kGearCount; ++l) {
                VirtualGame::Options o;
                o.top = top;
                o.lowestPlace = bottom;
                o.shiftMs = 300;  // the slowest usual game: every shift must still land
                Rig rig(o);
                setGame(rig, start);
                const Gear lever = static_cast<Gear>(l);
                const ResyncPlan plan = resyncPlan(lever, lowest.setting);
                rig.resync.start(lever, lowest.setting);
                EXPECT_TRUE(rig.resync.running());
                rig.time.advance(static_cast<std::int64_t>(plan.downs + plan.ups) * (kResyncSpacingMs + 50));
                EXPECT_FALSE(rig.resync.running());
                const int expected = std::min(std::max(l, bottom), top + 1);
                EXPECT_EQ(rig.game.place(), expected)
                    << "top " << top << " from place " << start << " to lever " << textOf(lever);
                if (l <= top + 1) {
                    EXPECT_EQ(plan.end.place(), expected);
                }
                EXPECT_EQ(rig.game.ignoredBusy, 0);  // the spacing covers the game's shift time
                EXPECT_EQ(rig.game.taken + rig.game.ignoredAtEnd, plan.downs + plan.ups);
                ++runs;
            }
    EXPECT_GT(runs, 100);
}

INSTANTIATE_TEST_SUITE_P(LowestGears, FromEveryGearToEveryGear,
                         ::testing::Values(Lowest{LowestGear::R, "R"}, Lowest{LowestGear::N, "N"},
                                           Lowest{LowestGear::first, "first"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resync, OneShiftAtOnceTheRestSpacedFromEachShiftsEnd) {
    Rig rig({});
    std::vector<std::int64_t> at;
    std::vector<int> remaining;
    rig.resync.setObserver([&](int left) {
        at.push_back(rig.time.now());
        remaining.push_back(left);
    });
    rig.resync.start(Gear::G2, LowestGear::R);  // 9 down, 3 up
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], 0);
    rig.time.advance(20 * kResyncSpacingMs);
    ASSERT_EQ(at.size(), 12u);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], kResyncSpacingMs);
    EXPECT_EQ(remaining.back(), 0);
    EXPECT_EQ(remaining.front(), 11);
}

TEST(Resync, ALeverMoveCancelsTheRest) {
    Rig rig({});
    rig.resync.start(Gear::G4, LowestGear::N);
    rig.time.advance(2 * kResyncSpacingMs + 20);  // three shifts sent and read by the game
    rig.resync.cancel();
    const int keys = rig.game.taken + rig.game.ignoredAtEnd + rig.game.ignoredBusy;
    EXPECT_EQ(keys, 3);
    rig.time.advance(20 * kResyncSpacingMs);
    EXPECT_EQ(rig.game.taken + rig.game.ignoredAtEnd + rig.game.ignoredBusy, keys);
    EXPECT_FALSE(rig.resync.running());
}

class Failing final : public ShiftRouter {
public:
    void route(const Shift&) override {
        if (++calls == 2) throw std::runtime_error("COM");
    }
    int calls = 0;
};

TEST(Resync, AnOutputErrorDropsTheRestAndLeaves) {
    test::VirtualTime time;
    Failing router;
    Resync resync(time, router);
    resync.start(Gear::G1, LowestGear::R);
    EXPECT_THROW(time.advance(kResyncSpacingMs), std::runtime_error);
    EXPECT_FALSE(resync.running());
    time.advance(10 * kResyncSpacingMs);
    EXPECT_EQ(router.calls, 2);
}

}  // namespace
}  // namespace korvanta
