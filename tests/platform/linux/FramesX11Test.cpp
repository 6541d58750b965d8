// Every shift one press, as games read the keyboard: on a private Xvfb, through the XTest backend
// on the wall clock, heard at once by
// - the X server's keyboard (XInput 2 raw events: every press and release, also of a key already
//   down),
// - the focused game window as a plain X client (core key events),
// - the same window through SDL 2: its key events, with SDL's repeat flag,
// - SDL_GetKeyboardState read once per frame: at 60 Hz, and at 30 Hz at both phases of it.
// Each shift must be exactly one press of the chosen key at each of them, never a repeat, no other
// key ever; a per-frame reader must find it down in a look, and up in a look before the next
// press of the same key. The keys are the ones the player's layout types: on German Z must type
// z, on French Q, W, Z and M type q, w, z and m (the keysym at the X listeners).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "tests/platform/linux/FrameCases.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/FrameReadingGame.h"
#include "tests/support/x11/RawKeyListener.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

// The keys a player chose, the layout the X server has, and what they must type there (keysym
// names, as the X listeners name keys).
struct ChosenKeys {
    const char* name;
    std::uint8_t up, down;  // virtual keys, as the settings window hands them over
    const char* layout;
    const char* upTypes;
    const char* downTypes;
};

constexpr ChosenKeys kF4F3{"F4_F3", platform::VK_F4, platform::VK_F3, "us", "F4", "F3"};
constexpr ChosenKeys kArrows{"Up_Down", 0x26, 0x28, "us", "Up", "Down"};
constexpr ChosenKeys kLetters[] = {
    {"K_L", 'K', 'L', "us", "k", "l"},
    {"German_Z_X", 'Z', 'X', "de", "z", "x"},  // Z and Y trade places on a German keyboard
    {"French_Q_W", 'Q', 'W', "fr", "q", "w"},  // AZERTY: Q and A, W and Z trade places,
    {"French_Z_M", 'Z', 'M', "fr", "z", "m"},  // M sits where US has the semicolon
};

struct FrameCase {
    OnePressCase methods;
    ChosenKeys keys;
    const LeverScript* script;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.methods.name << "_" << c.keys.name << "_" << c.script->name; }

const OnePressCase& methodsNamed(const std::string& name) {
    return *std::find_if(std::begin(kOnePressCases), std::end(kOnePressCases),
                         [&](const OnePressCase& c) { return name == c.name; });
}

// Every method combination with the default keys and the arrows (E0 keys) for single steps, and
// those that press keys with the default keys for skipped gears; the letters on each layout with the methods that reach
// the key by different ways: the scan code alone (DirectX), the virtual key pressed and released
// (PostKey), pressed only (Keybd), released by the message step, and all four.
std::vector<FrameCase> frameCases() {
    std::vector<FrameCase> out;
    for (const OnePressCase& m : kOnePressCases)
        for (const ChosenKeys& k : {kF4F3, kArrows}) out.push_back({m, k, &kUpUpDown});
    for (const OnePressCase& m : kOnePressCases)
        if (pressesKeys(m))
            for (const LeverScript* s : {&kFiveToThree, &kSixToOne}) out.push_back({m, kF4F3, s});
    for (const ChosenKeys& k : kLetters)
        for (const char* m : {"DirectX", "PostKey", "Keybd", "Keybd_PostMessage", "Defaults"})
            out.push_back({methodsNamed(m), k, &kUpUpDown});
    return out;
}

std::string sdlName(int sym) { return SDL_GetKeyName(sym); }
std::string sdlNameOfTyped(const char* xName) { return sdlName(SDL_GetKeyFromName(xName)); }

class FramesAtX : public ::testing::TestWithParam<FrameCase> {
protected:
    static void SetUpTestSuite() {
        xvfb_ = new XvfbServer();
        game_ = new FrameReadingGame(xvfb_->display());
        layout_ = "us";
    }
    static void TearDownTestSuite() {
        delete game_;
        delete xvfb_;
        game_ = nullptr;
        xvfb_ = nullptr;
    }
    static void useLayout(const std::string& layout) {
        if (layout == layout_) return;
        xSetLayout(xvfb_->display(), layout);
        layout_ = layout;
        // SDL learns the new keymap from the events it pumps; that took it up to 0.3 s here.
        game_->waitFrames(40);
    }

