// The wheel read over SDL2, against SDL's virtual joystick: the same calls a real wheel gets.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/sdl/SdlJoystick.h"
#include "tests/support/ShifterRig.h"

namespace korvanta::platform {
namespace {

// SDL's joystick layer with one virtual wheel of the given button count attached.
class VirtualWheel : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override {
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void attach(int buttons, int axes = 3) {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, axes, buttons, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
    }
    // The handle SdlJoystick opened, to press its buttons.
    SDL_Joystick* opened() { return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index_)); }
    void set(int button1Based, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(opened(), button1Based - 1, down ? SDL_PRESSED : SDL_RELEASED), 0);
    }
    void detach() {
        SDL_JoystickDetachVirtual(index_);
        index_ = -1;
    }
    int index_ = -1;
};

// One read of the lever as the poll makes it: an update, then the buttons.
bool readButton(SdlJoystick& joystick, int n) {
    joystick.update();
    return joystick.Button(n);
}

TEST_F(VirtualWheel, ButtonsAreNumberedFromOneAndReadFreshAtEveryUpdate) {
    attach(16);
    SdlJoystick joystick;
    ASSERT_TRUE(joystick.active());
    set(11, true);
    joystick.update();
    EXPECT_TRUE(joystick.Button(11));
    EXPECT_FALSE(joystick.Button(10));
    EXPECT_FALSE(joystick.Button(12));
    set(11, false);
    EXPECT_FALSE(readButton(joystick, 11));  // the update read it afresh
    set(1, true);
    set(16, true);
    joystick.update();
    EXPECT_TRUE(joystick.Button(1));
    EXPECT_TRUE(joystick.Button(16));
}

TEST_F(VirtualWheel, OutOfRangeAndMissingButtonsReadFalse) {
    attach(12);  // a wheel whose lever buttons stop at 12
    SdlJoystick joystick;
    for (int b = 1; b <= 12; ++b) set(b, true);
    joystick.update();
    for (int n : {0, -1, 13, 15, 128, 129, 1000}) EXPECT_FALSE(joystick.Button(n)) << n;
    EXPECT_TRUE(joystick.Button(12));
}

// The clutch pedal's axis: numbered from one, read at the update, none beyond the device's axes.
TEST_F(VirtualWheel, AxesAreNumberedFromOneAndReadAtTheUpdate) {
    attach(16, 3);
    SdlJoystick joystick;
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(opened(), 2, -32768), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(opened(), 0, 1200), 0);
    joystick.update();
    EXPECT_EQ(joystick.Axis(3), -32768);
    EXPECT_EQ(joystick.Axis(1), 1200);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(opened(), 2, 32767), 0);
    EXPECT_EQ(joystick.Axis(3), -32768);  // not before the next update
    joystick.update();
    EXPECT_EQ(joystick.Axis(3), 32767);
    for (int n : {0, -1, 4, kMaxAxis + 1}) EXPECT_FALSE(joystick.Axis(n)) << n;
    detach();
    joystick.update();
    EXPECT_FALSE(joystick.Axis(1));
}

TEST_F(VirtualWheel, NoDeviceReadsFalse) {
    SdlJoystick joystick;
    EXPECT_FALSE(joystick.active());
    for (int n = 1; n <= 128; ++n) EXPECT_FALSE(joystick.Button(n));
}

// Reads until `done` holds, for at most two seconds of the wall clock: a device that comes
// back is looked for on reads, at most SdlJoystick::kLookForMs apart.
bool readsUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(VirtualWheel, ADetachedDeviceReadsFalseIsToldAndIsOpenedAgainWhenItComesBack) {
    attach(16);
    SdlJoystick joystick;
    std::vector<bool> told;
    // A poll tick: the read, then the arrival or removal, which the read never reports itself.
    const auto tick = [&](int n) {
        const bool held = readButton(joystick, n);
        if (const auto change = joystick.followConnection()) told.push_back(*change);
        return held;
    };
    set(12, true);
    EXPECT_TRUE(tick(12));
    detach();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(readButton(joystick, 12));
    EXPECT_TRUE(joystick.active()) << "a read closed the device";
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(tick(12));
    EXPECT_FALSE(joystick.active());
    EXPECT_EQ(told, std::vector<bool>{false});
    attach(16);  // the same wheel plugged back in, lever in gear 4
    SDL_Joystick* again = SDL_JoystickOpen(index_);
    ASSERT_NE(again, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_JoystickSetVirtualButton(again, 11, SDL_PRESSED), 0);
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(readsUntil([&] { return tick(12); }));
    std::printf("read again %lld ms after the replug\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - back)
                                           .count()));
    EXPECT_TRUE(joystick.active());
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    SDL_JoystickClose(again);
}

TEST_F(VirtualWheel, AWheelPluggedInAfterTheStartIsRead) {
    SdlJoystick joystick;
    EXPECT_FALSE(joystick.active());
    EXPECT_FALSE(readButton(joystick, 9));
    attach(16);
    SDL_Joystick* plugged = SDL_JoystickOpen(index_);
    ASSERT_NE(plugged, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_JoystickSetVirtualButton(plugged, 8, SDL_PRESSED), 0);
    ASSERT_TRUE(readsUntil([&] { return joystick.attached() && readButton(joystick, 9); }));
    EXPECT_EQ(joystick.buttonCount(), 16);
    SDL_JoystickClose(plugged);
}

TEST_F(VirtualWheel, ThePollSelectsTheLowestHeldLeverButton) {
    attach(16);
    SdlJoystick joystick;
    test::VirtualTime time;
    test::RecordingRouter router;
    Shifter shifter(time, joystick, router);
    set(14, true);
    set(10, true);
    time.advance(10);
    EXPECT_EQ(shifter.model.state().akt_Gang, "2");
    set(10, false);
    time.advance(10);
    EXPECT_EQ(shifter.model.state().akt_Gang, "6");
    set(14, false);
    set(15, true);
    time.advance(10);
    EXPECT_EQ(shifter.model.state().akt_Gang, "R");
}

}  // namespace
}  // namespace korvanta::platform
