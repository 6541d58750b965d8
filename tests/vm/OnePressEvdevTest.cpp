// One press per shift at the kernel: every method combination through the uinput backend, heard
// on the virtual keyboard's evdev node as a game reading /dev/input would hear it.
#include <gtest/gtest.h>

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <memory>

#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/platform/linux/OnePressCases.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

class OnePressAtEvdev : public ::testing::TestWithParam<OnePressCase> {
protected:
    void SetUp() override {
        if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_P(OnePressAtEvdev, TheNodeHearsOnePressPerShiftEachInItsOwnReport) {
    VirtualTime time;
    auto input = platform::createShapedLinuxInput({.clock = &time,
                                             .backend = platform::linux_keys::BackendChoice::Uinput,
                                             .keyTimer = time.createTimer(kKeyTimerMs, false)});
    ASSERT_EQ(input->backend(), platform::linux_keys::Backend::Uinput) << input->backendStatus();
    const std::string node = findInputNode("Korvanta virtual keyboard", 5s);
    EvdevReader keys(node);
    ASSERT_TRUE(keys.ok()) << "cannot read '" << node << "'";
    EXPECT_FALSE(libevdev_has_event_type(keys.device(), EV_REP)) << "the kernel must not repeat its keys";

    driveOnePressCase(GetParam(), *input, time);
    // Korvanta ends: what it holds is released (the destructor does this, but a reader can no
    // longer read a node whose device is gone, even what was queued before), then the device goes.
    input->releaseHeldKeys();
    const std::vector<KeyEvent> events = keys.drain(300ms);
    input.reset();
    std::vector<HeardKey> heard;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const KeyEvent& e = events[i];
        if (e.type != EV_KEY) continue;
        heard.push_back({static_cast<std::uint16_t>(e.code), e.value != 0, 0});
        EXPECT_EQ(e.value == 0 || e.value == 1, true) << "a repeat (value " << e.value << ")";
        // MSC_SCAN before and SYN_REPORT after: each key event is a report of its own.
        EXPECT_TRUE(i > 0 && events[i - 1].type == EV_MSC && events[i - 1].code == MSC_SCAN) << "event " << i;
        EXPECT_TRUE(i + 1 < events.size() && events[i + 1].type == EV_SYN && events[i + 1].code == SYN_REPORT)
            << "event " << i;
    }
    std::vector<HeardKey> expected = keyEvents(GetParam());
    for (HeardKey& k : expected) k.at = 0;  // all at once here: virtual time does not reach the kernel
    EXPECT_EQ(describe(heard), describe(expected));
}

INSTANTIATE_TEST_SUITE_P(Methods, OnePressAtEvdev, ::testing::ValuesIn(kOnePressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvanta::test