    // One run of the case; the faults found at each listener, "" when none.
    struct Outcome {
        std::string eventFaults{}, lookFaults{}, figures{};
        double latestLookMs = 0;
        // Every look fault is a press or gap missed beside a look later than the slack: the
        // reader's own delay (a loaded machine), not Korvanta's.
        bool onlyLateMisses = false;
    };
    static Outcome run(const FrameCase& c, std::uint32_t seed, double lookSlackMs);

    static XvfbServer* xvfb_;
    static FrameReadingGame* game_;
    static std::string layout_;
};

XvfbServer* FramesAtX::xvfb_ = nullptr;
FrameReadingGame* FramesAtX::game_ = nullptr;
std::string FramesAtX::layout_;

std::string joined(const std::string& listener, const std::vector<std::string>& faults, const std::string& trace) {
    if (faults.empty()) return {};
    std::string out = listener + ":";
    for (const std::string& f : faults) out += " " + f + ";";
    return out + "\n    heard: " + trace + "\n";
}

// Whether a reader that looks at every `stride`-th look from `first` on missed presses only, and
// each beside a look later than `slackMs`. The game's key events place every press between the
// look that pumped its press and the one that pumped its release, and the gap before it between
// that key's last release and the press. The reader misses a press or gap when none of its looks
// falls inside; beside means within one of the reader's periods of it.
bool onlyMissesBesideLateLooks(const FrameReadingGame::Record& record, const std::vector<std::string>& presses,
                               const std::vector<Look>& looks, int stride, int first, double slackMs) {
    const auto seen = pressesSeen(looks, stride, first);
    if (seen.size() >= presses.size() || pressesMatched(presses, seen) != static_cast<int>(seen.size()) ||
        lookFaults(looks, presses, stride, first).size() != 1)
        return false;
    const auto readerLooksIn = [&](int from, int to) {  // [from, to)
        for (int k = std::max(from, first); k < to; ++k)
            if ((k - first) % stride == 0) return true;
        return false;
    };
    const auto lateBeside = [&](int from, int to) {
        const int last = static_cast<int>(record.looks.size()) - 1;
        for (int k = std::max(0, from - stride); k <= std::min(last, to + stride); ++k)
            if (record.looks[static_cast<std::size_t>(k)].lateMs > slackMs) return true;
        return false;
    };
    std::map<int, int> downAt, upAt;  // key → look
    int misses = 0;
    for (const auto& e : record.events) {
        const int key = e.key.sym;
        if (e.down && !e.repeat) {
            if (upAt.contains(key) && !readerLooksIn(upAt[key], e.look)) {
                if (!lateBeside(upAt[key], e.look)) return false;
                ++misses;
            }
            downAt[key] = e.look;
        } else if (!e.down && downAt.contains(key)) {
            if (!readerLooksIn(downAt[key], e.look)) {
                if (!lateBeside(downAt[key], e.look)) return false;
                ++misses;
            }
            downAt.erase(key);
            upAt[key] = e.look;
        }
    }
    return misses > 0;
}

