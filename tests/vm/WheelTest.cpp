// The wheel through SDL's real Linux joystick driver: a uinput device shaped like a wheel with an
// H-pattern shifter, read by SdlJoystick as the application reads it (SDL finds it by scanning
// /dev/input; the VM has no udev, so SDL_JOYSTICK_DISABLE_UDEV=1).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/Shifter.h"
#include "platform/qt/DeviceEvents.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/support/RecordingRouter.h"
#include "tests/support/VirtualTime.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

// The kernel queues an event as it is written; SDL reads it at its next update. Poll a little
// all the same, so a slow VM does not turn into a false failure.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One poll tick as the engine makes it: an update, the read, then the wheel's arrival or removal
// (which a read never reports), noted in `told` when given.
bool tick(platform::SdlJoystick& joystick, int n, std::vector<bool>* told = nullptr) {
    joystick.update();
    const bool held = joystick.Button(n);
    if (const auto change = joystick.followConnection(); change && told) told->push_back(*change);
    return held;
}

class RealWheel : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
    }
};

struct GearRow {
    const char* gear;
    int button;  // the lever button held for it; 0 for N
    int shifts;  // shifts detected when the lever comes from gear 2: one step makes one
};
void PrintTo(const GearRow& row, std::ostream* os) { *os << row.gear; }

class LeverThroughSdl : public RealWheel, public ::testing::WithParamInterface<GearRow> {};

// From gear 2, the lever moves to each gear: that gear's button is held and no other of 9 … 15,
// and the poll (N: the neutral watch) selects it, with a shift only for one step.
TEST_P(LeverThroughSdl, HoldsTheGearsButtonAndThePollSelectsIt) {
    UinputWheel wheel(16);
    wheel.engage("2");
    platform::SdlJoystick joystick;
    ASSERT_TRUE(joystick.active()) << "SDL did not open the uinput wheel at " << wheel.node();
    ASSERT_TRUE(within(2s, [&] { return tick(joystick, 10); }));

    VirtualTime time;
    RecordingRouter router;
    Shifter shifter(time, joystick, router);
    time.advance(10);
    ASSERT_EQ(shifter.model.state().akt_Gang, "2");
    router.shifts.clear();

    const GearRow row = GetParam();
    wheel.engage(row.gear);
    if (row.button != 0) {
        ASSERT_TRUE(within(2s, [&] { return tick(joystick, row.button); })) << "button " << row.button;
    } else {
        ASSERT_TRUE(within(2s, [&] { return !tick(joystick, 10); }));
    }
    for (int b = 9; b <= 15; ++b) {
        if (b != row.button) {
            EXPECT_FALSE(joystick.Button(b)) << "button " << b;
        }
    }
    time.advance(row.button == 0 ? 2020 : 10);
    EXPECT_EQ(shifter.model.state().akt_Gang, row.gear);
    EXPECT_EQ(static_cast<int>(router.shifts.size()), row.shifts);
}

INSTANTIATE_TEST_SUITE_P(Gears, LeverThroughSdl,
                         ::testing::Values(GearRow{"1", 9, 1}, GearRow{"2", 10, 0}, GearRow{"3", 11, 1},
                                           GearRow{"4", 12, 0}, GearRow{"5", 13, 0}, GearRow{"6", 14, 0},
                                           GearRow{"R", 15, 0}, GearRow{"N", 0, 0}),
                         [](const auto& info) {
                             const std::string gear = info.param.gear;
                             return gear == "R" || gear == "N" ? gear : "Gear" + gear;
                         });

TEST_F(RealWheel, ButtonsOutsideTheRangeReadFalse) {
    UinputWheel wheel(16);
    for (int b = 1; b <= 16; ++b) wheel.set(b, true);
    wheel.steer(12000);
    platform::SdlJoystick joystick;
    ASSERT_TRUE(joystick.active());
    ASSERT_TRUE(within(2s, [&] { return tick(joystick, 16); }));
    for (int n = 1; n <= 16; ++n) EXPECT_TRUE(joystick.Button(n)) << n;
    for (int n : {0, -1, 17, 32, 128, 129, 1000}) EXPECT_FALSE(joystick.Button(n)) << n;
}

TEST_F(RealWheel, AShortWheelReadsTheMissingLeverButtonsAsFalse) {
    UinputWheel wheel(12);
    for (int b = 1; b <= 12; ++b) wheel.set(b, true);
    platform::SdlJoystick joystick;
    ASSERT_TRUE(joystick.active());
    ASSERT_TRUE(within(2s, [&] { return tick(joystick, 12); }));
    for (int n : {13, 14, 15}) EXPECT_FALSE(joystick.Button(n)) << n;
}

