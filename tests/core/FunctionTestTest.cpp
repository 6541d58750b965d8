// The function test on virtual time.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/ShifterRig.h"

namespace korvanta {
namespace {

using test::ShifterRig;

TEST(FunctionTest, WalksUpToSixThenAlternatesOneShiftPerTick) {
    ShifterRig rig;
    rig.shifter.functionTest.starten();
    const std::vector<std::pair<std::int64_t, const char*>> expected{
        {1999, "N"}, {2000, "1"}, {4000, "2"}, {10000, "5"}, {12000, "6"},
        {14000, "5"}, {16000, "6"}, {18000, "5"}};
    for (const auto& [t, gear] : expected) {
        rig.runTo(t);
        EXPECT_EQ(rig.state().akt_Gang, gear) << "at " << t;
    }
    ASSERT_EQ(rig.router.shifts.size(), 9u);  // one per tick, 2 s apart
    for (std::size_t i = 0; i < rig.router.shifts.size(); ++i) {
        EXPECT_EQ(rig.router.shifts[i].at, 2000 * static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(rig.router.shifts[i].direction,
                  i < 6 || i % 2 == 1 ? ShiftDirection::up : ShiftDirection::down) << i;
    }
    EXPECT_TRUE(rig.state().Testrun);
    EXPECT_FALSE(rig.state().Connected || rig.state().notConnected);
    EXPECT_FALSE(rig.state().notConnected2);  // hidden by the first selection; the tick leaves it
}

TEST(FunctionTest, StartStopsTheNeutralWatchAndStopBringsItBack) {
    ShifterRig rig;
    rig.runTo(25);  // the watch has enabled the neutral timer
    ASSERT_TRUE(rig.shifter.Wait4Leerlauf->enabled());
    rig.shifter.functionTest.starten();
    EXPECT_TRUE(rig.shifter.Test->enabled());
    EXPECT_FALSE(rig.shifter.Wait4Leerlauf->enabled());
    EXPECT_FALSE(rig.shifter.check_GangDrinnen->enabled());
    EXPECT_TRUE(rig.shifter.DXCheck->enabled());
    rig.runTo(4100);               // ticks at 2025 and 4025
    EXPECT_EQ(rig.state().akt_Gang, "2");

    rig.shifter.functionTest.beenden();
    EXPECT_FALSE(rig.shifter.Test->enabled());
    EXPECT_TRUE(rig.shifter.Wait4Leerlauf->enabled());
    EXPECT_TRUE(rig.shifter.check_GangDrinnen->enabled());
    EXPECT_FALSE(rig.state().Testrun);
    EXPECT_TRUE(rig.state().notConnected && rig.state().notConnected2);

    // With the lever in neutral, neutral is registered again; the lever's moves count again.
    rig.runTo(6200);               // the neutral timer ticks at 6100
    EXPECT_EQ(rig.state().akt_Gang, "N");
    rig.router.shifts.clear();
    rig.lever.engage(Gear::G1);
    rig.runTo(6500);
    rig.lever.engage(Gear::N);
    rig.runTo(9000);
    ASSERT_EQ(rig.router.shifts.size(), 2u);  // N→1 up, then 1→N down when neutral is registered
    EXPECT_EQ(rig.router.shifts[1].direction, ShiftDirection::down);
}

TEST(FunctionTest, AfterStopTheIndicatorWaitsForTheNextGear) {
    ShifterRig rig;
    rig.lever.engage(Gear::G3);
    rig.runTo(100);
    rig.shifter.functionTest.starten();
    rig.runTo(2100);
    EXPECT_EQ(rig.state().akt_Gang, "4");
    rig.shifter.functionTest.beenden();
    EXPECT_TRUE(rig.state().notConnected && rig.state().notConnected2);
    rig.runTo(2110);  // the next poll tick selects the lever's gear again
    EXPECT_FALSE(rig.state().notConnected || rig.state().notConnected2);
    EXPECT_TRUE(rig.state().Connected);
}

TEST(FunctionTest, ATickWhoseShiftFailsLeavesTheLabelsAndKeepsRunning) {
    ShifterRig rig;
    rig.shifter.functionTest.starten();
    rig.router.during = [](ShiftDirection) { throw std::runtime_error("conversion"); };
    EXPECT_THROW(rig.runTo(2000), std::runtime_error);
    EXPECT_EQ(rig.state().akt_Gang, "1");
    EXPECT_FALSE(rig.state().Testrun);
    EXPECT_TRUE(rig.state().notConnected);
    EXPECT_TRUE(rig.shifter.Test->enabled());
    rig.router.during = nullptr;
    rig.runTo(4000);
    EXPECT_EQ(rig.state().akt_Gang, "2");
    EXPECT_TRUE(rig.state().Testrun);
}

TEST(FunctionTest, StepUpAtSixAndDownAtReverseDoNothing) {
    ShifterRig rig;
    rig.shifter.model.Gang_6();
    rig.shifter.model.Gang_6();
    rig.router.shifts.clear();
    rig.shifter.model.But_Hochschalten();
    EXPECT_EQ(rig.state().letzter_Gang, "6");
    rig.shifter.model.Gang_R();
    rig.shifter.model.Gang_R();
    rig.shifter.model.But_Runterschalten();
    EXPECT_EQ(rig.state().akt_Gang, "R");
    EXPECT_EQ(rig.state().letzter_Gang, "R");
    EXPECT_TRUE(rig.router.shifts.empty());
}

}  // namespace
}  // namespace korvanta
