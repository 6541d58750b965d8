// One press per shift at a real listener: every method combination through XTest on a private
// Xvfb, heard as XInput 2 raw key events (everything the server's keyboard processes) and as the
// key events a focused X client window, the game, receives.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/platform/linux/OnePressCases.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/RawKeyListener.h"
#include "tests/support/x11/XvfbServer.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

// The expected events as X key events (X keycode = Linux key code + 8), without their times.
std::vector<FocusedKeyWindow::KeyEvent> asXEvents(const OnePressCase& c, bool releaseAfterShift) {
    std::vector<FocusedKeyWindow::KeyEvent> out;
    for (const HeardKey& k : keyEvents(c, releaseAfterShift)) out.push_back({k.code + 8u, k.down});
    return out;
}

class OnePressAtX : public ::testing::TestWithParam<OnePressCase> {
protected:
    static void SetUpTestSuite() { xvfb_ = new XvfbServer(); }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    static XvfbServer* xvfb_;
};

XvfbServer* OnePressAtX::xvfb_ = nullptr;

// The case's three shifts through the XTest keyboard, heard as raw events and at a focused window.
void expectHeardAtX(XvfbServer& xvfb, const OnePressCase& c, bool releaseAfterShift) {
    RawKeyListener raw(xvfb.display());
    FocusedKeyWindow game(xvfb.display());
    VirtualTime time;
    auto input = platform::createShapedLinuxInput({.clock = &time,
                                             .backend = platform::linux_keys::BackendChoice::XTest,
                                             .display = xvfb.display(),
                                             .keyTimer = time.createTimer(kKeyTimerMs, false)});
    ASSERT_EQ(input->backend(), platform::linux_keys::Backend::XTest) << input->backendStatus();
    driveOnePressCase(c, *input, time, platform::VK_F4, platform::VK_F3, releaseAfterShift);
    input.reset();  // Korvanta ends: whatever it holds is released

    const auto expected = asXEvents(c, releaseAfterShift);
    raw.waitForCount(expected.size(), 5s);
    raw.readFor(200ms);  // anything beyond the expected events shows up as a difference
    game.waitUntil([&] { return game.events().size() >= expected.size(); }, 5s);
    game.readFor(200ms);
    EXPECT_EQ(raw.events(), expected) << "raw key events of the server's keyboard";
    EXPECT_EQ(game.events(), expected) << "key events at the focused window";
}

TEST_P(OnePressAtX, RawEventsAndTheFocusedWindowHearOnePressPerShift) { expectHeardAtX(*xvfb_, GetParam(), false); }

// "Taste nach jeder Schaltung loslassen": no key is left down until the next shift.
TEST_P(OnePressAtX, WithTheReleaseAfterEachShiftEveryPressEndsBeforeTheNextShift) {
    expectHeardAtX(*xvfb_, GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Methods, OnePressAtX, ::testing::ValuesIn(kOnePressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvanta::test