// Pulled out while in gear 3: reads as neutral at once and the reader is told; plugged back in,
// the same wheel is opened again within a second and its lever is read.
TEST_F(RealWheel, UnpluggedInGearReadsAsNeutralAndIsReadAgainWhenPluggedBackIn) {
    auto wheel = std::make_unique<UinputWheel>(16);
    wheel->engage("3");
    platform::SdlJoystick joystick;
    std::vector<bool> told;
    ASSERT_TRUE(joystick.active());
    ASSERT_TRUE(within(2s, [&] { return tick(joystick, 11, &told); }));

    const auto pulled = std::chrono::steady_clock::now();
    wheel->unplug();
    ASSERT_TRUE(within(5s, [&] { return !tick(joystick, 11, &told); })) << "still reads gear 3 5 s after the unplug";
    const auto ms = [](std::chrono::steady_clock::time_point since) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
    };
    std::printf("unplugged wheel read as neutral after %lld ms\n", ms(pulled));
    for (int b = 9; b <= 15; ++b) EXPECT_FALSE(joystick.Button(b)) << b;
    EXPECT_FALSE(joystick.active());
    EXPECT_EQ(told, std::vector<bool>{false});

    const auto plugged = std::chrono::steady_clock::now();
    wheel = std::make_unique<UinputWheel>(16);
    wheel->engage("4");
    ASSERT_TRUE(within(5s, [&] { return tick(joystick, 12, &told); })) << "not read again 5 s after the replug";
    const long long back = ms(plugged);
    std::printf("replugged wheel read again after %lld ms\n", back);
    EXPECT_LE(back, 1000) << "read again within a second";
    EXPECT_TRUE(joystick.active());
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    EXPECT_EQ(joystick.eventNode(), wheel->node());
}

// Two wheels of one model (vendor, product and name equal, so one GUID), told apart by the port
// they are plugged into. The second is chosen; both go and come back in the other order, so
// that the other one takes the node and the index the chosen one had: the choice still opens
// the chosen one.
TEST_F(RealWheel, TwinWheelsKeepTheirRolesWhenTheyComeBackInTheOtherOrder) {
    auto a = std::make_unique<UinputWheel>(16, "usb-0000:00:14.0-1/input0");
    auto b = std::make_unique<UinputWheel>(16, "usb-0000:00:14.0-2/input0");
    platform::ControllerChoice chosen;
    {
        platform::SdlControllers controllers;
        const auto present = controllers.list();
        ASSERT_EQ(present.size(), 2u);
        EXPECT_EQ(present[0].guid, present[1].guid);
        const std::string bNode = b->node();
        std::string seen;
        for (const auto& info : present) {
            if (info.path == "usb-0000:00:14.0-2/input0") chosen = platform::choiceOf(info);
            seen += " [" + std::to_string(info.index) + " '" + info.path + "' '" + info.serial + "']";
        }
        ASSERT_FALSE(chosen.guid.empty()) << "no controller at B's port (" << bNode << "):" << seen;
        std::printf("chosen: index %d, path %s, serial '%s' (B's node %s)\n", chosen.index, chosen.path.c_str(),
                    chosen.serial.c_str(), bNode.c_str());
    }
    a.reset();
    b.reset();
    std::this_thread::sleep_for(200ms);
    b = std::make_unique<UinputWheel>(16, "usb-0000:00:14.0-2/input0");
    a = std::make_unique<UinputWheel>(16, "usb-0000:00:14.0-1/input0");
    std::printf("B came back at %s, A at %s\n", b->node().c_str(), a->node().c_str());
    a->engage("3");
    b->engage("5");
    platform::SdlJoystick joystick(chosen);
    ASSERT_TRUE(joystick.active());
    ASSERT_TRUE(within(2s, [&] { return tick(joystick, 13); })) << "the chosen wheel (B, gear 5) is not read";
    EXPECT_FALSE(joystick.Button(11)) << "A's gear 3 is read";
    EXPECT_EQ(joystick.eventNode(), b->node());
}

// The wheel's node as the main window watches it: a button is reported, steering and pedals are
// not, and an unplug is reported once, after which the node is no longer watched.
TEST_F(RealWheel, ItsNodeReportsButtonsAndTheUnplugOnly) {
    int argc = 1;
    char name[] = "vm_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto wheel = std::make_unique<UinputWheel>(16);
    int changed = 0, gone = 0;
    platform::DeviceEvents events([&](bool lost) { ++(lost ? gone : changed); });
    ASSERT_TRUE(events.watch(wheel->node()));
    const auto spin = [&](std::chrono::milliseconds ms) {
        const auto end = std::chrono::steady_clock::now() + ms;
        while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (int i = 0; i < 200; ++i) wheel->steer(i * 100);
    spin(300ms);
    EXPECT_EQ(changed, 0) << "steering was reported as a button change";
    wheel->engage("3");
    spin(300ms);
    EXPECT_GE(changed, 1);
    const int afterButton = changed;
    wheel->unplug();
    spin(300ms);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(changed, afterButton);
    EXPECT_FALSE(events.watching());
}

}  // namespace
}  // namespace korvanta::test
