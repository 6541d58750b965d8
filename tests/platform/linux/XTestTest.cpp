// The XTest backend on a private Xvfb, seen by a focused X client window: every choosable key has
// a key on the server's keymap, presses and releases arrive, a held key stays one press, and
// per-key auto-repeat comes back as it was.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <utility>
#include <linux/input-event-codes.h>

#include <signal.h>

#include <future>
#include <memory>

#include "platform/Keys.h"
#include "platform/linux/KeyTable.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"

namespace korvanta::platform::linux_keys {
namespace {

using namespace std::chrono_literals;
using test::FocusedKeyWindow;
using Key = FocusedKeyWindow::KeyEvent;

constexpr unsigned kF4 = 70;  // X keycodes on Xvfb
constexpr unsigned kF3 = 69;

class XTestBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = new test::XvfbServer(); }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }

    void SetUp() override {
        window_ = std::make_unique<FocusedKeyWindow>(xvfb_->display());
        ShapedLinuxInputOptions options;
        options.clock = &time_;
        options.backend = BackendChoice::XTest;
        options.display = xvfb_->display();
        input_ = createShapedLinuxInput(std::move(options));
        ASSERT_EQ(input_->backend(), Backend::XTest) << input_->backendStatus();
    }
    void TearDown() override {
        input_.reset();
        // Leave the server as the next test expects it: no key down, repeat on.
        for (unsigned keycode : {kF3, kF4}) {
            ASSERT_FALSE(test::xKeyIsDown(window_->display(), keycode)) << keycode;
            test::xSetKeyAutoRepeat(window_->display(), keycode, true);
        }
    }

    _XDisplay* x() { return window_->display(); }
    // Everything the server has sent the window so far. The backend flushes after every event,
    // and XTest events are delivered when the server handles the request, so a round trip of
    // the window's own connection is not enough on its own: wait for the expected count first.
    bool waitFor(unsigned keycode, int presses, int releases) {
        return window_->waitUntil(
            [&] { return window_->presses(keycode) >= presses && window_->releases(keycode) >= releases; }, 5s);
    }

    static test::XvfbServer* xvfb_;
    test::VirtualTime time_;
    std::unique_ptr<FocusedKeyWindow> window_;
    std::unique_ptr<ShapedLinuxInput> input_;
};

test::XvfbServer* XTestBackend::xvfb_ = nullptr;

TEST_F(XTestBackend, StatusNamesTheDisplay) {
    EXPECT_EQ(input_->backendStatus(), "XTest auf " + xvfb_->display());
    EXPECT_FALSE(input_->takeNotice());
    EXPECT_EQ(input_->notice(), "");
}

// On a US keyboard the table's codes are where the X server has the keys: what a key types
// (letters, digits, comma, period), and the keys whose keysym names them.
TEST_F(XTestBackend, TableCodesSitOnXKeycodeMinus8) {
    for (const KeyRow& row : keyTable()) {
        if (row.typed != 0) {
            EXPECT_EQ(test::xKeycodeForKeysym(x(), static_cast<unsigned char>(row.typed)), xKeycodeFor(row.code))
                << row.name;
        }
    }
    const std::pair<unsigned, std::uint32_t> named[] = {
        {VK_F4, XK_F4}, {0x7B, XK_F12}, {0x21, XK_Prior}, {0x22, XK_Next}, {0x23, XK_End}, {0x24, XK_Home},
        {0x25, XK_Left}, {0x26, XK_Up}, {0x27, XK_Right}, {0x28, XK_Down}, {0x2D, XK_Insert},
        {0x2E, XK_Delete}, {0x6F, XK_KP_Divide}, {0x6A, XK_KP_Multiply}, {0x60, XK_KP_Insert},
        {0xA3, XK_Control_R}, {0x20, XK_space}, {0x0D, XK_Return}};
    for (const auto& [vk, keysym] : named)
        EXPECT_EQ(test::xKeycodeForKeysym(x(), keysym), xKeycodeFor(rowForVk(vk)->code)) << rowForVk(vk)->name;
}

