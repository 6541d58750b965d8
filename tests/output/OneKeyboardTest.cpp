// The one keyboard without a host: its waits are scheduled on its timer, never slept, and a
// reader that samples once per frame still sees every press and every gap.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/InputApi.h"
#include "output/OneKeyboard.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {
namespace {

using platform::KEYEVENTF_KEYUP;

// Virtual time that fails the test when anything sleeps on it.
class NoSleep final : public platform::Clock {
public:
    explicit NoSleep(VirtualTime& time) : time_(time) {}
    std::uint32_t GetTickCount() override { return time_.GetTickCount(); }
    void Sleep(unsigned ms) override { ADD_FAILURE() << "slept " << ms << " ms on the UI thread"; }

private:
    VirtualTime& time_;
};

struct Heard {
    std::uint16_t code;
    std::uint8_t scan;
    bool down;
    std::int64_t at;
};

// A host whose layout the test switches: a virtual key's code (and scan code) is what the
// layout of the moment gives it.
class LayoutPort final : public KeyboardPort {
public:
    explicit LayoutPort(VirtualTime& time) : time_(time) {}
    std::map<std::uint8_t, std::uint16_t> layout;  // vk → code; the scan code equals the code
    std::vector<Heard> heard;

    std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t, std::uint32_t flags) override {
        const auto code = layout.find(vk);
        if (code == layout.end()) return std::nullopt;
        return KeyStroke{code->second, static_cast<std::uint8_t>(code->second),
                                   (flags & KEYEVENTF_KEYUP) == 0};
    }
    void send(const KeyStroke& s) override { heard.push_back({s.code, s.scan, s.down, time_.now()}); }
    std::uint8_t scanFor(std::uint16_t code) override { return static_cast<std::uint8_t>(code); }

    std::string describe() const {
        std::string out;
        for (const Heard& h : heard)
            out += (out.empty() ? "" : " ") + std::to_string(h.code) + (h.down ? "+" : "-") + std::to_string(h.at);
        return out;
    }

private:
    VirtualTime& time_;
};

constexpr std::uint8_t kUp = 'E', kDown = 'Q';

struct Rig {
    VirtualTime time;
    NoSleep clock{time};
    LayoutPort port{time};
    std::unique_ptr<Timer> ownTimer = time.createTimer(kKeyTimerMs, false);
    Timer* timer = ownTimer.get();
    OneKeyboard keyboard{port, clock, std::move(ownTimer)};
    Rig() { port.layout = {{kUp, 18}, {kDown, 16}}; }

    // One shift of the chosen key through the methods, in the shift actions' order: a press and
    // a release ("P"), then a press only ("K"), then the message method's pause of 100 ms and
    // its two releases ("M").
    void shift(std::uint8_t vk, const std::string& methods) {
        keyboard.beginShift(vk);
        if (methods.find('P') != std::string::npos) {
            keyboard.keybd_event(vk, 0, 0);
            keyboard.keybd_event(vk, 0, KEYEVENTF_KEYUP);
        }
        if (methods.find('K') != std::string::npos) keyboard.keybd_event(vk, 0, 0);
        if (methods.find('M') != std::string::npos) {
            keyboard.pause(100);
            keyboard.keybd_event(vk, 0, KEYEVENTF_KEYUP);
            keyboard.keybd_event(vk, 0, KEYEVENTF_KEYUP);
        }
        keyboard.endShift();
    }
};

// What a reader that samples the keyboard once per frame needs: every press held at least the
// shortest press, every key up the shortest gap before it goes down again, and no two presses
// closer than the shortest gap, whatever their keys.
void expectReadable(const std::vector<Heard>& heard, const std::string& name) {
    std::map<std::uint16_t, std::int64_t> downAt, upAt;
    std::int64_t lastPress = -1000;
    for (const Heard& h : heard) {
        if (h.down) {
            if (upAt.contains(h.code)) EXPECT_GE(h.at - upAt[h.code], kShortestGapMs) << name << " gap of " << h.code;
            EXPECT_GE(h.at - lastPress, kShortestGapMs) << name << " two presses in one frame at " << h.at;
            lastPress = h.at;
            downAt[h.code] = h.at;
        } else {
            EXPECT_GE(h.at - downAt[h.code], kShortestPressMs) << name << " press of " << h.code;
            upAt[h.code] = h.at;
        }
    }
}

struct Row {
    const char* name;
    const char* methods;
    std::vector<std::pair<std::int64_t, std::uint8_t>> shifts;  // at, chosen key
    const char* heard;                                          // all keys let go at 1000 ms
};

