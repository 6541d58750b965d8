// LinuxInput on a recording sink: held keys, the events it passes on, the keyboard table,
// messages, sleeps and the notice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <linux/input-event-codes.h>

#include <map>
#include <stdexcept>

#include "tests/support/linux/ShapedLinuxInput.h"
#include "platform/uinput/UinputAccess.h"
#include "tests/platform/linux/OnePressCases.h"
#include "tests/platform/linux/RecordingKeySink.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {

// Drives a LinuxInput that ends in a sink kept by the test and compares what arrives there. Tests
// on the plain fixture check the exact order of sink calls, while those with a TimedSink also
// check the virtual millisecond of each key event. For the latter the input's clock, its key timer
// and the sink must share one VirtualTime, since delayed presses and releases are sent as that
// time advances. Destroying the input releases what is still held, so several tests reset it first
// and then read the sink, which they co-own. The rest covers the keyboard table, message delivery
// and the notice.
void PrintTo(const RecordingKeySink::Call& c, std::ostream* os) {
    // Indexed by the value of Kind, so the order here must follow that enum.
    static const char* kinds[] = {"send", "holdBegins", "holdEnds"};
    *os << kinds[static_cast<int>(c.kind)] << "(" << c.code;
    if (c.kind == RecordingKeySink::Kind::Send) *os << ", scan " << int(c.scan) << (c.down ? ", down" : ", up");
    *os << ")";
}

