// Skipped gears on virtual time: how many shifts a move sends, their pauses, and moves that
// arrive while shifts still wait.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/ShifterRig.h"

namespace korvanta {
namespace {

using test::ShifterRig;
using enum Gear;

struct StepRow {
    const char* current;
    const char* last;
    int off;  // skipped gears off
    int on;   // skipped gears on
};

class ShiftSteps : public ::testing::TestWithParam<StepRow> {};

TEST_P(ShiftSteps, CountsTheStepsAlongTheSequenceOnlyWhenChosen) {
    const StepRow& r = GetParam();
    EXPECT_EQ(GearModel::shiftSteps(r.current, r.last, false), r.off);
    EXPECT_EQ(GearModel::shiftSteps(r.current, r.last, true), r.on);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ShiftSteps,
    ::testing::Values(StepRow{"3", "2", 1, 1}, StepRow{"2", "3", -1, -1}, StepRow{"R", "N", -1, -1},
                      StepRow{"1", "N", 1, 1}, StepRow{"3", "5", 0, -2}, StepRow{"1", "4", 0, -3},
                      StepRow{"R", "1", 0, -2},  // through neutral
                      StepRow{"2", "R", 0, 3}, StepRow{"6", "R", 0, 7}, StepRow{"R", "6", 0, -7},
                      StepRow{"4", "4", 0, 0},
                      // neutral keeps its rules: registered after 3 it sends nothing, nor on to 4
                      StepRow{"N", "3", 0, 0}, StepRow{"4", "N", 0, 0}, StepRow{"N", "N", 0, 0},
                      StepRow{"3", " ", 0, 0}, StepRow{" ", "3", 0, 0}, StepRow{"x", "3", 0, 0}));

// A rig whose actions block like the default key methods (100 ms) and record start and end.
struct SkipRig : ShifterRig {
    std::vector<std::int64_t> ends;
    explicit SkipRig(bool skip = true) {
        shifter.model.setSkippedGears(skip);
        router.during = [this](ShiftDirection) {
            time.Sleep(100);
            ends.push_back(time.now());
        };
    }
    // Puts the lever into g and lets the poll see it.
    void lever_(Gear g) {
        lever.engage(g);
        runTo(time.now() + 10);
    }
    std::vector<ShiftDirection> directions() const {
        std::vector<ShiftDirection> d;
        for (const auto& s : router.shifts) d.push_back(s.direction);
        return d;
    }
};

constexpr auto up = ShiftDirection::up;
constexpr auto down = ShiftDirection::down;

TEST(SkippedGears, FiveToThreeSendsTwoDownShiftsAPauseApart) {
    SkipRig rig;
    rig.lever_(G5);
    rig.router.shifts.clear();
    rig.ends.clear();
    rig.lever_(G3);
    EXPECT_EQ(rig.shifter.model.pendingShifts(), -1);
    rig.runTo(rig.time.now() + 1000);
    EXPECT_EQ(rig.directions(), (std::vector{down, down}));
    // The second starts a full pause after the first ended, though the first blocked 100 ms.
    EXPECT_EQ(rig.router.shifts[1].at - rig.ends[0], kSkippedGearPauseMs);
    EXPECT_EQ(rig.shifter.model.pendingShifts(), 0);
    EXPECT_FALSE(rig.shifter.Schaltfolge->enabled());
    // Each shift shows its arrow; the texts are the lever's from the first one on.
    EXPECT_TRUE(rig.router.shifts[1].seen.runtergeschaltet);
    EXPECT_EQ(rig.router.shifts[1].seen.akt_Gang, "3");
}

TEST(SkippedGears, MovesThroughNeutralAndAcrossTheGateCountEveryStep) {
    SkipRig rig;
    rig.lever_(G1);
    rig.lever_(R);  // 1 → R: two down
    rig.runTo(rig.time.now() + 1000);
    rig.lever_(G6);  // R → 6: seven up
    rig.runTo(rig.time.now() + 2000);
    std::vector<ShiftDirection> expected{up /* N → 1 at the start */, down, down};
    expected.insert(expected.end(), 7, up);
    EXPECT_EQ(rig.directions(), expected);
    // Every further shift of a move waits a full pause after the end of the one before.
    for (std::size_t i : {2u, 4u, 5u, 6u, 7u, 8u, 9u})
        EXPECT_EQ(rig.router.shifts[i].at - rig.ends[i - 1], kSkippedGearPauseMs) << i;
}

TEST(SkippedGears, OffByDefaultAndAJumpSendsNothing) {
    SkipRig rig(false);
    EXPECT_FALSE(rig.shifter.model.skippedGears());
    rig.lever_(G5);
    rig.lever_(G3);
    rig.lever_(R);
    rig.runTo(rig.time.now() + 1000);
    EXPECT_TRUE(rig.router.shifts.empty());
    EXPECT_FALSE(rig.shifter.Schaltfolge->enabled());
}

TEST(SkippedGears, NeutralRegisteredAfterAGearKeepsItsRules) {
    SkipRig rig;
    rig.lever_(G3);
    rig.router.shifts.clear();
    rig.lever_(N);
    rig.runTo(rig.time.now() + 2100);  // registered: (N, 3) sends nothing
    EXPECT_EQ(rig.state().akt_Gang, "N");
    rig.lever_(G4);                    // (4, N) sends nothing either
    rig.runTo(rig.time.now() + 500);
    EXPECT_TRUE(rig.router.shifts.empty());
}

struct JoinRow {
    const char* name;
    std::vector<Gear> moves;  // each seen by the poll 10 ms after the one before
    int downs;
    int ups;
};

class MovesWhileShiftsWait : public ::testing::TestWithParam<JoinRow> {};

TEST_P(MovesWhileShiftsWait, JoinTheWaitingShiftsSoTheGameEndsInTheLeversGear) {
    SkipRig rig;
    rig.lever_(G5);
    rig.router.shifts.clear();
    for (Gear g : GetParam().moves) rig.lever_(g);
    rig.runTo(rig.time.now() + 3000);
    int downs = 0, ups = 0;
    for (auto d : rig.directions()) (d == down ? downs : ups)++;
    EXPECT_EQ(downs, GetParam().downs);
    EXPECT_EQ(ups, GetParam().ups);
    EXPECT_EQ(rig.shifter.model.pendingShifts(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MovesWhileShiftsWait,
    ::testing::Values(JoinRow{"BackUpCancelsTheWaitingShift", {G3, G4}, 1, 0},
                      JoinRow{"FurtherDownAddsToIt", {G2, G1}, 4, 0},
                      JoinRow{"AllTheWayBack", {G2, G5}, 1, 1},
                      JoinRow{"OverTheTopTurnsItRound", {G3, G6}, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkippedGears, AFailedShiftDropsTheRestAndTheNextMoveWorks) {
    SkipRig rig;
    rig.lever_(G6);
    rig.router.shifts.clear();
    int calls = 0;
    rig.router.during = [&](ShiftDirection) {
        if (++calls == 2) throw std::runtime_error("port");
    };
    rig.lever_(G3);  // first down goes out, the second throws from the pause timer
    EXPECT_THROW(rig.runTo(rig.time.now() + kSkippedGearPauseMs), std::runtime_error);
    EXPECT_EQ(rig.shifter.model.pendingShifts(), 0);
    EXPECT_FALSE(rig.shifter.Schaltfolge->enabled());
    rig.runTo(rig.time.now() + 500);
    EXPECT_EQ(rig.router.shifts.size(), 2u);
    rig.lever_(G2);
    EXPECT_EQ(rig.router.shifts.size(), 3u);
}

TEST(SkippedGears, SwitchedOffWhileShiftsWaitTheyStillGoOut) {
    SkipRig rig;
    rig.lever_(G4);
    rig.router.shifts.clear();
    rig.lever_(G1);
    rig.shifter.model.setSkippedGears(false);
    rig.runTo(rig.time.now() + 1000);
    EXPECT_EQ(rig.directions(), (std::vector{down, down, down}));
    rig.lever_(G3);
    rig.runTo(rig.time.now() + 1000);
    EXPECT_EQ(rig.router.shifts.size(), 3u);
}

}  // namespace
}  // namespace korvanta
