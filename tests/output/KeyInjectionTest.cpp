// The three key-injection routines against the recording input seam: exact calls,
// codes, flags, times, and the keyboard state table put back on every path.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "output/KeyInjection.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"

namespace korvanta {
namespace {

using platform::KeyboardState;
using platform::WM_KEYDOWN;
using platform::WM_KEYUP;
using test::InputCall;
using test::keybd;
using test::message;
using test::pause;

constexpr platform::WindowHandle kWindow = 0x5A5A;

// The recorder is built from the clock, so time must stay declared before input. A pause advances
// this virtual time and later calls are stamped with it, so no test here really waits.
class KeyInjection : public ::testing::Test {
protected:
    test::VirtualTime time;
    test::RecordingInput input{time};
};

// ---- PostKeyEx32 ---------------------------------------------------------------------------

struct PostKeyRow {
    std::string name;
    Modifiers modifiers;
    bool special;
    std::vector<InputCall> expected;  // key events only
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class PostKeyEx32Rows : public KeyInjection, public ::testing::WithParamInterface<PostKeyRow> {};

TEST_P(PostKeyEx32Rows, InjectsTheModifiersAroundThePressAndRelease) {
    // Modifiers go down as Ctrl, Shift, Alt and come up in reverse order, so the key is pressed
    // and released while they are held. The last number of an expected event is its flags: 1 for
    // an extended key, 2 for a release, 3 for both. The special flag marks the key itself and
    // leaves the modifiers at 0 and 2.
    const PostKeyRow& row = GetParam();
    PostKeyEx32(input, platform::VK_F4, row.modifiers, row.special);
    EXPECT_EQ(input.events(), row.expected);
}

// Scan codes as the recording layout gives them: F4 0x3E, Ctrl 0x1D, Shift 0x2A, Alt 0x38.
INSTANTIATE_TEST_SUITE_P(
    Table, PostKeyEx32Rows,
    ::testing::Values(
        PostKeyRow{"F4Plain", {}, false, {keybd(0x73, 0x3E, 0), keybd(0x73, 0x3E, 2)}},
        PostKeyRow{"F4Special", {}, true, {keybd(0x73, 0x3E, 1), keybd(0x73, 0x3E, 3)}},
        PostKeyRow{"ShiftCtrlSpecial",
                   {.ctrl = true, .shift = true, .alt = false},
                   true,
                   {keybd(0x11, 0x1D, 0), keybd(0x10, 0x2A, 0), keybd(0x73, 0x3E, 1),
                    keybd(0x73, 0x3E, 3), keybd(0x10, 0x2A, 2), keybd(0x11, 0x1D, 2)}},
        PostKeyRow{"AllThree",
                   {.ctrl = true, .shift = true, .alt = true},
                   false,
                   {keybd(0x11, 0x1D, 0), keybd(0x10, 0x2A, 0), keybd(0x12, 0x38, 0),
                    keybd(0x73, 0x3E, 0), keybd(0x73, 0x3E, 2), keybd(0x12, 0x38, 2),
                    keybd(0x10, 0x2A, 2), keybd(0x11, 0x1D, 2)}},
        PostKeyRow{"AltOnly",
                   {.ctrl = false, .shift = false, .alt = true},
                   false,
                   {keybd(0x12, 0x38, 0), keybd(0x73, 0x3E, 0), keybd(0x73, 0x3E, 2),
                    keybd(0x12, 0x38, 2)}}),
    [](const auto& info) { return info.param.name; });

TEST_F(KeyInjection, PostKeyEx32AsksTheLayoutForTheScanCodeOfTheKey) {
    // This replaces the recorder's usual 0x3E for F4, so a scan code fixed in the routine would
    // show up. The full call list also proves that one lookup serves both the press and the
    // release.
    input.scanCodes[0x73] = 0x77;  // another layout
    PostKeyEx32(input, platform::VK_F4, {}, false);
    EXPECT_EQ(input.calls(), (std::vector<InputCall>{test::mapVirtualKey(0x73), keybd(0x73, 0x77, 0),
                                                      keybd(0x73, 0x77, 2)}));
}

// The virtual key of a keyboard event is one byte, so 0x0173 goes out as 0x73. The size is
// asserted first because the next lines index into the events.
TEST_F(KeyInjection, PostKeyEx32SendsTheLowByteOfA16BitKey) {
    PostKeyEx32(input, 0x0173, {}, false);
    ASSERT_EQ(input.events().size(), 2u);
    EXPECT_EQ(input.events()[0].vk, 0x73u);
    EXPECT_EQ(input.calls()[0], test::mapVirtualKey(0x0173));  // the layout is asked for the full code
}

// ---- SendDxScanKey -------------------------------------------------------------------------

struct DxRow {
    std::uint8_t scan;
    bool down;
    InputCall expected;
};

class SendDxScanKeyRows : public KeyInjection, public ::testing::WithParamInterface<DxRow> {};

TEST_P(SendDxScanKeyRows, InjectsOneScanOnlyEvent) {
    SendDxScanKey(input, GetParam().scan, GetParam().down);
    EXPECT_EQ(input.calls(), std::vector<InputCall>{GetParam().expected});
}

// A DirectInput code from 0x80 up is split into its low seven bits and the extended flag: 0xC8 -
// 0x80 = 0x48 with flag 1, and on release 1 + 2 = 3. Codes below 0x80, such as 0x3E, pass
// unchanged with flag 0 or 2.
INSTANTIATE_TEST_SUITE_P(Table, SendDxScanKeyRows,
                         ::testing::Values(DxRow{0x3E, true, keybd(0, 0x3E, 0)},
                                           DxRow{0x3E, false, keybd(0, 0x3E, 2)},
                                           DxRow{0x3D, true, keybd(0, 0x3D, 0)},
                                           DxRow{0x3D, false, keybd(0, 0x3D, 2)},
                                           // DirectInput's codes of E0 keys: scan code and extended flag
                                           DxRow{0xC8, true, keybd(0, 0x48, 1)},    // DIK_UP
                                           DxRow{0xC8, false, keybd(0, 0x48, 3)},
                                           DxRow{0xD3, true, keybd(0, 0x53, 1)}));  // DIK_DELETE

// ---- SendKeyStateMessages ------------------------------------------------------------------

KeyboardState somePressedKeys() {
    // The entries mix the pressed bit 0x80, the toggle bit 0x01, both together, and a value with
    // neither, up to the last index. A restore that kept just the pressed keys would therefore not
    // compare equal.
    KeyboardState s{};
    s[0x10] = 0x80;  // Shift held
    s[0x14] = 0x01;  // Caps Lock toggled
    s[0x73] = 0x81;
    s[0xFF] = 0x42;
    return s;
}

KeyboardState onlyKey(std::uint8_t vk) {
    KeyboardState s{};
    // The entry holds the key code itself, not 0x80. For F4 that is 0x73 at index 0x73, which
    // leaves the pressed bit clear.
    s[vk] = vk;
    return s;
}

TEST_F(KeyInjection, SendKeyStateMessagesRunsItsEightStepsInOrder) {
    const KeyboardState before = somePressedKeys();
    input.keyboardState = before;
    SendKeyStateMessages(input, platform::VK_F4, platform::DIK_F4, kWindow);
    // The changed table is in place just for the key-down message and goes back before the pause.
    // The pause is stamped with its start, 0, and what follows it carries 100. The doubled
    // releases and messages are part of the expected sequence, so dropping one as a duplicate
    // fails here.
    const std::vector<InputCall> expected{
        test::getKeyboardState(before, 0),
        test::setKeyboardState(onlyKey(0x73), 0),
        message(kWindow, WM_KEYDOWN, 0x73, 1, 0),
        test::setKeyboardState(before, 0),
        pause(100, 0),
        keybd(0x73, 0x3E, 2, 100),  // F4's own scan code: 1 would be Escape
        keybd(0x73, 0x3E, 2, 100),
        message(kWindow, WM_KEYUP, 0x73, 1, 100),
        message(kWindow, WM_KEYUP, 0x73, 1, 100),
        keybd(0, 0x3E, 2, 100),
    };
    EXPECT_EQ(input.calls(), expected);
    EXPECT_EQ(input.keyboardState, before);
    EXPECT_EQ(time.now(), 100);
}

TEST_F(KeyInjection, TheKeyDownMessageSeesATableWithOnlyTheKeyAndItsPressedBitClear) {
    input.keyboardState = somePressedKeys();
    std::vector<KeyboardState> seen;
    // The hook runs while the message is being delivered, so it copies the table as a window
    // handler would find it at that moment. The call list alone could not show this.
    input.onMessage = [&](const InputCall&) {
        seen.push_back(input.keyboardState);
        return std::intptr_t{0};
    };
    SendKeyStateMessages(input, platform::VK_F3, platform::DIK_F3, kWindow);
    ASSERT_EQ(seen.size(), 3u);  // key down, two key ups
    EXPECT_EQ(seen[0], onlyKey(0x72));
    EXPECT_EQ(seen[0][0x72] & 0x80, 0);
    EXPECT_EQ(seen[1], somePressedKeys());  // the key ups come after the table went back
}

TEST_F(KeyInjection, TheKeyboardStateGoesBackWhenTheMessageThrows) {
    const KeyboardState before = somePressedKeys();
    input.keyboardState = before;
    input.onMessage = [](const InputCall& call) -> std::intptr_t {
        // The throw comes while the table holds just the one key. The routine has to put the old
        // table back as the exception passes through, or the thread would go on with a false
        // keyboard state.
        if (call.msg == WM_KEYDOWN) throw std::runtime_error("handler failed");
        return 0;
    };
    EXPECT_THROW(SendKeyStateMessages(input, platform::VK_F4, platform::DIK_F4, kWindow),
                 std::runtime_error);
    EXPECT_EQ(input.keyboardState, before);
    const std::vector<InputCall> expected{
        test::getKeyboardState(before, 0),
        test::setKeyboardState(onlyKey(0x73), 0),
        message(kWindow, WM_KEYDOWN, 0x73, 1, 0),
        test::setKeyboardState(before, 0),  // and nothing after: the error leaves the routine
    };
    EXPECT_EQ(input.calls(), expected);
    // Time still at 0 confirms that the pause was never reached.
    EXPECT_EQ(time.now(), 0);
}

}  // namespace
}  // namespace korvanta
