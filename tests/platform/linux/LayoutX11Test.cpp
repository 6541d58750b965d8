// Keys by the player's layout, at a real listener: a private Xvfb switched to the German and the
// French layout with setxkbmap, Korvanta's XTest backend, a focused X window as the game. A chosen
// letter must arrive as the key that types it on that layout (a German player's Z types z, not y),
// keys that sit at one place on every layout stay where they are, and a layout change while
// Korvanta runs applies to the next shift.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "output/ShiftActions.h"
#include "output/OneKeyboard.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/XvfbServer.h"

// After gtest: Xlib's macros (None, Bool, Status …) break its templates.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

class LayoutAtX : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = new XvfbServer(); }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override { setLayout("us"); }

    static void setLayout(const std::string& layout) {
        const std::string command = "setxkbmap -display " + xvfb_->display() + " -layout " + layout;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // One up shift with the default methods; the keys the focused window heard, as what they type
    // (level 1 of the group active at the press) and as Linux key codes.
    struct Heard {
        std::vector<std::uint16_t> pressed;
        std::vector<KeySym> typed;
        int releases = 0;
    };
    Heard shiftUp(platform::ShapedLinuxInput& input, std::uint8_t vk) {
        DefaultEmulationSettings settings;
        settings.upKey = vk;
        ScriptedComm comm;
        ShiftActions actions(settings, input, comm, time, 0);
        FocusedKeyWindow window(xvfb_->display());
        actions.hoch_action();
        input.releaseHeldKeys();
        window.readFor(300ms);
        XkbStateRec state{};
        XkbGetState(window.display(), XkbUseCoreKbd, &state);
        Heard heard;
        for (const auto& e : window.events()) {
            if (!e.press) {
                ++heard.releases;
                continue;
            }
            heard.pressed.push_back(static_cast<std::uint16_t>(e.keycode - 8));
            heard.typed.push_back(XkbKeycodeToKeysym(window.display(), e.keycode, state.group, 0));
        }
        return heard;
    }
    std::unique_ptr<platform::ShapedLinuxInput> xtest() {
        return platform::createShapedLinuxInput(
            {.clock = &time, .backend = platform::linux_keys::BackendChoice::XTest, .display = xvfb_->display()});
    }

    static XvfbServer* xvfb_;
    VirtualTime time;
};

XvfbServer* LayoutAtX::xvfb_ = nullptr;

struct LayoutCase {
    const char* layout;
    std::uint8_t vk;
    std::uint16_t code;  // the key that arrives
    KeySym typed;        // what it types there; NoSymbol: not checked
};

class LayoutCases : public LayoutAtX, public ::testing::WithParamInterface<LayoutCase> {};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.layout << " vk " << int(c.vk); }