FramesAtX::Outcome FramesAtX::run(const FrameCase& c, std::uint32_t seed, double lookSlackMs) {
    RawKeyListener raw(xvfb_->display());
    FocusedKeyWindow window(xvfb_->display(), game_->xWindow());
    game_->startRecording(seed);
    game_->waitFrames(2);  // looks at the keyboard before the first shift
    auto keys = wallClockInput({.backend = platform::linux_keys::BackendChoice::XTest, .display = xvfb_->display()});
    if (keys.input->backend() != platform::linux_keys::Backend::XTest)
        return {.eventFaults = "no XTest backend: " + keys.input->backendStatus()};
    runOnWallClock(*c.script, c.methods, keys, c.keys.up, c.keys.down);
    keys.input.reset();
    const FrameReadingGame::Record record = game_->stopRecording(3);
    raw.readFor(50ms);
    window.readFor(50ms);

    const auto xPresses = expectedPresses(*c.script, c.methods, c.keys.upTypes, c.keys.downTypes);
    const auto sdlPresses =
        expectedPresses(*c.script, c.methods, sdlNameOfTyped(c.keys.upTypes), sdlNameOfTyped(c.keys.downTypes));
    Outcome out;
    std::vector<Heard> rawHeard, windowHeard, sdlHeard;
    std::vector<TimedKey> rawTimed;
    for (std::size_t i = 0; i < raw.events().size(); ++i) {
        const auto& e = raw.events()[i];
        rawHeard.push_back({xKeyName(raw.display(), e.keycode), e.press});
        rawTimed.push_back({rawHeard.back().key, e.press, static_cast<double>(raw.times()[i])});
    }
    for (const auto& e : window.events()) windowHeard.push_back({xKeyName(window.display(), e.keycode), e.press});
    for (const auto& e : record.events) sdlHeard.push_back({sdlName(e.key.sym), e.down, e.repeat});
    out.eventFaults = joined("raw X events", pressFaults(rawHeard, xPresses), describe(rawHeard)) +
                      joined("focused X window", pressFaults(windowHeard, xPresses), describe(windowHeard)) +
                      joined("SDL key events", pressFaults(sdlHeard, sdlPresses), describe(sdlHeard));

    std::vector<Look> looks;
    for (const auto& l : record.looks) {
        looks.push_back({l.ms, {}});
        for (const auto& k : l.down) looks.back().down.push_back(sdlName(k.sym));
        out.latestLookMs = std::max(out.latestLookMs, l.lateMs);
    }
    const auto seen = [&](int stride, int first) { return describe(pressesSeen(looks, stride, first)); };
    out.lookFaults = joined("SDL state at 60 Hz", lookFaults(looks, sdlPresses, 1, 0), seen(1, 0)) +
                     joined("SDL state at 30 Hz, even frames", lookFaults(looks, sdlPresses, 2, 0), seen(2, 0)) +
                     joined("SDL state at 30 Hz, odd frames", lookFaults(looks, sdlPresses, 2, 1), seen(2, 1));
    out.onlyLateMisses = true;
    for (const auto& [stride, first] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{2, 1}})
        if (!lookFaults(looks, sdlPresses, stride, first).empty())
            out.onlyLateMisses = out.onlyLateMisses &&
                                 onlyMissesBesideLateLooks(record, sdlPresses, looks, stride, first, lookSlackMs);

    const PressLengths lengths = pressLengths(rawTimed);
    std::ostringstream figures;
    figures << "seed " << seed << "; at the X server: presses";
    for (double ms : lengths.pressMs) figures << " " << ms;
    figures << " ms, gaps before a re-press";
    for (double ms : lengths.gapMs) figures << " " << ms;
    figures << " ms; the reader's latest look " << out.latestLookMs << " ms late";
    out.figures = figures.str();
    return out;
}

