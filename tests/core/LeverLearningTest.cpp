// The learned lever: reading the poll's buttons 9 … 15 from other buttons, and learning them
// from a controller on virtual time.
#include <gtest/gtest.h>

#include "core/LeverLearning.h"
#include "core/LeverMap.h"
#include "tests/support/ShifterRig.h"

namespace korvanta {
namespace {

using test::FakeLever;
using test::ShifterRig;
using test::VirtualTime;
using enum Gear;

// A controller with a button count that can be unplugged; reads come from a FakeLever.
class FakeController final : public Controller {
public:
    explicit FakeController(int buttons) : buttons_(buttons) {}
    bool Button(int n) override { return n <= buttons_ && pad.Button(n); }
    int buttonCount() const override { return buttons_; }
    bool attached() override { return !pad.detached; }
    FakeLever pad;

private:
    int buttons_;
};

// Forwards to a controller the test keeps.
class Borrowed final : public ButtonRead {
public:
    explicit Borrowed(ButtonRead& to) : to_(to) {}
    bool Button(int n) override { return to_.Button(n); }

private:
    ButtonRead& to_;
};

TEST(GearButtons, SevenDifferentButtonsWithinRange) {
    EXPECT_TRUE(GearButtons{}.valid());
    EXPECT_TRUE((GearButtons{{1, 2, 3, 4, 5, 6, 128}}.valid()));
    EXPECT_FALSE((GearButtons{{1, 2, 3, 4, 5, 6, 1}}.valid()));
    EXPECT_FALSE((GearButtons{{0, 2, 3, 4, 5, 6, 7}}.valid()));
    EXPECT_FALSE((GearButtons{{1, 2, 3, 4, 5, 6, 129}}.valid()));
}

TEST(LeverMap, ThePollReadsTheLearnedButtonsAndKeepsItsOrder) {
    FakeController shifter(24);
    ShifterRig rig;  // its own lever stays in neutral; the map reads the shifter
    LeverMap map(std::make_unique<Borrowed>(shifter), GearButtons{{3, 4, 5, 6, 7, 8, 20}});
    Shifter s(rig.time, map, rig.router);
    const std::vector<std::pair<int, const char*>> rows{
        {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "6"}, {20, "R"}};
    for (const auto& [button, gear] : rows) {
        shifter.pad.held.reset();
        shifter.pad.press(button);
        rig.runTo(rig.time.now() + 10);
        EXPECT_EQ(s.model.state().akt_Gang, gear) << button;
    }
    // The old lever buttons mean nothing now; two held gears: the lower gear wins as before.
    shifter.pad.held.reset();
    shifter.pad.press(9);
    shifter.pad.press(15);
    EXPECT_FALSE(LeverPoll::engagedGear(map));
    shifter.pad.press(8);
    shifter.pad.press(4);
    EXPECT_EQ(LeverPoll::engagedGear(map), G2);
}

TEST(LeverMap, DefaultsReadTheDeviceUnchangedAndAnInvalidMapIsRefused) {
    FakeLever pad;
    LeverMap map(std::make_unique<Borrowed>(pad));
    for (int n : {1, 9, 12, 15, 16, 128}) {
        pad.held.reset();
        pad.press(n);
        EXPECT_TRUE(map.Button(n)) << n;
        EXPECT_FALSE(map.Button(n == 1 ? 2 : 1)) << n;
    }
    map.setButtons(GearButtons{{1, 1, 3, 4, 5, 6, 7}});
    EXPECT_EQ(map.buttons(), GearButtons{});
    map.setDevice(nullptr);
    EXPECT_FALSE(map.Button(1));
}

// Learning with a recorder of its reports.
struct LearnRig {
    VirtualTime time;
    FakeController pad{16};
    std::vector<LeverLearning::Report> reports;
    LeverLearning learning{time, [this](const LeverLearning::Report& r) { reports.push_back(r); }};

