// Keys the player chose, at a real listener: every method combination through XTest on a private
// Xvfb, heard as XInput 2 raw key events and at a focused X client window, the game. The game must
// hear the chosen keys, one press per shift, and nothing else: no F4, no F3, no keypad twin of an
// arrow. The keys to expect are the server's own keycodes for the keys' names (XKeysymToKeycode),
// not Korvanta's table.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <tuple>

#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/platform/linux/OnePressCases.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/RawKeyListener.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

struct KeyPair {
    const char* name;
    std::uint8_t up, down;  // virtual keys, as the settings window hands them over
    std::uint32_t upSym, downSym;
};

constexpr KeyPair kLetters{"K_L", 'K', 'L', XK_k, XK_l};
constexpr KeyPair kArrows{"Up_Down", 0x26, 0x28, XK_Up, XK_Down};
constexpr KeyPair kMorePairs[] = {
    {"F5_F6", 0x74, 0x75, XK_F5, XK_F6},
    {"Keypad8_Keypad2", 0x68, 0x62, XK_KP_8, XK_KP_2},
    {"PageUp_PageDown", 0x21, 0x22, XK_Prior, XK_Next},
    {"Insert_Delete", 0x2D, 0x2E, XK_Insert, XK_Delete},
    {"Home_End", 0x24, 0x23, XK_Home, XK_End},
    {"Space_Comma", 0x20, 0xBC, XK_space, XK_comma},
    {"Period_KeypadDivide", 0xBE, 0x6F, XK_period, XK_KP_Divide},
    {"KeypadPlus_KeypadMinus", 0x6B, 0x6D, XK_KP_Add, XK_KP_Subtract},
    {"Digit9_Digit0", '9', '0', XK_9, XK_0},
};

void PrintTo(const KeyPair& p, std::ostream* os) { *os << p.name; }

class ChosenKeysAtX : public ::testing::TestWithParam<std::tuple<OnePressCase, KeyPair>> {
protected:
    static void SetUpTestSuite() { xvfb_ = new XvfbServer(); }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    static XvfbServer* xvfb_;
};

XvfbServer* ChosenKeysAtX::xvfb_ = nullptr;

TEST_P(ChosenKeysAtX, TheGameHearsTheChosenKeysOnePressPerShiftAndNothingElse) {
    const auto& [methods, keys] = GetParam();
    RawKeyListener raw(xvfb_->display());
    FocusedKeyWindow game(xvfb_->display());
    const unsigned upCode = xKeycodeForKeysym(game.display(), keys.upSym);
    const unsigned downCode = xKeycodeForKeysym(game.display(), keys.downSym);
    ASSERT_NE(upCode, 0u);
    ASSERT_NE(downCode, 0u);

    VirtualTime time;
    auto input = platform::createShapedLinuxInput({.clock = &time,
                                             .backend = platform::linux_keys::BackendChoice::XTest,
                                             .display = xvfb_->display(),
                                             .keyTimer = time.createTimer(kKeyTimerMs, false)});
    ASSERT_EQ(input->backend(), platform::linux_keys::Backend::XTest) << input->backendStatus();
    driveOnePressCase(methods, *input, time, keys.up, keys.down);
    input.reset();  // Korvanta ends: whatever it holds is released

    // The F4 case's events with the chosen keys in the places of F4 and F3. Keys still held when
    // Korvanta ends are released together, in the order of their key codes.
    std::vector<HeardKey> heard = keyEvents(methods);
    for (HeardKey& k : heard) k.code = static_cast<std::uint16_t>(k.code == KEY_F4 ? upCode : downCode);
    std::stable_sort(heard.begin(), heard.end(), [](const HeardKey& a, const HeardKey& b) {
        if (a.at != b.at) return a.at < b.at;
        return !a.down && !b.down && a.code < b.code;
    });
    std::vector<FocusedKeyWindow::KeyEvent> expected;
    for (const HeardKey& k : heard) expected.push_back({k.code, k.down});
    raw.waitForCount(expected.size(), 5s);
    raw.readFor(200ms);  // anything beyond the expected events shows up as a difference
    game.waitUntil([&] { return game.events().size() >= expected.size(); }, 5s);
    game.readFor(200ms);
    EXPECT_EQ(raw.events(), expected) << "raw key events of the server's keyboard";
    EXPECT_EQ(game.events(), expected) << "key events at the focused window";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<OnePressCase, KeyPair>>& info) {
    return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name;
}

// Every method combination with a letter pair and with the arrows (E0 keys); the default methods
// with the other kinds of keys a player may choose.
INSTANTIATE_TEST_SUITE_P(EveryMethod, ChosenKeysAtX,
                         ::testing::Combine(::testing::ValuesIn(kOnePressCases), ::testing::Values(kLetters, kArrows)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(DefaultMethods, ChosenKeysAtX,
                         ::testing::Combine(::testing::Values(kOnePressCases[std::size(kOnePressCases) - 1]),
                                            ::testing::ValuesIn(kMorePairs)),
                         caseName);

}  // namespace
}  // namespace korvanta::test
