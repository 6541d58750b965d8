// The user32 backend of the input seam, against Wine's user32 (null graphics driver).
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/windows/Win32.h"
#include "tests/windows/FocusedWindowTest.h"
#include "tests/windows/Win32Probe.h"

namespace korvanta {
namespace {

using namespace platform;

class Win32InputTest : public wintest::FocusedWindowTest {};

struct ScanRow {
    unsigned vk;
    unsigned scan;
};
// Mapping a key needs neither window nor focus, so these rows run without the fixture.
class Win32ScanCodes : public ::testing::TestWithParam<ScanRow> {};

TEST_P(Win32ScanCodes, MapVirtualKeyGivesTheSetOneScanCode) {
    EXPECT_EQ(createWin32Input()->MapVirtualKeyW(GetParam().vk), GetParam().scan);
}
// The modifier codes that name no side map to the left-hand keys, such as 0x2A for left Shift.
// Virtual key 0 is no key and gives 0.
INSTANTIATE_TEST_SUITE_P(Keys, Win32ScanCodes,
                         ::testing::Values(ScanRow{VK_F4, 0x3E}, ScanRow{VK_F3, 0x3D},
                                           ScanRow{VK_CONTROL, 0x1D}, ScanRow{VK_SHIFT, 0x2A},
                                           ScanRow{VK_MENU, 0x38}, ScanRow{0, 0}));

TEST_F(Win32InputTest, KeyboardStateRoundTripsAllBytes) {
    KeyboardState saved{};
    ASSERT_TRUE(input->GetKeyboardState(saved));
    KeyboardState pattern{};
    // 0x73 has the toggled bit, lacks the pressed bit and carries others besides: 0x73 & 0x81 is
    // 0x01.
    pattern[VK_F4] = 0x73;
    pattern[VK_SHIFT] = 0x80;
    pattern['A'] = 0x01;
    ASSERT_TRUE(input->SetKeyboardState(pattern));
    KeyboardState back{};
    ASSERT_TRUE(input->GetKeyboardState(back));
    // Put back before the checks, because the table belongs to the thread and would otherwise
    // carry over into later tests.
    ASSERT_TRUE(input->SetKeyboardState(saved));
    // Windows keeps only the pressed (0x80) and toggled (0x01) bits of each entry.
    EXPECT_EQ(back[VK_F4] & 0x81, 0x01);
    EXPECT_EQ(back[VK_SHIFT], 0x80);
    EXPECT_EQ(back['A'], 0x01);
    // An entry the pattern left at zero reads zero: the call replaces the whole table.
    EXPECT_EQ(back[VK_F3], 0);
}

TEST_F(Win32InputTest, SendMessageDeliversAndReturnsTheHandlersAnswer) {
    // A value DefWindowProcW would not give for these messages, so 42 shows that the window's own
    // handler answered. Messages sent within one thread are handled before the call returns, hence
    // no pump() here.
    window.answer = 42;
    EXPECT_EQ(input->SendMessageW(window.handle(), WM_KEYDOWN, VK_F4, 1), 42);
    EXPECT_EQ(input->SendMessageW(window.handle(), WM_KEYUP, VK_F3, 7), 42);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].msg, WM_KEYDOWN);
    EXPECT_EQ(window.messages[0].wParam, VK_F4);
    EXPECT_EQ(window.messages[0].lParam, 1);
    EXPECT_EQ(window.messages[1].msg, WM_KEYUP);
    EXPECT_EQ(window.messages[1].wParam, VK_F3);
    EXPECT_EQ(window.messages[1].lParam, 7);
}

TEST_F(Win32InputTest, KeybdEventPressesAndReleasesTheKey) {
    // If the key were already down, the check after the press would prove nothing.
    ASSERT_FALSE(wintest::asyncKeyDown(VK_F4));
    input->keybd_event(VK_F4, 0x3E, 0);
    // The asynchronous state changes with the injection itself; the messages wait in the queue
    // until pump().
    EXPECT_TRUE(wintest::asyncKeyDown(VK_F4));
    input->keybd_event(VK_F4, 0x3E, KEYEVENTF_KEYUP);
    EXPECT_FALSE(wintest::asyncKeyDown(VK_F4));

    // The focused window gets both as key messages, with the scan code in bits 16 to 23.
    window.pump();
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].msg, WM_KEYDOWN);
    EXPECT_EQ(window.messages[0].wParam, VK_F4);
    EXPECT_EQ((window.messages[0].lParam >> 16) & 0xFF, 0x3E);
    EXPECT_EQ(window.messages[1].msg, WM_KEYUP);
    EXPECT_EQ(window.messages[1].wParam, VK_F4);
}

TEST_F(Win32InputTest, SleepWaitsAtLeastTheGivenTime) {
    Clock& clock = systemClock();
    const std::uint32_t start = clock.GetTickCount();
    input->Sleep(30);
    // The 5 ms of slack allows for the coarse steps of the tick count. Unsigned subtraction stays
    // right across a wrap: from 0xFFFFFFF0 to 0x0000000E is 30.
    EXPECT_GE(static_cast<std::uint32_t>(clock.GetTickCount() - start), 25u);
}

}  // namespace
}  // namespace korvanta
