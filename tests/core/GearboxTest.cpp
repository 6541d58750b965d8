// "Gänge im Auto" and "Kupplung" between the lever and the gear model: what the gear model shows
// and which shifts go out for lever moves, pedal presses and car gear counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Clutch.h"
#include "core/GameGear.h"
#include "core/LeverMap.h"
#include "core/Shifter.h"
#include "tests/support/FakeLever.h"
#include "tests/support/RecordingRouter.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {
namespace {

constexpr int kPedalAxis = 3;

struct GateRig {
    VirtualTime time;
    FakeLever lever;
    FakeLever pedals;  // a separate pedal set, when a case wants one
    RecordingRouter hooks;
    std::unique_ptr<Shifter> shifter;
    LeverGate gate{lever, [this] { return *gearOfText(shifter->model.state().akt_Gang); }};

    GateRig() {
        shifter = std::make_unique<Shifter>(time, gate, hooks);
        hooks.model = &shifter->model;
        lever.axes[kPedalAxis - 1] = kAxisMax;  // a pedal that reads kAxisMax up, kAxisMin down
        pedals.axes[0] = kAxisMin;
    }
    void clutch(bool separate = false) {
        ClutchPedal p;
        p.axis = separate ? 1 : kPedalAxis;
        p.rest = separate ? kAxisMin : kAxisMax;
        p.full = separate ? kAxisMax : kAxisMin;
        gate.setClutch(true, p, separate ? &pedals : nullptr);
    }
    void pedal(bool down, bool separate = false) {
        if (separate) pedals.axes[0] = down ? kAxisMax : kAxisMin;
        else lever.axes[kPedalAxis - 1] = down ? kAxisMin : kAxisMax;
    }
    void move(Gear g) {
        lever.engage(g);
        time.advance(g == Gear::N ? 2100 : 30);
    }
    std::string shown() const { return shifter->model.state().akt_Gang; }
    // The shifts so far as "+" and "-".
    std::string shifts() const {
        std::string s;
        for (const auto& r : hooks.shifts) s += r.direction == ShiftDirection::up ? '+' : '-';
        return s;
    }
};

TEST(CarGears, TheLeverAboveTheCarsTopGearIsTheTop) {
    struct Row {
        int chosen, reported;
        std::vector<Gear> moves;
        const char* shown;
        const char* shifts;
    };
    const Row rows[] = {
        {6, 0, {Gear::G1, Gear::G2, Gear::G3, Gear::G4, Gear::G5, Gear::G6}, "6", "++++++"},
        {5, 0, {Gear::G1, Gear::G2, Gear::G3, Gear::G4, Gear::G5, Gear::G6}, "5", "+++++"},
        {5, 0, {Gear::G4, Gear::G5, Gear::G6, Gear::G5, Gear::G6, Gear::G5, Gear::G4}, "4", "+-"},
        {4, 0, {Gear::G4, Gear::G5, Gear::G6, Gear::G5, Gear::G4, Gear::G3}, "3", "-"},
        {6, 5, {Gear::G4, Gear::G5, Gear::G6}, "5", "+"},   // the game's count wins
        {5, 8, {Gear::G4, Gear::G5, Gear::G6}, "6", "++"},  // eight: all of the lever's six
        {7, 0, {Gear::G5, Gear::G6}, "6", "+"},             // out of range: the default stays
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.chosen) + "/" + std::to_string(r.reported) + " → " + r.shifts);
        GateRig rig;
        rig.gate.carGears().setChosen(r.chosen);
        rig.gate.carGears().setReported(r.reported);
        rig.move(r.moves.front());  // from N, a jump: no shift
        rig.hooks.shifts.clear();
        for (std::size_t i = 1; i < r.moves.size(); ++i) rig.move(r.moves[i]);
        if (r.moves.front() == Gear::G1) {  // N → 1 is a shift of its own
            rig.hooks.shifts.insert(rig.hooks.shifts.begin(), ShiftRecord{ShiftDirection::up, {}, 0});
        }
        EXPECT_EQ(rig.shown(), r.shown);
        EXPECT_EQ(rig.shifts(), r.shifts);
    }
}

TEST(Clutch, AMoveWithoutThePedalEngagesNothingUntilThePedalGoesDown) {
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "pedals on their own device" : "the wheel's own axis");
        GateRig rig;
        rig.clutch(separate);
        rig.pedal(true, separate);
        rig.move(Gear::G1);
        rig.move(Gear::G2);
        rig.move(Gear::G3);
        rig.pedal(false, separate);
        ASSERT_EQ(rig.shifts(), "+++");
        rig.move(Gear::G4);  // no clutch: it grinds, nothing goes in
        rig.time.advance(500);
        EXPECT_EQ(rig.shifts(), "+++");
        EXPECT_EQ(rig.shown(), "3");
        EXPECT_EQ(rig.gate.waiting(), Gear::G4);
        rig.pedal(true, separate);
        rig.time.advance(10);  // the next poll
        EXPECT_EQ(rig.shifts(), "++++");
        EXPECT_EQ(rig.shown(), "4");
        EXPECT_FALSE(rig.gate.waiting());
        // Through neutral into 6 without the pedal, then the pedal: the shifts to that gear.
        rig.pedal(false, separate);
        rig.lever.engage(Gear::N);
        rig.time.advance(100);
        rig.move(Gear::G6);
        EXPECT_EQ(rig.shown(), "4");
        EXPECT_EQ(rig.gate.waiting(), Gear::G6);
        rig.pedal(true, separate);
        rig.time.advance(100);
        EXPECT_EQ(rig.shifts(), "++++++");
        EXPECT_EQ(rig.shown(), "6");
        // The pedal comes up before the lever goes back: the lever's 5 waits, then goes in.
        rig.pedal(false, separate);
        rig.move(Gear::G5);
        EXPECT_EQ(rig.shifts(), "++++++");
        rig.pedal(true, separate);
        rig.time.advance(20);
        EXPECT_EQ(rig.shifts(), "++++++-");
    }
}

