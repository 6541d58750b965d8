// "Kupplung" at a real listener: a uinput wheel whose second pedal is the clutch, read through
// SDL's Linux driver by the engine as the application wires it, its keys through the uinput
// backend, heard on the virtual keyboard's evdev node as a game reading /dev/input hears them.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/Engine.h"
#include "platform/linux/LinuxInput.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

// Presses (value 1) of F4 among the events.
int f4Presses(const std::vector<KeyEvent>& events) {
    int n = 0;
    for (const KeyEvent& e : events) n += e.type == EV_KEY && e.code == KEY_F4 && e.value == 1;
    return n;
}

class ClutchAtEvdev : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_F(ClutchAtEvdev, NoKeyForAMoveWithoutThePedalTheShiftsWhenItGoesDown) {
    UinputWheel wheel(16);
    wheel.clutch(0);
    VirtualTime time;
    auto input = platform::createLinuxInput({.clock = &time, .backend = platform::linux_keys::BackendChoice::Uinput});
    ASSERT_EQ(input->backend(), platform::linux_keys::Backend::Uinput) << input->backendStatus();
    EvdevReader keys(findInputNode("Korvanta virtual keyboard", 5s));
    ASSERT_TRUE(keys.ok());
    ScriptedComm comm;
    auto joystick = std::make_unique<platform::SdlJoystick>();
    ASSERT_TRUE(joystick->active()) << "SDL did not open the uinput wheel at " << wheel.node();
    Engine engine({*input, comm, time, time, {}, {}, {}, &input->keys()}, std::move(joystick));
    // The second pedal, learned as it rests (SDL: -32768) and pressed (32767).
    engine.setClutch(true, ClutchPedal{3, kAxisMin, kAxisMax, 50});

    // Polls on virtual time until `done`, the kernel and SDL on their own time (a slow VM).
    const auto pollUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            time.advance(10);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };
    const auto shown = [&] { return engine.state().akt_Gang; };

    wheel.clutch(255);
    wheel.engage("1");
    ASSERT_TRUE(pollUntil([&] { return shown() == "1"; }));
    time.advance(300);
    EXPECT_EQ(f4Presses(keys.drain(200ms)), 1) << "N → 1 with the pedal down";

    wheel.clutch(0);
    wheel.engage("2");
    ASSERT_TRUE(pollUntil([&] { return engine.clutchWaiting() == Gear::G2; }));
    time.advance(1000);
    EXPECT_EQ(shown(), "1");
    EXPECT_EQ(f4Presses(keys.drain(300ms)), 0) << "1 → 2 without the pedal";

    wheel.clutch(255);
    ASSERT_TRUE(pollUntil([&] { return shown() == "2"; }));
    time.advance(300);
    EXPECT_EQ(f4Presses(keys.drain(200ms)), 1) << "the pedal down: the shift to 2";

    // Through neutral into 4 without the pedal, then the pedal: both shifts, each a press.
    wheel.clutch(0);
    wheel.engage("N");
    time.advance(200);
    wheel.engage("4");
    ASSERT_TRUE(pollUntil([&] { return engine.clutchWaiting() == Gear::G4; }));
    time.advance(1000);
    EXPECT_EQ(f4Presses(keys.drain(300ms)), 0);
    wheel.clutch(255);
    ASSERT_TRUE(pollUntil([&] { return shown() == "4"; }));
    time.advance(500);
    EXPECT_EQ(f4Presses(keys.drain(300ms)), 2) << "2 → 3 → 4";
    input->releaseHeldKeys();
}

}  // namespace
}  // namespace korvanta::test
