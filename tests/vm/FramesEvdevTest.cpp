// Every shift seen by a game that reads the keyboard once per frame, at the kernel: every method
// combination through the uinput backend on the wall clock (FrameCases.h), heard on the virtual
// keyboard's evdev node. The kernel stamps each event; a game that looks at the key state once per
// 60 Hz or 30 Hz frame is replayed from those stamps at every phase of its frame (a quarter of a
// millisecond apart): at each phase it must see each shift's press, and the key up again before
// its next press.
#include <gtest/gtest.h>

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <iostream>
#include <set>
#include <sstream>

#include "tests/platform/linux/FrameCases.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

using FrameCase = std::tuple<OnePressCase, LeverScript>;

std::string keyName(unsigned code) {
    const char* name = libevdev_event_code_get_name(EV_KEY, code);
    return name ? name : "key " + std::to_string(code);
}

class FramesAtEvdev : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override {
        if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_P(FramesAtEvdev, EveryShiftIsOnePressAtEveryFramePhase) {
    const auto& [methods, script] = GetParam();
    auto keys = wallClockInput({.backend = platform::linux_keys::BackendChoice::Uinput});
    ASSERT_EQ(keys.input->backend(), platform::linux_keys::Backend::Uinput) << keys.input->backendStatus();
    const std::string node = findInputNode("Korvanta virtual keyboard", 5s);
    EvdevReader reader(node);
    ASSERT_TRUE(reader.ok()) << "cannot read '" << node << "'";

    // Read while the shifts go on: the node's buffer is small.
    std::vector<KeyEvent> events;
    const auto read = [&] {
        while (auto e = reader.next(0ms)) events.push_back(*e);
    };
    runOnWallClock(script, methods, keys, platform::VK_F4, platform::VK_F3, read);
    for (const KeyEvent& e : reader.drain(100ms)) events.push_back(e);
    keys.input.reset();  // the device goes; its node has been read to the end

    std::vector<Heard> heard;
    std::vector<TimedKey> timed;
    for (const KeyEvent& e : events) {
        if (e.type != EV_KEY) continue;
        heard.push_back({keyName(e.code), e.value != 0, e.value == 2});
        timed.push_back({heard.back().key, e.value != 0, e.kernelMs});
    }
    const auto presses = expectedPresses(script, methods, keyName(KEY_F4), keyName(KEY_F3));
    EXPECT_EQ(pressFaults(heard, presses), std::vector<std::string>{}) << describe(heard);

    const PressLengths lengths = pressLengths(timed);
    std::ostringstream figures;
    figures << "presses";
    for (double ms : lengths.pressMs) figures << " " << ms;
    figures << " ms; gaps before a re-press";
    for (double ms : lengths.gapMs) figures << " " << ms;
    figures << " ms (kernel time stamps)";
    if (presses.empty()) return;
    std::cout << figures.str() << "\n";
    for (const double hz : {60.0, 30.0}) {
        const double period = 1000.0 / hz;
        int phases = 0, blind = 0;
        std::string first;
        for (double phase = 0; phase < period; phase += 0.25, ++phases) {
            const auto faults = lookFaults(replay(timed, period, phase), presses);
            if (faults.empty()) continue;
            ++blind;
            if (first.empty()) first = "phase " + std::to_string(phase) + " ms: " + describe(faults);
        }
        EXPECT_EQ(blind, 0) << "a " << hz << " Hz reader missed a shift at " << blind << " of " << phases
                            << " phases; " << first << "\n    " << figures.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, FramesAtEvdev,
                         ::testing::Combine(::testing::ValuesIn(kOnePressCases),
                                            ::testing::Values(kUpUpDown, kFiveToThree, kSixToOne)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace korvanta::test