TEST_P(LayoutCases, TheChosenKeyArrivesAsTheKeyThatTypesIt) {
    const LayoutCase& c = GetParam();
    setLayout(c.layout);
    auto input = xtest();
    const Heard heard = shiftUp(*input, c.vk);
    ASSERT_EQ(heard.pressed, std::vector<std::uint16_t>{c.code}) << "one press of one key";
    EXPECT_EQ(heard.releases, 1);
    if (c.typed != NoSymbol) {
        EXPECT_EQ(heard.typed.front(), c.typed);
    }
    EXPECT_NE(input->MapVirtualKeyW(c.vk), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutCases,
    ::testing::Values(LayoutCase{"de", 'Z', KEY_Y, XK_z}, LayoutCase{"de", 'Y', KEY_Z, XK_y},
                      LayoutCase{"de", 'K', KEY_K, XK_k}, LayoutCase{"fr", 'Q', KEY_A, XK_q},
                      LayoutCase{"fr", 'W', KEY_Z, XK_w}, LayoutCase{"fr", 'Z', KEY_W, XK_z},
                      LayoutCase{"fr", 'M', KEY_SEMICOLON, XK_m}, LayoutCase{"fr", 'A', KEY_Q, XK_a},
                      // The digit row: on French the digits are the shifted level of the same keys.
                      LayoutCase{"fr", '7', KEY_7, NoSymbol}, LayoutCase{"fr", 0xBC, KEY_M, XK_comma},
                      // The same on every layout: F-keys, arrows, the keypad.
                      LayoutCase{"de", 0x73, KEY_F4, XK_F4}, LayoutCase{"fr", 0x73, KEY_F4, XK_F4},
                      LayoutCase{"de", 0x26, KEY_UP, XK_Up}, LayoutCase{"fr", 0x68, KEY_KP8, NoSymbol},
                      LayoutCase{"us", 'Z', KEY_Z, XK_z}));

TEST_F(LayoutAtX, ALayoutChangeWhileKorvantaRunsAppliesToTheNextShift) {
    auto input = xtest();
    EXPECT_EQ(shiftUp(*input, 'Z').pressed, std::vector<std::uint16_t>{KEY_Z});
    setLayout("de");
    EXPECT_EQ(shiftUp(*input, 'Z').pressed, std::vector<std::uint16_t>{KEY_Y});
    setLayout("fr");
    EXPECT_EQ(shiftUp(*input, 'Z').pressed, std::vector<std::uint16_t>{KEY_W});
    EXPECT_EQ(input->MapVirtualKeyW('Z'), static_cast<unsigned>(KEY_W)) << "the scan code follows too";
}

TEST_F(LayoutAtX, TwoGroupsFollowTheActiveOne) {
    setLayout("de,us");
    auto input = xtest();
    EXPECT_EQ(shiftUp(*input, 'Z').pressed, std::vector<std::uint16_t>{KEY_Y}) << "German active";
    Display* control = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(control, nullptr);
    XkbLockGroup(control, XkbUseCoreKbd, 1);
    XSync(control, False);
    const Heard us = shiftUp(*input, 'Z');
    XkbLockGroup(control, XkbUseCoreKbd, 0);
    XSync(control, False);
    XCloseDisplay(control);
    EXPECT_EQ(us.pressed, std::vector<std::uint16_t>{KEY_Z}) << "US active";
    EXPECT_EQ(us.typed, std::vector<KeySym>{XK_z});
}

// A press-only method holds the chosen key from one shift to the next; the group switches between
// them ("de,us": German, then US). The X server must not keep the key pressed under the German
// group down: the next shift of the chosen key lets it go before it presses the US one.
TEST_F(LayoutAtX, AKeyHeldAcrossAGroupSwitchIsLetGoByTheNextShift) {
    setLayout("de,us");
    auto input = platform::createShapedLinuxInput({.clock = &time,
                                             .backend = platform::linux_keys::BackendChoice::XTest,
                                             .display = xvfb_->display(),
                                             .keyTimer = time.createTimer(kKeyTimerMs, false)});
    DefaultEmulationSettings settings;
    settings.upKey = 'Z';
    settings.dinput = settings.postKey = settings.postMessage = false;  // "Pascal Keybd Event" alone
    ScriptedComm comm;
    ShiftActions actions(settings, *input, comm, time, 0);
    Display* control = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(control, nullptr);
    const auto down = [&](std::uint16_t code) {
        char keys[32];
        XQueryKeymap(control, keys);
        const unsigned keycode = code + 8u;
        return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
    };
    // The keys travel on Korvanta's own connection, which the server may take after this one's
    // query: wait until it has (or 2 s have passed).
    const auto becomes = [&](std::uint16_t code, bool held) {
        for (int i = 0; i < 200 && down(code) != held; ++i) std::this_thread::sleep_for(10ms);
        return down(code) == held;
    };
    actions.hoch_action();  // German: Z is the key Y of a US keyboard
    EXPECT_TRUE(becomes(KEY_Y, true));
    XkbLockGroup(control, XkbUseCoreKbd, 1);
    XSync(control, False);
    time.advance(200);
    actions.hoch_action();  // US: Z is Z
    time.advance(100);
    EXPECT_TRUE(becomes(KEY_Z, true));
    EXPECT_FALSE(down(KEY_Y)) << "the key pressed under the German group is still down";
    input->releaseHeldKeys();
    EXPECT_TRUE(becomes(KEY_Z, false));
    XkbLockGroup(control, XkbUseCoreKbd, 0);
    XSync(control, False);
    XCloseDisplay(control);
}

// "us,ru" with the Russian group active: no key of that group types a Latin letter, so the key
// that types it in the US group goes out, the key the player sees the letter on.
TEST_F(LayoutAtX, ALetterTheActiveGroupLacksIsTheKeyOfAnotherGroup) {
    setLayout("us,ru");
    Display* control = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(control, nullptr);
    XkbLockGroup(control, XkbUseCoreKbd, 1);
    XSync(control, False);
    auto input = xtest();
    const Heard russian = shiftUp(*input, 'E');
    EXPECT_NE(input->MapVirtualKeyW('E'), 0u) << "the settings window accepts it";
    XkbLockGroup(control, XkbUseCoreKbd, 0);
    XSync(control, False);
    XCloseDisplay(control);
    EXPECT_EQ(russian.pressed, std::vector<std::uint16_t>{KEY_E});
    EXPECT_EQ(russian.typed, std::vector<KeySym>{XK_Cyrillic_u}) << "what that key types with Russian active";
    EXPECT_TRUE(input->heldKeys().empty());
}

TEST_F(LayoutAtX, AKeyTheLayoutCannotTypeIsNotSentAndNothingIsHeld) {
    setLayout("ru");
    auto input = xtest();
    EXPECT_EQ(input->MapVirtualKeyW('Z'), 0u) << "the settings window refuses it";
    const Heard heard = shiftUp(*input, 'Z');
    EXPECT_TRUE(heard.pressed.empty());
    EXPECT_TRUE(input->heldKeys().empty());
    EXPECT_EQ(shiftUp(*input, 0x73).pressed, std::vector<std::uint16_t>{KEY_F4}) << "F4 still goes out";
}

}  // namespace
}  // namespace korvanta::test
