// The shift actions over the Win32 backends: the Arduino byte through Wine's serial driver to the
// pty as COM5, the keys through Wine's user32 to the focused test window.
#include <gtest/gtest.h>

#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "platform/windows/Win32.h"
#include "tests/windows/ShapedWin32Input.h"
#include "tests/windows/LinuxSide.h"
#include "tests/windows/Win32Probe.h"

namespace korvanta {
namespace {

using namespace platform;
using Bytes = std::vector<std::uint8_t>;

struct Direction {
    const char* name;
    void (ShiftActions::*action)();
    std::uint8_t byte, vk, dik;
};
const Direction kUp{"Up", &ShiftActions::hoch_action, 0x70, VK_F4, DIK_F4};
const Direction kDown{"Down", &ShiftActions::runter_action, 0x6D, VK_F3, DIK_F3};
std::string nameOf(const ::testing::TestParamInfo<Direction>& info) { return info.param.name; }

DefaultEmulationSettings arduinoOnly(std::string port) {
    DefaultEmulationSettings s;
    s.arduino = true;
    s.dinput = s.postKey = s.keybd = s.postMessage = false;
    s.comPort = std::move(port);
    return s;
}

class Win32ShiftActions : public wintest::PtyComPort, public ::testing::WithParamInterface<Direction> {
protected:
    void SetUp() override {
        PtyComPort::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(window.focused()) << "the test window did not get the keyboard focus";
    }
    void TearDown() override { wintest::releaseTestKeys(); }
    void shift(const EmulationSettings& settings) {
        ShiftActions actions(settings, *input, *comm, systemClock(), window.handle());
        (actions.*GetParam().action)();
    }
    std::unique_ptr<InputApi> input = wintest::createShapedWin32Input();
    std::unique_ptr<CommApi> comm = createWin32Comm();
    wintest::TestWindow window;
};

TEST_P(Win32ShiftActions, ArduinoOnlyWritesItsOneByteAt9600AndClosesThePort) {
    shift(arduinoOnly(std::to_string(comNo)));
    EXPECT_EQ(line->read(1000), Bytes{GetParam().byte});
    const auto attr = line->attr();
    ASSERT_FALSE(attr.empty());
    EXPECT_EQ(attr.at("ospeed"), 9600);
    EXPECT_EQ(attr.at("cstopb"), 0);
    EXPECT_EQ(attr.at("crtscts"), 0);

    const CommHandle again = comm->CreateFileW(path);  // closed by the action
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    if (again != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(comm->CloseHandle(again));
    }
    window.pump();
    EXPECT_TRUE(window.messages.empty()) << "no key events";
    EXPECT_FALSE(wintest::asyncKeyDown(GetParam().vk));
}

TEST_P(Win32ShiftActions, AnAbsentPortIsPassedOverSilently) {
    EXPECT_NO_THROW(shift(arduinoOnly("42")));
    EXPECT_TRUE(line->read(50).empty());
    window.pump();
    EXPECT_TRUE(window.messages.empty());
}

// With every key method on, the window gets the sent key-down and two key-ups first, then from
// the input queue one press and one release of the key, both with its own scan code: the methods'
// four presses and four releases reach the system as what one keyboard makes of them. Nothing
// stays pressed and the thread's key table is as before.
TEST_P(Win32ShiftActions, DefaultSettingsPressAndReleaseTheKeyOnce) {
    KeyboardState before{};
    ASSERT_TRUE(input->GetKeyboardState(before));
    shift(DefaultEmulationSettings{});
    KeyboardState after{};
    ASSERT_TRUE(input->GetKeyboardState(after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(wintest::asyncKeyDown(GetParam().vk));
    window.pump();
    std::vector<std::pair<unsigned, std::intptr_t>> keyMessages;  // of the action's key, in order
    for (const auto& m : window.messages) {
        EXPECT_NE(m.wParam, 0x1Bu) << "Escape";
        if (m.wParam == GetParam().vk) keyMessages.emplace_back(m.msg, m.lParam & 0x00FFFFFF);
    }
    const std::intptr_t scan = createWin32Input()->MapVirtualKeyW(GetParam().vk);
    const std::vector<std::pair<unsigned, std::intptr_t>> expected{
        {WM_KEYDOWN, 1}, {WM_KEYUP, 1}, {WM_KEYUP, 1},                 // sent
        {WM_KEYDOWN, scan << 16 | 1}, {WM_KEYUP, scan << 16 | 1}};     // the one press
    EXPECT_EQ(keyMessages, expected);
    EXPECT_TRUE(line->read(50).empty()) << "no serial traffic";
}

// Keys the player chose take the places of F4 and F3 in every method: a letter for up, an
// arrow for down. The arrow's press and release carry the extended-key bit, as a real arrow key's
// do; nothing of F4 or F3 reaches the window.
TEST_P(Win32ShiftActions, ChosenKeysReplaceF4AndF3) {
    const bool up = GetParam().vk == VK_F4;
    const std::uint8_t key = up ? std::uint8_t('K') : std::uint8_t(0x26);
    DefaultEmulationSettings settings;
    settings.upKey = 'K';
    settings.downKey = 0x26;
    shift(settings);
    EXPECT_FALSE(wintest::asyncKeyDown(key));

    window.pump();
    std::vector<std::pair<unsigned, std::intptr_t>> keyMessages;  // of the chosen key, in order
    std::vector<bool> extended;
    for (const auto& m : window.messages) {
        EXPECT_NE(m.wParam, VK_F4);
        EXPECT_NE(m.wParam, VK_F3);
        if (m.wParam != key) continue;
        keyMessages.emplace_back(m.msg, m.lParam & 0x00FFFFFF);
        extended.push_back((m.lParam & 0x01000000) != 0);
    }
    const std::intptr_t scan = createWin32Input()->MapVirtualKeyW(key);
    ASSERT_NE(scan, 0);
    const std::vector<std::pair<unsigned, std::intptr_t>> expected{
        {WM_KEYDOWN, 1}, {WM_KEYUP, 1}, {WM_KEYUP, 1},              // sent
        {WM_KEYDOWN, scan << 16 | 1}, {WM_KEYUP, scan << 16 | 1}};  // the one press
    EXPECT_EQ(keyMessages, expected);
    const bool arrow = !up;  // a whole arrow key: both events carry the extended bit
    EXPECT_EQ(extended, (std::vector<bool>{false, false, false, arrow, arrow}));
}

TEST_P(Win32ShiftActions, KeybdAloneLeavesTheKeyPressed) {
    DefaultEmulationSettings keybdOnly;
    keybdOnly.dinput = keybdOnly.postKey = keybdOnly.postMessage = false;
    shift(keybdOnly);
    EXPECT_TRUE(wintest::asyncKeyDown(GetParam().vk));
}

INSTANTIATE_TEST_SUITE_P(Directions, Win32ShiftActions, ::testing::Values(kUp, kDown), nameOf);

}  // namespace
}  // namespace korvanta
