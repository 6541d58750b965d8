// The key-injection routines over the user32 backend, against Wine's user32 with the null
// graphics driver: the focused test window gets what a game window would get.
#include <gtest/gtest.h>

#include "output/KeyInjection.h"
#include "platform/windows/Win32.h"
#include "tests/windows/FocusedWindowTest.h"
#include "tests/windows/Win32Probe.h"

namespace korvanta {
namespace {

using namespace platform;

// A key message as seen by the window: which message, the key, and the scan code and extended
// bit of lParam.
struct Seen {
    unsigned msg;
    std::uintptr_t vk;
    unsigned scan;
    bool extended = false;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << (s.msg == WM_KEYDOWN ? "down " : s.msg == WM_KEYUP ? "up " : "other ") << std::hex
              << "vk " << s.vk << " scan " << s.scan << (s.extended ? " ext" : "");
}
std::vector<Seen> seen(const std::vector<wintest::KeyMessage>& messages) {
    std::vector<Seen> out;
    for (const auto& m : messages)
        out.push_back({m.msg, m.wParam, static_cast<unsigned>((m.lParam >> 16) & 0xFF),
                       ((m.lParam >> 24) & 1) != 0});
    return out;
}

class Win32KeysTest : public wintest::FocusedWindowTest {};

struct PostKeyRow {
    const char* name;
    Modifiers modifiers;
    bool special;
    std::vector<Seen> expected;
};
class PostKeyEx32OverUser32 : public Win32KeysTest, public ::testing::WithParamInterface<PostKeyRow> {};

TEST_P(PostKeyEx32OverUser32, TheWindowGetsThePressesAndReleasesInOrder) {
    PostKeyEx32(*input, VK_F4, GetParam().modifiers, GetParam().special);
    for (unsigned vk : {VK_F4, VK_CONTROL, VK_SHIFT, VK_MENU})
        EXPECT_FALSE(wintest::asyncKeyDown(vk)) << "left down: " << std::hex << vk;
    window.pump();
    EXPECT_EQ(seen(window.messages), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PostKeyEx32OverUser32,
    ::testing::Values(
        PostKeyRow{"Plain", {}, false,
                   {{WM_KEYDOWN, VK_F4, 0x3E}, {WM_KEYUP, VK_F4, 0x3E}}},
        PostKeyRow{"CtrlShiftSpecial", {.ctrl = true, .shift = true}, true,
                   {{WM_KEYDOWN, VK_CONTROL, 0x1D},
                    {WM_KEYDOWN, VK_SHIFT, 0x2A},
                    // F4 has no E0 form: the one keyboard sends the key a keyboard has.
                    {WM_KEYDOWN, VK_F4, 0x3E},
                    {WM_KEYUP, VK_F4, 0x3E},
                    {WM_KEYUP, VK_SHIFT, 0x2A},
                    {WM_KEYUP, VK_CONTROL, 0x1D}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The scan code names the key: it goes out as the whole key, as on a keyboard, so a game that
// reads messages and one that reads scan codes see the same press.
TEST_F(Win32KeysTest, SendDxScanKeyPressesTheKeyOfTheScanCode) {
    SendDxScanKey(*input, DIK_F4, true);
    EXPECT_TRUE(wintest::asyncKeyDown(VK_F4));
    SendDxScanKey(*input, DIK_F4, false);
    EXPECT_FALSE(wintest::asyncKeyDown(VK_F4));
    window.pump();
    EXPECT_EQ(seen(window.messages),
              (std::vector<Seen>{{WM_KEYDOWN, VK_F4, DIK_F4}, {WM_KEYUP, VK_F4, DIK_F4}}));
}

TEST_F(Win32KeysTest, SendKeyStateMessagesSendsUnderItsOwnTableAndPutsTheThreadsBack) {
    KeyboardState before{};
    before[0x14] = 0x01;  // Caps Lock toggled
    before['A'] = 0x80;
    ASSERT_TRUE(input->SetKeyboardState(before));
    ASSERT_TRUE(input->GetKeyboardState(before));

    SendKeyStateMessages(*input, VK_F4, DIK_F4, window.handle());

    // Sent, so handled before the routine returned: the key-down under a table that holds F4
    // only (not pressed), then the two key-ups; lParam 1 each.
    ASSERT_EQ(window.messages.size(), 3u);
    EXPECT_EQ(window.messages[0].msg, WM_KEYDOWN);
    EXPECT_EQ(window.messages[0].wParam, VK_F4);
    EXPECT_EQ(window.messages[0].lParam, 1);
    KeyboardState expectedDuring{};
    expectedDuring[VK_F4] = VK_F4 & 0x81;  // the table keeps the pressed and toggled bits
    KeyboardState during = window.messages[0].stateDuring;
    for (auto& b : during) b &= 0x81;
    EXPECT_EQ(during, expectedDuring);
    for (int i : {1, 2}) {
        EXPECT_EQ(window.messages[i].msg, WM_KEYUP);
        EXPECT_EQ(window.messages[i].wParam, VK_F4);
        EXPECT_EQ(window.messages[i].lParam, 1);
    }
    KeyboardState after{};
    ASSERT_TRUE(input->GetKeyboardState(after));
    EXPECT_EQ(after, before);

    // Then the releases of F4: it is not down, so none reaches the input queue (a release of a
    // key that is up is no event of a keyboard).
    window.messages.clear();
    window.pump();
    EXPECT_EQ(seen(window.messages), std::vector<Seen>{});
    EXPECT_FALSE(wintest::asyncKeyDown(VK_F4));
    KeyboardState cleared{};
    EXPECT_TRUE(input->SetKeyboardState(cleared));
}

}  // namespace
}  // namespace korvanta
