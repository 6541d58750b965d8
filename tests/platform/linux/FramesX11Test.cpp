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
#include <random>
#include <sstream>
#include <thread>

#include "tests/platform/linux/FrameCases.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/FrameReadingGame.h"
#include "tests/support/x11/RawKeyListener.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"

// Last: Xlib's macros (None, Bool) would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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
    };
    static Outcome run(const FrameCase& c, std::uint32_t seed);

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

FramesAtX::Outcome FramesAtX::run(const FrameCase& c, std::uint32_t seed) {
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
    }
    const auto seen = [&](int stride, int first) { return describe(pressesSeen(looks, stride, first)); };
    out.lookFaults = joined("SDL state at 60 Hz", lookFaults(looks, sdlPresses, 1, 0), seen(1, 0)) +
                     joined("SDL state at 30 Hz, even frames", lookFaults(looks, sdlPresses, 2, 0), seen(2, 0)) +
                     joined("SDL state at 30 Hz, odd frames", lookFaults(looks, sdlPresses, 2, 1), seen(2, 1));

    const PressLengths lengths = pressLengths(rawTimed);
    std::ostringstream figures;
    figures << "seed " << seed << "; at the X server: presses";
    for (double ms : lengths.pressMs) figures << " " << ms;
    figures << " ms, gaps before a re-press";
    for (double ms : lengths.gapMs) figures << " " << ms;
    const double latestPump = record.pumpLateMs.empty()
                                  ? 0
                                  : *std::max_element(record.pumpLateMs.begin(), record.pumpLateMs.end());
    figures << " ms; the reader's thread pumped up to " << latestPump << " ms late (its looks are on time)";
    out.figures = figures.str();
    return out;
}

TEST_P(FramesAtX, EveryShiftIsOnePressAtEveryListener) {
    const FrameCase& c = GetParam();
    useLayout(c.keys.layout);
    const Outcome o = run(c, std::random_device{}());
    EXPECT_EQ(o.eventFaults + o.lookFaults, "") << o.figures;
}

INSTANTIATE_TEST_SUITE_P(Cases, FramesAtX, ::testing::ValuesIn(frameCases()), [](const auto& info) {
    return std::string(info.param.methods.name) + "_" + info.param.keys.name + "_" + info.param.script->name;
});

// The reader's looks are those of a punctual game: a press of 50 ms made while the reader's
// thread sleeps 200 ms past its frame is seen by the 60 Hz looks (a look taken when the thread
// woke would find the key up again), and no look is left out for the late frames.
TEST(FrameReader, ALateThreadLooksOnTime) {
    XvfbServer xvfb;
    FrameReadingGame game(xvfb.display());
    Display* x = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(x, nullptr);
    const unsigned f4 = XKeysymToKeycode(x, XStringToKeysym("F4"));
    xSetKeyAutoRepeat(x, f4, false);
    game.startRecording(1);
    game.waitFrames(3);
    game.stallNextFrame(200ms);
    std::this_thread::sleep_for(40ms);  // the thread is in its stall
    XTestFakeKeyEvent(x, f4, True, CurrentTime);
    XFlush(x);
    std::this_thread::sleep_for(50ms);
    XTestFakeKeyEvent(x, f4, False, CurrentTime);
    XFlush(x);
    const FrameReadingGame::Record record = game.stopRecording(4);
    XCloseDisplay(x);

    ASSERT_FALSE(record.pumpLateMs.empty());
    EXPECT_GT(*std::max_element(record.pumpLateMs.begin(), record.pumpLateMs.end()), 150.0);
    std::vector<Look> looks;
    for (const auto& l : record.looks) {
        looks.push_back({l.ms, {}});
        for (const auto& k : l.down) looks.back().down.push_back(sdlName(k.sym));
    }
    EXPECT_EQ(pressesSeen(looks), std::vector<std::string>{"F4"}) << describe(pressesSeen(looks));
    ASSERT_GE(looks.size(), 2u);
    for (std::size_t i = 1; i < looks.size(); ++i)
        ASSERT_NEAR(looks[i].ms - looks[i - 1].ms, FrameReadingGame::kFrameMs, 1e-6) << "look " << i;
    // From the phase to the last look, one every frame: the stall took none away.
    EXPECT_GT(looks.back().ms, 250.0);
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