namespace {

using platform::KEYEVENTF_EXTENDEDKEY;
using platform::KEYEVENTF_KEYUP;
using platform::VK_F3;
using platform::VK_F4;
using Calls = std::vector<RecordingKeySink::Call>;

struct Fixture : ::testing::Test {
    std::shared_ptr<RecordingKeySink> sink = std::make_shared<RecordingKeySink>();
    VirtualTime time;
    std::unique_ptr<platform::ShapedLinuxInput> input = platform::createShapedLinuxInput({.clock = &time, .sink = sink});
};

using HeldKeys = Fixture;

TEST_F(HeldKeys, KeybdAloneHoldsTheKeyUntilTheEnd) {
    input->keybd_event(VK_F3, 1, 0);  // only Keybd on, down shift
    EXPECT_EQ(input->heldKeys(), (std::vector<std::uint16_t>{KEY_F3}));
    EXPECT_EQ(sink->calls, (Calls{holdBegins(KEY_F3), press(KEY_F3, 1)}));
    sink->calls.clear();
    input.reset();
    // The press went out with the caller's scan code 1, but a release the input makes on its own
    // carries the key's scan code from the table, 0x3D.
    EXPECT_EQ(sink->calls, (Calls{release(KEY_F3, 0x3D), holdEnds(KEY_F3)}));
}

TEST_F(HeldKeys, ReleaseHeldKeysReleasesEveryHeldKeyOnce) {
    input->keybd_event(VK_F4, 0, 0);
    input->keybd_event(0, platform::DIK_F3, 0);
    input->keybd_event(0, 0x1D, KEYEVENTF_EXTENDEDKEY);  // right Ctrl, by E0 scan code
    sink->calls.clear();
    input->releaseHeldKeys();
    // The releases come in ascending order of the Linux key codes (F3 is 61, F4 is 62, right Ctrl
    // is 97), not in the order of the presses, which began with F4.
    EXPECT_EQ(sink->calls, (Calls{release(KEY_F3, 0x3D), holdEnds(KEY_F3), release(KEY_F4, 0x3E), holdEnds(KEY_F4),
                                  release(KEY_RIGHTCTRL, 0x1D), holdEnds(KEY_RIGHTCTRL)}));
    EXPECT_TRUE(input->heldKeys().empty());
    sink->calls.clear();
    // The destructor releases held keys too; after releaseHeldKeys it must find none, or the host
    // would get each release twice.
    input.reset();
    EXPECT_TRUE(sink->calls.empty());
}

TEST_F(HeldKeys, ModifiersWrapTheKeyInTheirOrder) {
    // PostKeyEx32 with Ctrl and Shift and the special-key flag.
    input->keybd_event(platform::VK_CONTROL, 0x1D, 0);
    input->keybd_event(platform::VK_SHIFT, 0x2A, 0);
    input->keybd_event(VK_F4, 0x3E, KEYEVENTF_EXTENDEDKEY);
    input->keybd_event(VK_F4, 0x3E, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    input->keybd_event(platform::VK_SHIFT, 0x2A, KEYEVENTF_KEYUP);
    input->keybd_event(platform::VK_CONTROL, 0x1D, KEYEVENTF_KEYUP);
    // Outside a shift every event passes straight through, so both modifiers are down for the
    // whole press of F4. Each key's holdBegins comes before its press and its holdEnds after its
    // release, and the extended flag does not turn F4 into another key.
    EXPECT_EQ(sink->calls,
              (Calls{holdBegins(KEY_LEFTCTRL), press(KEY_LEFTCTRL, 0x1D), holdBegins(KEY_LEFTSHIFT),
                     press(KEY_LEFTSHIFT, 0x2A), holdBegins(KEY_F4), press(KEY_F4, 0x3E), release(KEY_F4, 0x3E),
                     holdEnds(KEY_F4), release(KEY_LEFTSHIFT, 0x2A), holdEnds(KEY_LEFTSHIFT),
                     release(KEY_LEFTCTRL, 0x1D), holdEnds(KEY_LEFTCTRL)}));
}

TEST_F(HeldKeys, EventsThatNameNoKeyGoNowhere) {
    input->keybd_event(0, 0, 0);
    input->keybd_event(0x07, 0x3E, 0);
    input->keybd_event(0, 0xBE, KEYEVENTF_KEYUP);
    // Not even a holdBegins may arrive, since no holdEnds would ever follow it.
    EXPECT_TRUE(sink->calls.empty());
    EXPECT_TRUE(input->heldKeys().empty());
}

using InputApiParts = Fixture;

TEST_F(InputApiParts, KeyboardStateIsATableOfItsOwn) {
    platform::KeyboardState state{};
    // Filled with a pattern first, so that the comparison with zeros shows that the call wrote
    // every entry.
    state.fill(0xAA);
    ASSERT_TRUE(input->GetKeyboardState(state));
    EXPECT_EQ(state, platform::KeyboardState{}) << "all zero at start";
    platform::KeyboardState mine{};
    mine[VK_F4] = VK_F4;
    ASSERT_TRUE(input->SetKeyboardState(mine));
    input->keybd_event(VK_F3, 0, 0);  // injected keys leave the table alone
    ASSERT_TRUE(input->GetKeyboardState(state));
    EXPECT_EQ(state, mine);
}

TEST_F(InputApiParts, SleepRunsOnTheGivenClock) {
    input->Sleep(100);
    input->Sleep(7);
    // 100 + 7: the sleeps move the virtual clock, and the test does not wait in real time.
    EXPECT_EQ(time.now(), 107);
}

TEST(SendMessage, GoesThroughTheDeliveryCallbackAndAnswersItsResult) {
    std::vector<std::tuple<platform::WindowHandle, unsigned, std::uintptr_t, std::intptr_t>> seen;
    auto input = platform::createShapedLinuxInput(
        {.deliver = [&](platform::WindowHandle w, unsigned msg, std::uintptr_t wp, std::intptr_t lp) -> std::intptr_t {
             seen.emplace_back(w, msg, wp, lp);
             return 42;
         },
         .sink = std::make_shared<RecordingKeySink>()});
    EXPECT_EQ(input->SendMessageW(7, platform::WM_KEYDOWN, VK_F4, 1), 42);
    EXPECT_EQ(input->SendMessageW(7, platform::WM_KEYUP, VK_F4, 1), 42);
    EXPECT_EQ(seen, (decltype(seen){{7, platform::WM_KEYDOWN, VK_F4, 1}, {7, platform::WM_KEYUP, VK_F4, 1}}));
}

TEST(SendMessage, PassesTheHandlersErrorOn) {
    auto input = platform::createShapedLinuxInput(
        {.deliver = [](platform::WindowHandle, unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t {
             throw std::runtime_error("from the handler");
         },
         .sink = std::make_shared<RecordingKeySink>()});
    EXPECT_THROW(input->SendMessageW(1, platform::WM_KEYDOWN, VK_F4, 1), std::runtime_error);
}

TEST(SendMessage, WithoutACallbackAnswersZero) {
    auto input = platform::createShapedLinuxInput({.sink = std::make_shared<RecordingKeySink>()});
    EXPECT_EQ(input->SendMessageW(1, platform::WM_KEYDOWN, VK_F4, 1), 0);
}

TEST(Notice, WithoutABackendIsGivenOnceAndKeysGoNowhere) {
    auto input = platform::createShapedLinuxInput({.backend = platform::linux_keys::BackendChoice::Disabled});
    EXPECT_EQ(input->backend(), platform::linux_keys::Backend::Disabled);
    EXPECT_EQ(input->backendStatus(), "keine");
    // The general steps, or in their place the one this system is missing.
    const std::string notice = platform::uinput::withMissingStep(platform::linux_keys::uinputNotice());
    EXPECT_EQ(input->notice(), notice);
    const auto first = input->takeNotice();
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("/dev/uinput"), std::string::npos);
    EXPECT_FALSE(input->takeNotice()) << "the notice is given once";
    EXPECT_EQ(input->notice(), notice) << "and stays readable";
    input->keybd_event(VK_F4, 0, 0);
    input->keybd_event(VK_F4, 0, KEYEVENTF_KEYUP);
}

TEST(Notice, XTestInAWaylandSessionSaysThatOnlyX11GamesGetTheKeys) {
    const char* before = std::getenv("WAYLAND_DISPLAY");
    const std::string saved = before ? before : "";
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    auto input = platform::createShapedLinuxInput({.sink = std::make_shared<RecordingKeySink>()});  // XTest
    const auto notice = input->takeNotice();
    if (before) ::setenv("WAYLAND_DISPLAY", saved.c_str(), 1); else ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("keine nativen Wayland-Spiele"), std::string::npos);
    EXPECT_NE(notice->find("/dev/uinput"), std::string::npos);
    EXPECT_FALSE(input->takeNotice()) << "given once";
}

TEST(Notice, WithABackendThereIsNone) {
    ::unsetenv("WAYLAND_DISPLAY");
    auto input = platform::createShapedLinuxInput({.sink = std::make_shared<RecordingKeySink>()});
    EXPECT_EQ(input->notice(), "");
    EXPECT_FALSE(input->takeNotice());
    EXPECT_EQ(input->backendStatus(), "recording");
}

// The one keyboard: every method combination, three shifts, what the host gets and when.
class TimedSink final : public platform::linux_keys::KeySink {
public:
    explicit TimedSink(VirtualTime& time) : time_(time) {}
    void send(const platform::linux_keys::KeyStroke& s) override { heard.push_back({s.code, s.down, time_.now()}); }
    // The two calls cancel out per key: a count above 0 at the end is a key whose auto-repeat
    // never came back, one below 0 an end without a beginning.
    void holdBegins(std::uint16_t code) override { ++holds[code]; }
    void holdEnds(std::uint16_t code) override { --holds[code]; }
    platform::linux_keys::Backend backend() const override { return platform::linux_keys::Backend::XTest; }
    std::string status() const override { return "timed"; }