    void put(int button) {  // the lever into the gear held by this button (0: neutral)
        pad.pad.held.reset();
        if (button) pad.pad.press(button);
        time.advance(LeverLearning::kPollMs);
    }
    LeverLearning::Event last() const { return reports.back().event; }
};

using Event = LeverLearning::Event;

TEST(LeverLearning, RecordsEachGearFromTheButtonThatGoesDown) {
    LearnRig rig;
    rig.pad.pad.press(2);  // held before the start (a mode switch): never learned
    rig.learning.start(rig.pad);
    ASSERT_EQ(rig.last(), Event::ask);
    EXPECT_EQ(rig.reports.back().gear, R);
    const std::vector<std::pair<int, Gear>> steps{{16, G1}, {1, G2}, {3, G3}, {5, G4}, {4, G5}, {6, G6}};
    rig.pad.pad.press(16);  // R through neutral … the first step: 16 goes down
    rig.time.advance(10);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(rig.reports.back().gear, steps[i].second);
        rig.put(0);
        rig.put(steps[i + 1].first);
    }
    rig.put(0);
    rig.put(7);
    EXPECT_EQ(rig.last(), Event::done);
    EXPECT_FALSE(rig.learning.running());
    // gears 1 … 6, then R
    EXPECT_EQ(rig.learning.learned(), (GearButtons{{1, 3, 5, 4, 6, 7, 16}}));
}

TEST(LeverLearning, AButtonAlreadyTakenIsNamedAndTheSameGearIsAskedAgain) {
    LearnRig rig;
    rig.learning.start(rig.pad);
    rig.put(15);  // R
    rig.put(9);   // 1
    rig.put(0);
    rig.put(9);   // back into 1 instead of 2
    ASSERT_EQ(rig.last(), Event::taken);
    EXPECT_EQ(rig.reports.back().button, 9);
    EXPECT_EQ(rig.reports.back().takenBy, G1);
    EXPECT_EQ(rig.reports.back().gear, G2);
    EXPECT_TRUE(rig.learning.running());
    rig.put(10);
    EXPECT_EQ(rig.last(), Event::ask);
    EXPECT_EQ(rig.reports.back().gear, G3);
}

TEST(LeverLearning, ATimeoutAnUnplugAndTooFewButtonsEndItWithoutAResult) {
    {
        LearnRig rig;
        rig.learning.start(rig.pad);
        rig.put(15);
        rig.time.advance(LeverLearning::kStepTimeoutMs - 20);
        EXPECT_TRUE(rig.learning.running());
        rig.time.advance(20);
        EXPECT_EQ(rig.last(), Event::timeout);
        EXPECT_EQ(rig.reports.back().gear, G1);
        EXPECT_FALSE(rig.learning.running());
    }
    {
        LearnRig rig;
        rig.learning.start(rig.pad);
        rig.put(15);
        rig.pad.pad.detached = true;
        rig.time.advance(10);
        EXPECT_EQ(rig.last(), Event::detached);
        EXPECT_FALSE(rig.learning.running());
        rig.time.advance(100);
        EXPECT_EQ(rig.reports.size(), 3u);  // ask R, ask 1, detached: nothing after the end
    }
    {
        VirtualTime time;
        FakeController six(6);
        std::vector<LeverLearning::Report> reports;
        LeverLearning learning(time, [&](const auto& r) { reports.push_back(r); });
        learning.start(six);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].event, Event::tooFewButtons);
        EXPECT_FALSE(learning.running());
    }
}

// Two buttons in one poll cannot both be the gear asked for: nothing is learned from them, the
// same gear is asked for again, and the next single button is taken.
TEST(LeverLearning, TwoButtonsDownAtOnceAreNamedAndTheSameGearIsAskedAgain) {
    LearnRig rig;
    rig.learning.start(rig.pad);
    rig.put(15);  // R
    rig.pad.pad.held.reset();
    rig.time.advance(10);
    rig.pad.pad.press(12);
    rig.pad.pad.press(11);
    rig.time.advance(10);
    ASSERT_EQ(rig.last(), Event::together);
    EXPECT_EQ(rig.reports.back().gear, G1);
    EXPECT_EQ(rig.reports.back().button, 11);
    EXPECT_EQ(rig.reports.back().other, 12);
    EXPECT_TRUE(rig.learning.running());
    rig.put(0);
    rig.put(9);
    ASSERT_EQ(rig.last(), Event::ask);
    EXPECT_EQ(rig.reports.back().gear, G2);
    for (int b : {10, 11, 12, 13, 14}) {
        rig.put(0);
        rig.put(b);
    }
    ASSERT_EQ(rig.last(), Event::done);
    EXPECT_EQ(rig.learning.learned(), GearButtons{});  // 9 … 15: neither 11 nor 12 went to gear 1
}

}  // namespace
}  // namespace korvanta
