// The lever poll, the neutral watch and the arrow timer on virtual time.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/ShifterRig.h"

namespace korvanta {
namespace {

using test::ShifterRig;
using enum Gear;

struct PollRow {
    std::vector<int> held;
    const char* gear;
};

class LeverButtons : public ::testing::TestWithParam<PollRow> {};

TEST_P(LeverButtons, LowestHeldLeverButtonWins) {
    ShifterRig rig;
    for (int n : GetParam().held) rig.lever.press(n);
    rig.runTo(10);
    EXPECT_EQ(rig.state().akt_Gang, GetParam().gear);
}

INSTANTIATE_TEST_SUITE_P(Map, LeverButtons,
                         ::testing::Values(PollRow{{9}, "1"}, PollRow{{10}, "2"}, PollRow{{11}, "3"},
                                           PollRow{{12}, "4"}, PollRow{{13}, "5"}, PollRow{{14}, "6"},
                                           PollRow{{15}, "R"}, PollRow{{10, 14}, "2"},
                                           PollRow{{15, 13}, "5"}, PollRow{{1, 8, 16, 128}, "N"}));

TEST(LeverPoll, AGearHeldFiveSecondsShiftsOnceOnTheFirstTick) {
    ShifterRig rig;
    rig.lever.engage(G1);
    rig.runTo(1000);
    rig.router.shifts.clear();
    rig.lever.engage(G2);  // straight across, no neutral tick in between
    const long readsBefore = rig.lever.reads;
    rig.runTo(6000);
    ASSERT_EQ(rig.router.shifts.size(), 1u);
    EXPECT_EQ(rig.router.shifts[0].direction, ShiftDirection::up);
    EXPECT_EQ(rig.router.shifts[0].at, 1010);
    EXPECT_EQ(rig.state().letzter_Gang, "2");
    // Every 10 ms poll read buttons 9 and 10 (the selection repeats); the 20 ms watch read them too.
    EXPECT_EQ(rig.lever.reads - readsBefore, 500 * 2 + 250 * 2);
}

TEST(ArrowTimer, HidesTheArrow250msAfterTheFirstShiftAndIsNotExtended) {
    ShifterRig rig;
    rig.shifter.model.Gang_1();  // up at t = 0
    EXPECT_TRUE(rig.state().hochgeschaltet);
    rig.runTo(100);
    rig.shifter.model.Gang_N();  // down at t = 100: both arrows up now
    EXPECT_TRUE(rig.state().runtergeschaltet);
    rig.runTo(249);
    EXPECT_TRUE(rig.state().hochgeschaltet && rig.state().runtergeschaltet);
    rig.runTo(250);
    EXPECT_FALSE(rig.state().hochgeschaltet || rig.state().runtergeschaltet);
    EXPECT_FALSE(rig.shifter.Schaltinfo_ausblenden->enabled());
}

TEST(NeutralWatch, RegistersNeutralAtTheFirstNeutralTimerTickAndKeepsItsPhase) {
    ShifterRig rig;
    rig.lever.engage(G1);
    rig.runTo(1005);
    rig.lever.engage(N);           // the watch sees it at 1020 and enables the neutral timer
    rig.runTo(3019);
    EXPECT_EQ(rig.state().akt_Gang, "1");
    EXPECT_TRUE(rig.shifter.Wait4Leerlauf->enabled());
    rig.runTo(3020);               // 1020 + 2000, though the watch saw neutral 100 more times
    EXPECT_EQ(rig.state().akt_Gang, "N");
    ASSERT_EQ(rig.router.shifts.size(), 2u);
    EXPECT_EQ(rig.router.shifts[1].direction, ShiftDirection::down);
    EXPECT_EQ(rig.router.shifts[1].at, 3020);
    EXPECT_FALSE(rig.shifter.Wait4Leerlauf->enabled());
    rig.runTo(3040);               // re-enabled by the watch 20 ms after it disabled itself
    EXPECT_TRUE(rig.shifter.Wait4Leerlauf->enabled());
}

TEST(NeutralWatch, ATickThatFindsAGearWaitsAnotherPeriod) {
    ShifterRig rig;
    rig.runTo(25);                 // the watch saw neutral at 20: neutral tick due at 2020
    rig.lever.engage(G3);
    rig.runTo(2020);               // the tick finds 3 engaged and stays enabled
    EXPECT_TRUE(rig.shifter.Wait4Leerlauf->enabled());
    rig.lever.engage(N);
    rig.runTo(4019);
    EXPECT_EQ(rig.state().akt_Gang, "3");
    rig.runTo(4020);
    EXPECT_EQ(rig.state().akt_Gang, "N");
}

TEST(NeutralWatch, ThroughNeutralBetweenTwoTicksIsNotRegistered) {
    ShifterRig rig;
    rig.lever.engage(G3);
    rig.runTo(3000);
    rig.router.shifts.clear();
    rig.lever.engage(N);
    rig.runTo(3500);
    rig.lever.engage(G4);
    rig.runTo(4000);
    ASSERT_EQ(rig.router.shifts.size(), 1u);
    EXPECT_EQ(rig.router.shifts[0].direction, ShiftDirection::up);
    EXPECT_EQ(rig.state().letzter_Gang, "4");
    EXPECT_EQ(rig.state().akt_Gang, "4");
}

TEST(NeutralWatch, OneToNeutralLeftThereShiftsDownWithinTwoSeconds) {
    ShifterRig rig;
    rig.lever.engage(G1);
    rig.runTo(5000);
    rig.router.shifts.clear();
    rig.lever.engage(N);
    rig.runTo(5000 + 2020);
    ASSERT_EQ(rig.router.shifts.size(), 1u);
    EXPECT_EQ(rig.router.shifts[0].direction, ShiftDirection::down);
    EXPECT_LE(rig.router.shifts[0].at, 5000 + 2020);
    rig.runTo(20000);              // N again every 2 s, but no further shift
    EXPECT_EQ(rig.router.shifts.size(), 1u);
}

TEST(NeutralWatch, ThreeToRegisteredNeutralToFourShiftsNothing) {
    ShifterRig rig;
    rig.lever.engage(G3);
    rig.runTo(3000);
    rig.router.shifts.clear();
    rig.lever.engage(N);
    rig.runTo(6000);
    EXPECT_EQ(rig.state().akt_Gang, "N");
    rig.lever.engage(G4);
    rig.runTo(7000);
    EXPECT_EQ(rig.state().akt_Gang, "4");
    EXPECT_TRUE(rig.router.shifts.empty());
}

TEST(NoController, NeutralEveryTwoSecondsAndNothingElse) {
    ShifterRig rig;
    rig.lever.detached = true;
    rig.lever.engage(G3);          // held, but nothing can be read
    rig.runTo(2019);
    EXPECT_EQ(rig.state().letzter_Gang, " ");
    rig.runTo(2020);               // first neutral registration
    EXPECT_EQ(rig.state().letzter_Gang, "N");
    for (std::int64_t t = 2020; t < 20000; t += 2020) {
        rig.shifter.model.Gang_4();  // a keyboard selection in between …
        rig.router.shifts.clear();
        rig.runTo(t + 2020);         // … is taken back by the next registration, without a shift
        EXPECT_EQ(rig.state().akt_Gang, "N") << t;
        EXPECT_TRUE(rig.router.shifts.empty());
    }
}

TEST(LeverPoll, AnActionThatWaitsDelaysTheTimersAndMissedTicksFireOnce) {
    ShifterRig rig;
    rig.router.during = [&](ShiftDirection) { rig.time.Sleep(100); };
    rig.lever.engage(G1);
    rig.runTo(10);                 // the shift: the action sleeps until 110
    EXPECT_EQ(rig.time.now(), 110);
    const long readsBefore = rig.lever.reads;
    rig.runTo(115);                // the missed poll ticks fire once, at 110, not ten times
    EXPECT_EQ(rig.lever.reads - readsBefore, 1 + 1);       // one poll tick and one watch tick, one read each (button 9)
}

// At rest the program wakes once per poll tick: the 20 ms watch ticks in the poll's wake-up. A
// tick that comes a full poll period late restarts the poll's phase but not a 20 ms timer's
// (late by less than its period); on timers of their own the two would wake apart from then on.
TEST(NeutralWatch, TicksInThePollsWakeUpAlsoAfterALatePollTick) {
    ShifterRig rig;
    std::set<std::int64_t> wakeUps;  // the times of the device reads
    rig.lever.onUpdate = [&] { wakeUps.insert(rig.time.now()); };
    rig.router.during = [&](ShiftDirection) { rig.time.Sleep(21); };
    rig.lever.engage(G1);
    rig.runTo(31);  // the shift at the poll tick of 10 holds the loop until 31
    ASSERT_EQ(rig.router.shifts.size(), 1u);
    wakeUps.clear();
    const long readsBefore = rig.lever.reads;
    rig.runTo(231);
    EXPECT_EQ(rig.lever.reads - readsBefore, 20 + 10) << "every poll and watch tick reads the lever";
    EXPECT_EQ(wakeUps.size(), 20u) << "one wake-up per poll tick";
}

}  // namespace
}  // namespace korvanta