// Fast lever moves through the methods: the presses that must wait come on the timer, each as
// soon as the rules allow and no sooner.
const Row kRows[] = {
    {"press only, the same key twice 300 ms apart: up for a frame, then down", "K",
     {{0, kUp}, {300, kUp}}, "18+0 18-300 18+350 18-1000"},
    {"press and release, three up shifts 10 ms apart", "P",
     {{0, kUp}, {10, kUp}, {20, kUp}}, "18+0 18-50 18+100 18-150 18+200 18-250"},
    {"press and release, up then down 10 ms apart: a frame between the presses", "P",
     {{0, kUp}, {10, kDown}}, "18+0 18-50 16+50 16-100"},
    {"both, up down up 20 ms apart: the press-only method holds each", "PK",
     {{0, kUp}, {20, kDown}, {40, kUp}}, "18+0 16+50 18-50 18+100 16-1000 18-1000"},
    // The message method's pause is a wait in line, never a sleep (the clock fails the test if
    // anything sleeps): each shift's releases come 100 ms after its pause began, and a shift that
    // comes during a pause begins its own where that one ends, as when the pause held the thread.
    {"the default methods, one shift: released 100 ms after the press", "PKM",
     {{0, kUp}}, "18+0 18-100"},
    {"the default methods, up up down 10 ms apart: each in turn, 100 ms each", "PKM",
     {{0, kUp}, {10, kUp}, {20, kDown}}, "18+0 18-100 18+150 18-200 16+200 16-300"},
};

TEST(OneKeyboardTimers, WaitsAreScheduledNeverSleptAndEveryFrameSeesEachPress) {
    for (const Row& row : kRows) {
        Rig rig;
        for (const auto& [at, vk] : row.shifts) {
            rig.time.advance(at - rig.time.now());
            rig.shift(vk, row.methods);
        }
        rig.time.advance(1000 - rig.time.now());
        rig.keyboard.releaseHeldKeys();
        EXPECT_EQ(rig.port.describe(), row.heard) << row.name;
        expectReadable(rig.port.heard, row.name);
        EXPECT_EQ(rig.keyboard.waiting(), 0u) << row.name;
    }
}

// At rest the keyboard wakes nobody.
TEST(OneKeyboardTimers, TheTimerRunsOnlyWhileSomethingWaits) {
    Rig rig;
    EXPECT_FALSE(rig.timer->enabled());
    rig.shift(kUp, "P");
    EXPECT_EQ(rig.keyboard.waiting(), 1u) << "the release waits for its frame";
    EXPECT_TRUE(rig.timer->enabled());
    rig.time.advance(60);
    EXPECT_EQ(rig.keyboard.waiting(), 0u);
    EXPECT_FALSE(rig.timer->enabled());
    EXPECT_EQ(rig.port.describe(), "18+0 18-50");
    rig.shift(kDown, "K");
    EXPECT_FALSE(rig.timer->enabled()) << "a held key waits for nothing";
}

// The layout changes between two shifts of a press-only method (de → us, or another group): the
// key down under the old code is the chosen key and goes up before the chosen key goes down
// under its new code; nothing stays down.
TEST(OneKeyboardLayouts, AKeyHeldUnderTheOldLayoutIsReleasedByTheNextShiftOfItsKey) {
    Rig rig;
    rig.port.layout[kDown] = 44;  // 'Z' on a German layout is 'Y' on a US one: any other code
    rig.shift(kDown, "K");
    rig.time.advance(200);
    rig.port.layout[kDown] = 21;
    rig.shift(kDown, "K");
    rig.time.advance(100);
    EXPECT_EQ(rig.port.describe(), "44+0 44-200 21+200");
    EXPECT_EQ(rig.keyboard.heldKeys(), std::vector<std::uint16_t>{21});
    EXPECT_EQ(rig.port.heard[1].scan, 44) << "released with the scan code it went down with";
    rig.keyboard.releaseHeldKeys();
    EXPECT_TRUE(rig.keyboard.heldKeys().empty());
}

// The other shift key, held by a press-only method, is not the chosen key of this shift: it
// stays down, as the method leaves it.
TEST(OneKeyboardLayouts, TheOtherShiftKeyStaysDown) {
    Rig rig;
    rig.shift(kUp, "K");
    rig.time.advance(100);
    rig.shift(kDown, "K");
    EXPECT_EQ(rig.port.describe(), "18+0 16+100");
}

}  // namespace
}  // namespace korvanta::test
