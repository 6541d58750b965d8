// Gear selection and shift detection, without timers running.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/GearModel.h"
#include "tests/support/RecordingRouter.h"
#include "tests/support/VirtualTime.h"

namespace korvanta {
namespace {

using test::RecordingRouter;

// Independent rule: a shift is a move between neighbours of R, N, 1 … 6.
ShiftDirection expectedShift(const std::string& current, const std::string& last) {
    const std::vector<std::string> sequence{"R", "N", "1", "2", "3", "4", "5", "6"};
    const auto c = std::find(sequence.begin(), sequence.end(), current);
    const auto l = std::find(sequence.begin(), sequence.end(), last);
    if (c == sequence.end() || l == sequence.end()) return ShiftDirection::none;
    if (c - l == 1) return ShiftDirection::up;
    if (l - c == 1) return ShiftDirection::down;
    return ShiftDirection::none;
}

TEST(ShiftDetection, EveryPairOfTextsMatchesTheNeighbourRule) {
    const std::vector<std::string> texts{"R", "N", "1", "2", "3", "4", "5", "6", " "};
    int shifts = 0;
    for (const auto& current : texts)
        for (const auto& last : texts) {
            EXPECT_EQ(GearModel::detect(current, last), expectedShift(current, last))
                << "current '" << current << "' last '" << last << "'";
            shifts += GearModel::detect(current, last) != ShiftDirection::none;
        }
    EXPECT_EQ(shifts, 14);  // the fourteen neighbour pairs, nothing else
}

TEST(ShiftDetection, TextsAreComparedExactly) {
    EXPECT_EQ(GearModel::detect("r", "N"), ShiftDirection::none);
    EXPECT_EQ(GearModel::detect("1 ", "N"), ShiftDirection::none);
    EXPECT_EQ(GearModel::detect("", "N"), ShiftDirection::none);
}

struct Fixture {
    test::VirtualTime time;
    std::unique_ptr<Timer> arrowTimer = time.createTimer(250, false);
    RecordingRouter router;
    GearModel model{*arrowTimer, router};
    Fixture() { router.model = &model; }
};

TEST(GearSelection, StartState) {
    Fixture f;
    const GearState& s = f.model.state();
    EXPECT_EQ(s.akt_Gang, "N");
    EXPECT_EQ(s.letzter_Gang, " ");
    EXPECT_EQ(s.vor_Gang, "R");
    EXPECT_EQ(s.nae_Gang, "1");
    for (int g = 0; g < kGearCount; ++g) EXPECT_EQ(s.kn[g], g == static_cast<int>(Gear::N));
    EXPECT_FALSE(s.hochgeschaltet || s.runtergeschaltet || s.Connected || s.Testrun);
    EXPECT_TRUE(s.notConnected && s.notConnected2);
    EXPECT_FALSE(f.arrowTimer->enabled());
}

struct SelectionRow {
    Gear gear;
    const char* current;
    const char* below;
    const char* above;
};

class GearSelectionTexts : public ::testing::TestWithParam<SelectionRow> {};

TEST_P(GearSelectionTexts, SetsTextsKnobAndIndicator) {
    const SelectionRow row = GetParam();
    Fixture f;
    f.model.Gang_3();  // a gear that is no neighbour of most rows
    f.model.Gang(row.gear);
    const GearState& s = f.model.state();
    EXPECT_EQ(s.akt_Gang, row.current);
    EXPECT_EQ(s.letzter_Gang, "3");
    EXPECT_EQ(s.vor_Gang, row.below);
    EXPECT_EQ(s.nae_Gang, row.above);
    for (int g = 0; g < kGearCount; ++g) EXPECT_EQ(s.kn[g], g == static_cast<int>(row.gear)) << g;
    // Selecting a gear shows the wheel as connected; it was shown by the 3 already, and N keeps it.
    EXPECT_TRUE(s.Connected);
    EXPECT_FALSE(s.notConnected || s.notConnected2);
}

INSTANTIATE_TEST_SUITE_P(AllGears, GearSelectionTexts,
                         ::testing::Values(SelectionRow{Gear::R, "R", " ", "N"},
                                           SelectionRow{Gear::N, "N", "R", "1"},
                                           SelectionRow{Gear::G1, "1", "N", "2"},
                                           SelectionRow{Gear::G2, "2", "1", "3"},
                                           SelectionRow{Gear::G3, "3", "2", "4"},
                                           SelectionRow{Gear::G4, "4", "3", "5"},
                                           SelectionRow{Gear::G5, "5", "4", "6"},
                                           SelectionRow{Gear::G6, "6", "5", " "}));

// A sequence of selections from the start state and the shifts it must give.
struct SequenceRow {
    const char* name;
    std::vector<Gear> selections;
    std::vector<ShiftDirection> shifts;
    const char* last;
};

class GearSequences : public ::testing::TestWithParam<SequenceRow> {};

TEST_P(GearSequences, EmitExactlyTheOneStepMoves) {
    const SequenceRow& row = GetParam();
    Fixture f;
    for (Gear g : row.selections) f.model.Gang(g);
    std::vector<ShiftDirection> got;
    for (const auto& s : f.router.shifts) got.push_back(s.direction);
    EXPECT_EQ(got, row.shifts);
    EXPECT_EQ(f.model.state().letzter_Gang, row.last);
}

using enum Gear;
constexpr auto up = ShiftDirection::up;
constexpr auto down = ShiftDirection::down;

INSTANTIATE_TEST_SUITE_P(
    Sequences, GearSequences,
    ::testing::Values(
        SequenceRow{"NeutralFromStart", {N}, {}, "N"},
        SequenceRow{"FirstFromStart", {G1}, {up}, "N"},
        SequenceRow{"ReverseFromStart", {R}, {down}, "N"},
        SequenceRow{"SkipTwoToFour", {G1, G2, G4}, {up, up}, "2"},
        SequenceRow{"SameGearTwice", {G1, G2, G3, G3}, {up, up, up}, "3"},
        SequenceRow{"SixToReverse", {G1, G2, G3, G4, G5, G6, R}, {up, up, up, up, up, up}, "6"},
        SequenceRow{"ReverseToFirst", {R, G1}, {down}, "R"},
        SequenceRow{"SixToNeutral", {G5, G6, N}, {up}, "6"},
        SequenceRow{"DownTheGate", {G6, G5, G4, G3, G2, G1, N, R}, {down, down, down, down, down, down, down},
                    "N"}),
    [](const auto& info) { return info.param.name; });

TEST(GearSelection, TwoToFourGivesTextsButNoShift) {
    Fixture f;
    f.model.Gang_2();
    f.router.shifts.clear();
    f.model.Gang_4();
    EXPECT_TRUE(f.router.shifts.empty());
    const GearState& s = f.model.state();
    EXPECT_EQ(s.akt_Gang, "4");
    EXPECT_EQ(s.letzter_Gang, "2");
    EXPECT_EQ(s.vor_Gang, "3");
    EXPECT_EQ(s.nae_Gang, "5");
}

TEST(GearSelection, TheActionRunsAfterTextsAndArrowAndBeforeTheIndicator) {
    Fixture f;
    f.model.Gang_1();
    ASSERT_EQ(f.router.shifts.size(), 1u);
    const GearState& seen = f.router.shifts[0].seen;
    EXPECT_EQ(seen.akt_Gang, "1");
    EXPECT_EQ(seen.letzter_Gang, "N");
    EXPECT_TRUE(seen.knob(Gear::G1));
    EXPECT_TRUE(seen.hochgeschaltet);
    EXPECT_FALSE(seen.Connected);  // step 5 comes after detection
    EXPECT_TRUE(f.model.state().Connected);
    EXPECT_TRUE(f.arrowTimer->enabled());
}

TEST(GearSelection, NeutralNeverChangesTheIndicator) {
    Fixture f;
    f.model.Gang_N();
    EXPECT_FALSE(f.model.state().Connected);
    EXPECT_TRUE(f.model.state().notConnected2);
    f.model.Gang_2();
    f.model.change([](GearState& s) { s.Connected = false; });
    f.model.Gang_N();
    EXPECT_FALSE(f.model.state().Connected);
    EXPECT_FALSE(f.model.state().notConnected);
}

TEST(GearSelection, AFailingActionLeavesDetectionAndSelectionAtOnce) {
    Fixture f;
    f.router.during = [](ShiftDirection) { throw std::runtime_error("'' ist kein gültiger Integer-Wert"); };
    std::vector<GearState> told;
    f.model.setObserver([&](const GearState& s) { told.push_back(s); });

    EXPECT_THROW(f.model.Gang_1(), std::runtime_error);
    const GearState& s = f.model.state();
    EXPECT_EQ(s.akt_Gang, "1");
    EXPECT_EQ(s.letzter_Gang, "N");
    EXPECT_EQ(s.vor_Gang, "N");
    EXPECT_TRUE(s.hochgeschaltet);           // the arrow stays
    EXPECT_FALSE(f.arrowTimer->enabled());   // nobody hides it
    EXPECT_FALSE(s.Connected);               // step 5 skipped
    EXPECT_TRUE(s.notConnected2);
    ASSERT_EQ(told.size(), 1u);              // the window still learns what changed
    EXPECT_EQ(told.back(), s);

    // The next selection works as usual, and its shift's timer hides the old arrow too.
    f.router.during = nullptr;
    f.model.Gang_2();
    EXPECT_TRUE(f.model.state().Connected);
    EXPECT_TRUE(f.arrowTimer->enabled());
    f.time.advance(250);
    EXPECT_FALSE(f.model.state().hochgeschaltet);
    EXPECT_FALSE(f.arrowTimer->enabled());
}

TEST(GearSelection, ObserverHearsOnlyRealChanges) {
    Fixture f;
    int calls = 0;
    f.model.setObserver([&](const GearState&) { ++calls; });
    f.model.Gang_3();
    EXPECT_EQ(calls, 1);  // one command, one notice, though it changed many fields
    f.model.Gang_3();     // last gear becomes 3
    EXPECT_EQ(calls, 2);
    f.model.Gang_3();     // nothing changes any more while the lever rests
    f.model.Gang_3();
    EXPECT_EQ(calls, 2);
}

struct StepRow {
    Gear from;
    bool upward;
    const char* to;
    ShiftDirection shift;
};

class Stepping : public ::testing::TestWithParam<StepRow> {};

TEST_P(Stepping, StepsToTheNeighbourWithOneShift) {
    const StepRow row = GetParam();
    Fixture f;
    f.model.Gang(row.from);
    f.model.Gang(row.from);  // settle: last == current
    f.router.shifts.clear();
    row.upward ? f.model.But_Hochschalten() : f.model.But_Runterschalten();
    EXPECT_EQ(f.model.state().akt_Gang, row.to);
    if (row.shift == ShiftDirection::none) {
        EXPECT_TRUE(f.router.shifts.empty());
        EXPECT_EQ(f.model.state().letzter_Gang, row.to);  // nothing was selected
    } else {
        ASSERT_EQ(f.router.shifts.size(), 1u);
        EXPECT_EQ(f.router.shifts[0].direction, row.shift);
    }
}

INSTANTIATE_TEST_SUITE_P(
    UpAndDown, Stepping,
    ::testing::Values(StepRow{R, true, "N", up}, StepRow{N, true, "1", up}, StepRow{G1, true, "2", up},
                      StepRow{G5, true, "6", up}, StepRow{G6, true, "6", ShiftDirection::none},
                      StepRow{G6, false, "5", down}, StepRow{G1, false, "N", down},
                      StepRow{N, false, "R", down}, StepRow{R, false, "R", ShiftDirection::none}));

}  // namespace
}  // namespace korvanta
