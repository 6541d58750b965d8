// The wheel as a desk treats it: not there at all, pulled out while in gear and plugged back in,
// or one with fewer buttons than the lever needs. The real SDL reader on SDL's virtual joystick,
// the real shifter on virtual time, shifts recorded.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Shifter.h"
#include "engine/Engine.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/support/RecordingRouter.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/VirtualTime.h"

namespace korvanta {
namespace {

class Wheel : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real controller is attached to this machine";
    }
    void TearDown() override {
        if (extra_) SDL_JoystickClose(extra_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void attach(int buttons) {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 2, buttons, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
    }
    void detach() {
        ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0) << SDL_GetError();
        index_ = -1;
    }
    // Lever position by its buttons (9 … 14 gears 1 … 6, 15 reverse); 0 is neutral.
    void lever(int button) {
        SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index_));
        if (!j) j = extra_ = SDL_JoystickOpen(index_);  // a device the reader no longer opens
        ASSERT_NE(j, nullptr) << SDL_GetError();
        const int count = SDL_JoystickNumButtons(j);
        for (int b = 9; b <= 15 && b <= count; ++b)
            ASSERT_EQ(SDL_JoystickSetVirtualButton(j, b - 1, b == button ? SDL_PRESSED : SDL_RELEASED), 0);
    }
    std::vector<ShiftDirection> directions() const {
        std::vector<ShiftDirection> out;
        for (const auto& s : router.shifts) out.push_back(s.direction);
        return out;
    }
    int index_ = -1;
    SDL_Joystick* extra_ = nullptr;
    test::VirtualTime time;
    test::RecordingRouter router;
};

TEST_F(Wheel, NoControllerSelectsOnlyNeutralEveryTwoSecondsAndNeverShifts) {
    platform::SdlJoystick joystick;
    ASSERT_FALSE(joystick.active());
    Shifter shifter(time, joystick, router);
    std::vector<std::string> seen;
    shifter.model.setObserver([&](const GearState& s) { seen.push_back(s.akt_Gang + s.letzter_Gang); });
    time.advance(10 * 60 * 1000);
    EXPECT_TRUE(router.shifts.empty());
    // The first registration makes the last gear "N" too; every later one changes nothing.
    EXPECT_EQ(seen, std::vector<std::string>{"NN"});
    EXPECT_EQ(shifter.model.state().akt_Gang, "N");
    EXPECT_TRUE(shifter.model.state().notConnected2) << "\"Lenkrad nicht verbunden!\" stays";
}

struct DetachRow {
    const char* name;
    int button;                              // the gear the lever is in when the wheel goes
    std::vector<ShiftDirection> afterwards;  // shifts from registering neutral
};

void PrintTo(const DetachRow& row, std::ostream* os) { *os << row.name; }

class Detached : public Wheel, public ::testing::WithParamInterface<DetachRow> {};

// The engine over the real reader: the lever poll reads, then takes the wheel's arrival or
// removal, which a read never reports itself.
TEST_P(Detached, AWheelPulledOutInGearReadsAsNeutralAndIsReadAgainWhenItComesBack) {
    const DetachRow& row = GetParam();
    attach(16);
    test::RecordingInput input{time};
    test::ScriptedComm comm;
    Engine engine({input, comm, time, time, {}, {}}, std::make_unique<platform::SdlJoystick>());
    std::vector<bool> told;
    engine.setOnDevice([&](bool connected) { told.push_back(connected); });
    engine.setOnShifted([&](bool up) { router.shifts.push_back({up ? ShiftDirection::up : ShiftDirection::down}); });
    lever(9);  // gear 1 from N: up
    time.advance(10);
    if (row.button != 9) {
        lever(row.button);
        time.advance(10);
    }
    const std::size_t before = router.shifts.size();
    const std::string gear = engine.state().akt_Gang;
    detach();
    time.advance(20 + 2000);  // the watch sees neutral, the neutral timer registers it
    EXPECT_EQ(engine.state().akt_Gang, "N") << "from " << gear;
    std::vector<ShiftDirection> after;
    for (std::size_t i = before; i < router.shifts.size(); ++i) after.push_back(router.shifts[i].direction);
    EXPECT_EQ(after, row.afterwards);
    EXPECT_EQ(told, std::vector<bool>{false}) << "the window is told at the first tick after the unplug";
    EXPECT_TRUE(engine.state().notConnected2) << "\"Lenkrad nicht verbunden!\" at once";

    // Plugged back in with the lever in gear 2: read again within a second of the wall clock
    // (the device is looked for on reads, SDL's clock), the poll's ticks on virtual time.
    attach(16);
    lever(10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (engine.state().akt_Gang != "2" && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        time.advance(10);
    }
    EXPECT_EQ(engine.state().akt_Gang, "2");
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    EXPECT_EQ(router.shifts.size(), before + row.afterwards.size()) << "(2, N) is no shift";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Detached,
    ::testing::Values(DetachRow{"InFirst", 9, {ShiftDirection::down}}, DetachRow{"InThird", 11, {}},
                      DetachRow{"InReverse", 15, {ShiftDirection::up}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Wheel, AWheelWithTwelveButtonsShiftsOneToFourAndTakesTheRestAsNeutral) {
    attach(12);
    platform::SdlJoystick joystick;
    Shifter shifter(time, joystick, router);
    for (int button : {9, 10, 11, 12}) {
        lever(button);
        time.advance(10);
    }
    EXPECT_EQ(shifter.model.state().akt_Gang, "4");
    EXPECT_EQ(directions(), (std::vector<ShiftDirection>(4, ShiftDirection::up)));
    // Buttons 13 … 15 do not exist: gear 5, 6 and R read as neutral.
    lever(0);
    time.advance(2020);
    EXPECT_EQ(shifter.model.state().akt_Gang, "N");
    EXPECT_EQ(router.shifts.size(), 4u) << "(N, 4) is no shift";
}

TEST_F(Wheel, AWheelWithEightButtonsNeverSelectsAGear) {
    attach(8);
    platform::SdlJoystick joystick;
    ASSERT_TRUE(joystick.active());
    Shifter shifter(time, joystick, router);
    time.advance(60 * 1000);
    EXPECT_TRUE(router.shifts.empty());
    EXPECT_EQ(shifter.model.state().akt_Gang, "N");
}

}  // namespace
}  // namespace korvanta