TEST(Clutch, NeutralNeedsNoClutchAndOffChangesNothing) {
    GateRig rig;
    rig.clutch();
    rig.pedal(true);
    rig.move(Gear::G1);
    rig.pedal(false);
    rig.move(Gear::N);  // out of gear without the pedal
    EXPECT_EQ(rig.shown(), "N");
    EXPECT_EQ(rig.shifts(), "+-");
    EXPECT_FALSE(rig.gate.waiting());
    rig.move(Gear::G1);  // and in again: waits
    EXPECT_EQ(rig.shown(), "N");
    EXPECT_EQ(rig.gate.waiting(), Gear::G1);

    rig.gate.setClutch(false, ClutchPedal{}, nullptr);  // off: the lever's gear goes in at once
    rig.time.advance(20);
    EXPECT_EQ(rig.shown(), "1");
    EXPECT_EQ(rig.shifts(), "+-+");
    EXPECT_FALSE(rig.gate.waiting());
    // A pedal that cannot be read (its own controller unplugged): gears go in without it.
    rig.clutch(true);
    rig.pedals.detached = true;
    rig.move(Gear::G2);
    EXPECT_EQ(rig.shifts(), "+-++");
    EXPECT_FALSE(rig.gate.waiting());
    rig.pedals.detached = false;
    rig.move(Gear::G3);  // back: the clutch holds again
    EXPECT_EQ(rig.shifts(), "+-++");
    EXPECT_EQ(rig.gate.waiting(), Gear::G3);
    rig.move(Gear::G2);
    // A pedal never learned: the clutch stays off even when chosen.
    rig.gate.setClutch(true, ClutchPedal{}, nullptr);
    rig.move(Gear::G3);
    EXPECT_EQ(rig.shifts(), "+-+++");
}

TEST(Clutch, ThePedalCountsAsPressedFromItsThresholdInEitherDirection) {
    struct Row {
        int rest, full, percent, value;
        bool pressed;
    };
    const Row rows[] = {
        {kAxisMin, kAxisMax, 50, 0, true},       {kAxisMin, kAxisMax, 50, -100, false},
        {kAxisMax, kAxisMin, 50, -100, true},    {kAxisMax, kAxisMin, 50, 100, false},
        {0, kAxisMax, 50, 16384, true},          {0, kAxisMax, 50, 16000, false},
        {kAxisMin, kAxisMax, 90, 26000, false},  {kAxisMin, kAxisMax, 90, 29000, true},
        {kAxisMin, kAxisMax, 50, kAxisMin, false}, {kAxisMax, kAxisMin, 10, kAxisMin, true},
    };
    for (const Row& r : rows) {
        ClutchPedal p{1, r.rest, r.full, r.percent};
        EXPECT_EQ(p.pressed(r.value), r.pressed) << r.rest << " … " << r.full << " at " << r.value;
    }
    EXPECT_FALSE((ClutchPedal{1, 5, 5, 50}.pressed(5)));  // no range: never learned
}

TEST(Clutch, LearningTakesTheAxisThatMovedFarEnoughEitherWay) {
    std::array<std::optional<int>, kMaxAxis> axes{};
    axes[0] = 0;          // steering, wobbles
    axes[1] = kAxisMax;   // a pedal up at the top
    axes[4] = kAxisMin;   // another pedal up at the bottom
    const auto read = [&](int a) { return axes[static_cast<std::size_t>(a - 1)]; };
    {
        ClutchLearning learn(read);
        axes[0] = 9000;
        EXPECT_FALSE(learn.next(read));  // a steering wobble is not the pedal
        axes[1] = -20000;
        const auto p = learn.next(read);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->axis, 2);
        EXPECT_EQ(p->rest, kAxisMax);
        EXPECT_EQ(p->full, kAxisMin);
        EXPECT_EQ(p->percent, kDefaultClutchPercent);
    }
    axes[1] = kAxisMax;
    axes[0] = 0;
    {
        ClutchLearning learn(read);
        axes[4] = 2000;
        const auto p = learn.next(read);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->axis, 5);
        EXPECT_EQ(p->full, kAxisMax);
    }
}

}  // namespace
}  // namespace korvanta::test