// Every key a player may choose sits on a key of the X server's keymap, where XTest sends it:
// its Linux code's X keycode types something there.
TEST_F(XTestBackend, EveryChoosableKeyHasAKeyOnTheServersKeymap) {
    ASSERT_FALSE(platform::keys().empty());
    for (const platform::Key& key : platform::keys()) {
        if (!key.choosable) continue;
        const KeyRow* row = rowForVk(key.vk);
        ASSERT_NE(row, nullptr) << key.name << " has no Linux key code";
        const unsigned keycode = xKeycodeFor(row->code);
        EXPECT_NE(test::xKeyName(x(), keycode).rfind("keycode ", 0), 0u)
            << key.name << ": X keycode " << keycode << " types nothing on the server's keymap";
    }
}

struct PressReleaseCase {
    const char* what;
    std::uint8_t vk;
    std::uint8_t scan;
    unsigned keycode;
};

class XTestPressRelease : public XTestBackend, public ::testing::WithParamInterface<PressReleaseCase> {};

void PrintTo(const PressReleaseCase& c, std::ostream* os) { *os << c.what; }

TEST_P(XTestPressRelease, ReachesTheFocusedWindow) {
    const PressReleaseCase& c = GetParam();
    ASSERT_TRUE(window_->focused());
    input_->keybd_event(c.vk, c.scan, 0);
    input_->keybd_event(c.vk, c.scan, KEYEVENTF_KEYUP);
    ASSERT_TRUE(waitFor(c.keycode, 1, 1)) << c.what;
    window_->readFor(0ms);
    EXPECT_EQ(window_->events(), (std::vector<Key>{{c.keycode, true}, {c.keycode, false}})) << c.what;
    EXPECT_TRUE(input_->heldKeys().empty());
    EXPECT_TRUE(test::xKeyAutoRepeats(x(), c.keycode)) << "auto-repeat is back on after the release";
}

INSTANTIATE_TEST_SUITE_P(Keys, XTestPressRelease,
                         ::testing::Values(PressReleaseCase{"F4 by virtual key", VK_F4, DIK_F4, kF4},
                                           PressReleaseCase{"F3 by virtual key", VK_F3, DIK_F3, kF3},
                                           PressReleaseCase{"F4 by scan code only", 0, DIK_F4, kF4},
                                           PressReleaseCase{"F3 by scan code only", 0, DIK_F3, kF3}));

// The one test that waits on the wall clock: it measures the X server's auto-repeat (Xvfb
// repeats a held key after 660 ms, 25 times a second; unguarded, 1.5 s gave 22 presses).
TEST_F(XTestBackend, HeldKeyStaysOnePressAndIsReleasedAtTheEnd) {
    ASSERT_TRUE(test::xKeyAutoRepeats(x(), kF4));
    input_->keybd_event(VK_F4, 0, 0);  // the Keybd method alone: nothing releases it
    // The server takes Korvanta's connection in order, the switch-off before the press; this
    // test's own connection may be heard in between, so it asks once the press has arrived.
    ASSERT_TRUE(waitFor(kF4, 1, 0));
    EXPECT_FALSE(test::xKeyAutoRepeats(x(), kF4)) << "auto-repeat is off while Korvanta holds the key";
    window_->readFor(1500ms);
    EXPECT_EQ(window_->presses(kF4), 1);
    EXPECT_EQ(window_->releases(kF4), 0);
    EXPECT_TRUE(test::xKeyIsDown(x(), kF4));

    input_.reset();
    ASSERT_TRUE(waitFor(kF4, 1, 1));
    window_->readFor(0ms);
    EXPECT_EQ(window_->events(), (std::vector<Key>{{kF4, true}, {kF4, false}}));
    EXPECT_FALSE(test::xKeyIsDown(x(), kF4));
    EXPECT_TRUE(test::xKeyAutoRepeats(x(), kF4)) << "auto-repeat is put back";
}