    std::vector<HeardKey> heard;
    std::map<std::uint16_t, int> holds;  // auto-repeat switched off and not yet back, per key

private:
    // Only a reference, so the VirtualTime must outlive the sink.
    VirtualTime& time_;
};

struct OneKeyboard : ::testing::TestWithParam<OnePressCase> {
    VirtualTime time;
    std::shared_ptr<TimedSink> sink = std::make_shared<TimedSink>(time);
    std::unique_ptr<platform::ShapedLinuxInput> input = platform::createShapedLinuxInput(
        {.clock = &time, .keyTimer = time.createTimer(kKeyTimerMs, false), .sink = sink});
};

TEST_P(OneKeyboard, EveryShiftIsOnePressReleasedAtTheLastRelease) {
    driveOnePressCase(GetParam(), *input, time);
    // The drive returns at 3000 ms with keys possibly still down, and this sends their releases.
    // In the Keybd case F4 is pressed again at 1050 and F3 at 2000, so F3-3000 and F4-3000 appear
    // only here.
    input.reset();
    // Compared as text, so a failure shows both sequences in a readable form.
    EXPECT_EQ(describe(sink->heard), describe(keyEvents(GetParam())));
    for (const auto& [code, open] : sink->holds) EXPECT_EQ(open, 0) << "auto-repeat of key " << code << " not back";
}

// "Taste nach jeder Schaltung loslassen": a key the methods leave down is held the shortest press
// and released; a key the methods release goes as before.
TEST_P(OneKeyboard, WithTheReleaseAfterEachShiftNoKeyWaitsForTheNextShift) {
    driveOnePressCase(GetParam(), *input, time, VK_F4, VK_F3, /*releaseAfterShift=*/true);
    input.reset();
    // For the Keybd case the first F4 now ends at 50 instead of 1000, so the second press needs no
    // gap and comes at 1000 instead of 1050. The reset must add nothing, as no key is left down.
    EXPECT_EQ(describe(sink->heard), describe(keyEvents(GetParam(), true)));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Methods, OneKeyboard, ::testing::ValuesIn(kOnePressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeldKeys, OutsideAShiftAKeyIsPressedAndReleasedOnlyOnce) {
    input->keybd_event(VK_F4, 0, 0);
    input->keybd_event(0, platform::DIK_F4, 0);      // already down
    input->keybd_event(VK_F4, 0x3E, KEYEVENTF_KEYUP);
    input->keybd_event(VK_F4, 1, KEYEVENTF_KEYUP);   // already up
    input->keybd_event(VK_F3, 1, KEYEVENTF_KEYUP);   // never pressed
    // Keys are told apart by their Linux key code, so the scan-only press counts as the same F4
    // and is dropped. What does go out keeps the scan code of its own call: 0 for the press, 0x3E
    // for the release.
    EXPECT_EQ(sink->calls, (Calls{holdBegins(KEY_F4), press(KEY_F4, 0), release(KEY_F4, 0x3E), holdEnds(KEY_F4)}));
}

TEST_F(HeldKeys, WithoutAReleaseTimerAShortPressEndsWithItsShift) {
    input->beginShift(0);  // only PostKeyEx32 on
    input->keybd_event(VK_F4, 0x3E, 0);
    // Inside a shift the release is only noted: sent at once, it would end the press before a
    // game's frame could see it.
    input->keybd_event(VK_F4, 0x3E, KEYEVENTF_KEYUP);
    EXPECT_EQ(sink->calls, (Calls{holdBegins(KEY_F4), press(KEY_F4, 0x3E)})) << "the release waits for the shift's end";
    // With no timer to send it later, the end of the shift is the last chance for the noted
    // release.
    input->endShift();
    EXPECT_EQ(sink->calls, (Calls{holdBegins(KEY_F4), press(KEY_F4, 0x3E), release(KEY_F4, 0x3E), holdEnds(KEY_F4)}));
}

TEST_F(HeldKeys, AShiftThatComesBeforeAWaitingReleaseTakesTheKeyOver) {
    VirtualTime clock;
    auto timed = std::make_shared<TimedSink>(clock);
    auto quick = platform::createShapedLinuxInput(
        {.clock = &clock, .keyTimer = clock.createTimer(kKeyTimerMs, false), .sink = timed});
    for (int shift = 0; shift < 2; ++shift) {  // two PostKeyEx32 shifts 5 ms apart
        quick->beginShift(0);
        quick->keybd_event(VK_F4, 0x3E, 0);
        quick->keybd_event(VK_F4, 0x3E, KEYEVENTF_KEYUP);
        quick->endShift();
        clock.advance(5);
    }
    clock.advance(200);
    // The second shift waits until the first press has lasted its frame, releases it, and leaves
    // the key up for a frame before its own press; the timer sends each when its time comes.
    static_assert(kShortestPressMs == 50 && kShortestGapMs == 50);
    EXPECT_EQ(describe(timed->heard), "F4+0 F4-50 F4+100 F4-150");
    EXPECT_TRUE(quick->heldKeys().empty());
}

// A shift that comes right after another (the lever moved on just after a skipped gear) is a
// press a frame after the one before, whatever its key: a game that looks once per frame must
// not see both presses in one look, or it cannot tell which came first.
TEST_F(HeldKeys, TheNextShiftsPressComesAFrameAfterTheLastPress) {
    struct Row {
        const char* methods;
        bool dinput, postKey;
        const char* heard;
    };
    static_assert(kShortestPressMs == 50 && kShortestGapMs == 50);
    const Row rows[] = {
        {"PostKeyEx32", false, true, "F4+0 F4-50 F3+50 F3-100"},
        {"DirectX Input", true, false, "F4+0 F3+50 F3-110 F4-110"},
    };
    for (const Row& row : rows) {
        VirtualTime clock;
        auto timed = std::make_shared<TimedSink>(clock);
        auto quick = platform::createShapedLinuxInput(
            {.clock = &clock, .keyTimer = clock.createTimer(kKeyTimerMs, false), .sink = timed});
        for (std::uint8_t vk : {VK_F4, VK_F3}) {  // up, then down 5 ms later
            quick->beginShift(0);
            if (row.dinput) quick->keybd_event(0, vk == VK_F4 ? platform::DIK_F4 : platform::DIK_F3, 0);
            if (row.postKey) {
                quick->keybd_event(vk, 0, 0);
                quick->keybd_event(vk, 0, KEYEVENTF_KEYUP);
            }
            quick->endShift();
            clock.advance(5);
        }
        clock.advance(100);
        quick->releaseHeldKeys();
        EXPECT_EQ(describe(timed->heard), row.heard) << row.methods;
    }
}

}  // namespace
}  // namespace korvanta::test