TEST_P(FramesAtX, EveryShiftIsOnePressAtEveryListener) {
    const FrameCase& c = GetParam();
    useLayout(c.keys.layout);
    // A press or gap missed beside a look that came later than the press and gap lengths leave
    // room for is the reader's own delay (a loaded machine), not Korvanta's: such a run is
    // repeated, up to three runs in all. Any other difference fails at once.
    const double lookSlackMs =
        std::min(kShortestPressMs, kShortestGapMs) - 2 * FrameReadingGame::kFrameMs;
    std::random_device seeds;
    for (int attempt = 1;; ++attempt) {
        const Outcome o = run(c, seeds(), lookSlackMs);
        if (o.eventFaults.empty() && o.lookFaults.empty()) return;
        if (!o.eventFaults.empty() || !o.onlyLateMisses || attempt == 3) {
            ADD_FAILURE() << o.eventFaults << o.lookFaults << o.figures;
            return;
        }
        std::cout << "run " << attempt << ": presses or gaps missed beside looks up to " << o.latestLookMs
                  << " ms late; again\n"
                  << o.lookFaults;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FramesAtX, ::testing::ValuesIn(frameCases()), [](const auto& info) {
    return std::string(info.param.methods.name) + "_" + info.param.keys.name + "_" + info.param.script->name;
});

// The excuse for a rerun is local: a 30 Hz reader that missed a press at 1.3 s is excused by a
// late look beside that press, never by one late look seconds later.
TEST(LateLookExcuse, OnlyALateLookBesideTheMissCounts) {
    constexpr int kF4 = 1, kF3 = 2;
    const std::vector<std::string> presses{"F4", "F4", "F3"};
    // Presses pumped at looks [a, b): the second F4 only at odd look 79 (the even reader misses it).
    const std::tuple<int, int, int> spans[] = {{kF4, 30, 34}, {kF4, 79, 80}, {kF3, 150, 154}};
    const auto recordWithLate = [&](std::vector<int> late) {
        FrameReadingGame::Record r;
        for (int k = 0; k < 320; ++k) r.looks.push_back({k * FrameReadingGame::kFrameMs, 0, {}});
        for (int k : late) r.looks[static_cast<std::size_t>(k)].lateMs = 17;
        for (const auto& [key, down, up] : spans) {
            r.events.push_back({{key, 0}, true, false, down});
            r.events.push_back({{key, 0}, false, false, up});
        }
        return r;
    };
    const auto looksOf = [&](const FrameReadingGame::Record& r) {
        std::vector<Look> looks;
        for (const auto& l : r.looks) looks.push_back({l.ms, {}});
        for (const auto& [key, down, up] : spans)
            for (int k = down; k < up; ++k) looks[static_cast<std::size_t>(k)].down.push_back(key == kF4 ? "F4" : "F3");
        return looks;
    };
    const double slack = 16;
    for (const auto& [late, excused] : {std::pair{std::vector<int>{}, false}, std::pair{std::vector<int>{300}, false},
                                        std::pair{std::vector<int>{79}, true}, std::pair{std::vector<int>{80}, true}}) {
        const auto record = recordWithLate(late);
        const auto looks = looksOf(record);
        ASSERT_EQ(lookFaults(looks, presses, 1, 0), std::vector<std::string>{});
        ASSERT_FALSE(lookFaults(looks, presses, 2, 0).empty());
        EXPECT_EQ(onlyMissesBesideLateLooks(record, presses, looks, 2, 0, slack), excused)
            << "late look at " << (late.empty() ? -1 : late[0]);
    }
}

// The player switches the layout while Korvanta runs: the keys follow the live keymap.
TEST(LayoutWhileRunning, AChosenLetterTypesWhatTheNewLayoutPutsOnIt) {
    XvfbServer xvfb;
    auto keys = wallClockInput({.backend = platform::linux_keys::BackendChoice::XTest, .display = xvfb.display()});
    ASSERT_EQ(keys.input->backend(), platform::linux_keys::Backend::XTest) << keys.input->backendStatus();
    xSetLayout(xvfb.display(), "de");
    std::this_thread::sleep_for(100ms);
    RawKeyListener raw(xvfb.display());
    FocusedKeyWindow game(xvfb.display());
    runOnWallClock(kUpUpDown, methodsNamed("Defaults"), keys, 'Z', 'X');
    raw.readFor(50ms);
    game.readFor(50ms);
    std::vector<Heard> rawHeard, windowHeard;
    for (const auto& e : raw.events()) rawHeard.push_back({xKeyName(raw.display(), e.keycode), e.press});
    for (const auto& e : game.events()) windowHeard.push_back({xKeyName(game.display(), e.keycode), e.press});
    const auto presses = expectedPresses(kUpUpDown, methodsNamed("Defaults"), "z", "x");
    EXPECT_EQ(pressFaults(rawHeard, presses), std::vector<std::string>{}) << describe(rawHeard);
    EXPECT_EQ(pressFaults(windowHeard, presses), std::vector<std::string>{}) << describe(windowHeard);
}

}  // namespace
}  // namespace korvanta::test