// A shift's press is written to the server and never waits for its answer: a server that is
// slow to run (a game taking every core) must not hold the lever's thread. Shown with the server
// stopped: the press returns at once and arrives when the server runs again. The shift before it
// left the server's announcements of its own auto-repeat switches on the connection.
TEST_F(XTestBackend, AShiftsPressDoesNotWaitForTheServer) {
    const auto shift = [&] {
        input_->beginShift(VK_F4);
        input_->keybd_event(VK_F4, static_cast<std::uint8_t>(input_->MapVirtualKeyW(VK_F4)), 0);  // press-only
        input_->endShift();
    };
    shift();
    input_->releaseHeldKeys();
    ASSERT_TRUE(waitFor(kF4, 1, 1));
    ASSERT_EQ(kill(xvfb_->pid(), SIGSTOP), 0);
    auto press = std::async(std::launch::async, shift);
    const bool returned = press.wait_for(5s) == std::future_status::ready;
    ASSERT_EQ(kill(xvfb_->pid(), SIGCONT), 0);
    press.wait();
    EXPECT_TRUE(returned) << "the press waited for the stopped X server";
    ASSERT_TRUE(waitFor(kF4, 2, 1));
    EXPECT_FALSE(test::xKeyAutoRepeats(x(), kF4)) << "auto-repeat was switched off before the press";
    input_->releaseHeldKeys();
    ASSERT_TRUE(waitFor(kF4, 2, 2));
    EXPECT_TRUE(test::xKeyAutoRepeats(x(), kF4));
}

TEST_F(XTestBackend, ReleaseHeldKeysReleasesNowAndTheEndSendsNothingMore) {
    input_->keybd_event(VK_F4, 0, 0);
    input_->keybd_event(0, DIK_F3, 0);
    ASSERT_TRUE(waitFor(kF4, 1, 0));
    ASSERT_TRUE(waitFor(kF3, 1, 0));
    input_->releaseHeldKeys();
    ASSERT_TRUE(waitFor(kF4, 1, 1));
    ASSERT_TRUE(waitFor(kF3, 1, 1));
    EXPECT_TRUE(input_->heldKeys().empty());
    EXPECT_TRUE(test::xKeyAutoRepeats(x(), kF4));
    EXPECT_TRUE(test::xKeyAutoRepeats(x(), kF3));

    input_.reset();  // closes its connection, which waits until the server has handled everything
    window_->readFor(0ms);
    EXPECT_EQ(window_->events().size(), 4u);
}

TEST_F(XTestBackend, AutoRepeatThatWasOffStaysOff) {
    test::xSetKeyAutoRepeat(x(), kF3, false);
    input_->keybd_event(VK_F3, 1, 0);
    EXPECT_FALSE(test::xKeyAutoRepeats(x(), kF3));
    input_->keybd_event(VK_F3, 1, KEYEVENTF_KEYUP);
    ASSERT_TRUE(waitFor(kF3, 1, 1));
    EXPECT_FALSE(test::xKeyAutoRepeats(x(), kF3)) << "Korvanta did not switch it off, so it does not switch it on";
    EXPECT_TRUE(test::xKeyAutoRepeats(x(), kF4)) << "other keys untouched";
}

TEST_F(XTestBackend, DefaultUpShiftLeavesNoKeyDownAndRepeatOn) {
    // The keybd_event calls of an up shift with the default settings.
    input_->keybd_event(0, DIK_F4, 0);
    input_->keybd_event(VK_F4, input_->MapVirtualKeyW(VK_F4), 0);
    input_->keybd_event(VK_F4, input_->MapVirtualKeyW(VK_F4), KEYEVENTF_KEYUP);
    input_->keybd_event(VK_F4, 0, 0);
    input_->Sleep(100);
    input_->keybd_event(VK_F4, 1, KEYEVENTF_KEYUP);
    input_->keybd_event(VK_F4, 1, KEYEVENTF_KEYUP);
    input_->keybd_event(0, DIK_F4, KEYEVENTF_KEYUP);
    ASSERT_TRUE(waitFor(kF4, 2, 2)) << ::testing::PrintToString(window_->events());
    input_.reset();
    window_->readFor(0ms);
    // Everything was sent; the server drops a press of a key that is down and the release of a
    // key that is up (with auto-repeat on or off, as the kernel does for a uinput keyboard), so
    // the window sees the two down-and-up pairs of the key's state.
    EXPECT_EQ(window_->events(), (std::vector<Key>{{kF4, true}, {kF4, false}, {kF4, true}, {kF4, false}}));
    EXPECT_FALSE(test::xKeyIsDown(x(), kF4));
    EXPECT_TRUE(test::xKeyAutoRepeats(x(), kF4));
}

}  // namespace
}  // namespace korvanta::platform::linux_keys
