#pragma once
// Shifts on the wall clock, and what a game must hear of them. Shared by the listeners that need
// real time: an SDL game reading the keyboard once per frame on Xvfb, the uinput keyboard's evdev
// node in the VM, and the per-frame benchmark.
//
// A case is a method combination (OnePressCases.h), the chosen keys and a lever script, driven
// through the real gear model, shift actions and Linux keyboard, whose timers (the release timer,
// the skipped-gear pause, the arrow) run on the wall clock as the application's Qt timers do: a
// due tick runs when the loop comes round, never in the middle of a shift action. What every
// listener must hear: each shift exactly one press of its key, never marked as a repeat, nothing
// else; and a game that looks at the keyboard once per frame, at 60 or at 30 Hz, finds each
// press down in at least one look and the key up again in a look before its next press.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PolledTimer.h"  // header-only: a Timer on the wall clock
#include "core/GearModel.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "output/OneKeyboard.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/platform/linux/OnePressCases.h"
#include "engine/Router.h"
#include "tests/support/output/ScriptedComm.h"

namespace korvanta::test {

// A player's lever: from a gear, one move after another, kLeverStepMs apart.
struct LeverScript {
    const char* name;
    Gear from;
    std::vector<Gear> moves;
    const char* shifts;  // the shifts the moves make, in order: 'U' up, 'D' down
};

// A quick hand: two single steps up and one down, a fifth of a second apart.
inline constexpr int kLeverStepMs = 200;
inline const LeverScript kUpUpDown{"UpUpDown", Gear::G2, {Gear::G3, Gear::G4, Gear::G3}, "UUD"};
// Skipped gears: the further shifts follow on the gear model's pause timer.
inline const LeverScript kFiveToThree{"FiveToThree", Gear::G5, {Gear::G3}, "DD"};
inline const LeverScript kSixToOne{"SixToOne", Gear::G6, {Gear::G1}, "DDDDD"};

inline void PrintTo(const LeverScript& s, std::ostream* os) { *os << s.name; }

// The Linux keyboard with its release timer on the wall clock (polled by runOnWallClock).
struct WallClockInput {
    std::unique_ptr<platform::ShapedLinuxInput> input;
    bench::PolledTimer* keyTimer = nullptr;
};

inline WallClockInput wallClockInput(platform::ShapedLinuxInputOptions options) {
    auto timer = std::make_unique<bench::PolledTimer>(kKeyTimerMs);
    bench::PolledTimer* raw = timer.get();
    options.keyTimer = std::move(timer);
    options.clock = &platform::systemClock();
    return {platform::createShapedLinuxInput(std::move(options)), raw};
}

// Runs the script with these methods and keys on the wall clock: the first move at once, each
// further one kLeverStepMs after the one before (later when a shift action still ran), then waits
// until no shift is pending and a while after, and ends Korvanta's keyboard as the
// application does when it ends (every held key released). `idle` runs at every turn of the loop,
// about every 0.2 ms (a reader of an evdev node, say).
inline void runOnWallClock(const LeverScript& script, const OnePressCase& methods, WallClockInput& keys,
                           std::uint8_t upKey = platform::VK_F4, std::uint8_t downKey = platform::VK_F3,
                           const std::function<void()>& idle = {}) {
    using Wall = std::chrono::steady_clock;
    const DefaultEmulationSettings settings = settingsOf(methods, upKey, downKey);
    ScriptedComm comm;  // the Arduino is off: never opened
    ShiftActions actions(settings, *keys.input, comm, platform::systemClock(), /*mainWindow=*/1);
    bench::PolledTimer arrow(250), pause(kSkippedGearPauseMs);
    Router router(actions, [] { return Gear::N; });  // no policy: every shift goes out
    GearModel model(arrow, router);
    model.setPauseTimer(pause);
    model.setSkippedGears(true);
    model.Gang(script.from);  // from N: no shift

    const auto turn = [&] {
        if (keys.keyTimer) keys.keyTimer->poll();
        pause.poll();
        arrow.poll();
        if (idle) idle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    auto next = Wall::now();
    for (const Gear g : script.moves) {
        while (Wall::now() < next) turn();
        next = Wall::now() + std::chrono::milliseconds(kLeverStepMs);
        model.Gang(g);
    }
    // The keyboard sends the presses of a fast move on its own time, after the model sent them.
    while (model.pendingShifts() != 0 || keys.input->keysWaiting() != 0) turn();
    // Long enough for a release that waits for its press to last kShortestPressMs.
    for (const auto until = Wall::now() + std::chrono::milliseconds(150); Wall::now() < until;) turn();
    keys.input->releaseHeldKeys();
    for (const auto until = Wall::now() + std::chrono::milliseconds(100); Wall::now() < until;) turn();
}

// The methods press keys at all ("PostMessage" alone talks only to Korvanta's own window).
inline bool pressesKeys(const OnePressCase& methods) { return methods.dinput || methods.postKey || methods.keybd; }

// The keys the script's shifts press with these methods, in order, by a listener's names for the
// up and down key.
inline std::vector<std::string> expectedPresses(const LeverScript& script, const OnePressCase& methods,
                                                const std::string& up, const std::string& down) {
    std::vector<std::string> out;
    if (!pressesKeys(methods)) return out;
    for (const char* s = script.shifts; *s; ++s) out.push_back(*s == 'U' ? up : down);
    return out;
}

// One key event at a listener, the key by the listener's name for it.
struct Heard {
    std::string key;
    bool down;
    bool repeat = false;  // the listener marked the press as auto-repeat
};

inline std::string describe(const std::vector<Heard>& heard) {
    std::string out;
    for (const Heard& h : heard) out += (out.empty() ? "" : " ") + h.key + (h.down ? (h.repeat ? "*" : "+") : "-");
    return out.empty() ? "(nothing)" : out;
}

inline std::string describe(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : " ") + k;
    return out.empty() ? "(none)" : out;
}

// What is wrong with a listener's key events, given the presses the shifts must make: a press
// marked as a repeat, a press of a key already down, a release of a key already up, a key left
// down, or presses other than the expected ones. Empty when every shift is exactly one press.
inline std::vector<std::string> pressFaults(const std::vector<Heard>& heard, const std::vector<std::string>& presses) {
    std::vector<std::string> faults;
    std::map<std::string, bool> down;
    std::vector<std::string> pressed;
    for (const Heard& h : heard) {
        if (h.down) {
            if (h.repeat) faults.push_back(h.key + " pressed as an auto-repeat");
            if (down[h.key]) faults.push_back(h.key + " pressed while down");
            pressed.push_back(h.key);
        } else if (!down[h.key]) {
            faults.push_back(h.key + " released while up");
        }
        down[h.key] = h.down;
    }
    for (const auto& [key, isDown] : down)
        if (isDown) faults.push_back(key + " still down at the end");
    if (pressed != presses) faults.push_back("presses " + describe(pressed) + " instead of " + describe(presses));
    return faults;
}

// One look at the keyboard by a game that looks once per frame: when, and which keys were down.
struct Look {
    double ms;
    std::vector<std::string> down;
};

// The presses a reader sees that looks at every `stride`-th look from `first` on: a key counts as
// pressed where a look finds it down and the look before found it up (or it is the first look).
inline std::vector<std::string> pressesSeen(const std::vector<Look>& looks, int stride = 1, int first = 0) {
    std::vector<std::string> seen;
    const std::vector<std::string>* before = nullptr;
    for (std::size_t i = static_cast<std::size_t>(first); i < looks.size(); i += static_cast<std::size_t>(stride)) {
        for (const std::string& key : looks[i].down)
            if (!before || std::find(before->begin(), before->end(), key) == before->end()) seen.push_back(key);
        before = &looks[i].down;
    }
    return seen;
}

// What is wrong with what such a reader saw: a key down at its first or last look (the case
// starts and ends with every key up), or presses other than the expected ones.
inline std::vector<std::string> lookFaults(const std::vector<Look>& looks, const std::vector<std::string>& presses,
                                           int stride = 1, int first = 0) {
    std::vector<std::string> faults;
    if (looks.size() < static_cast<std::size_t>(first + 2 * stride)) return {"too few looks"};
    if (!looks[first].down.empty()) faults.push_back("keys down at the first look: " + describe(looks[first].down));
    const std::size_t last = first + (looks.size() - 1 - first) / stride * stride;
    if (!looks[last].down.empty()) faults.push_back("keys down at the last look: " + describe(looks[last].down));
    const auto seen = pressesSeen(looks, stride, first);
    if (seen != presses) faults.push_back("saw " + describe(seen) + " instead of " + describe(presses));
    return faults;
}

// How many of the expected presses a reader saw, in order (the longest common subsequence).
inline int pressesMatched(const std::vector<std::string>& expected, const std::vector<std::string>& seen) {
    std::vector<std::vector<int>> l(expected.size() + 1, std::vector<int>(seen.size() + 1, 0));
    for (std::size_t i = 1; i <= expected.size(); ++i)
        for (std::size_t j = 1; j <= seen.size(); ++j)
            l[i][j] = expected[i - 1] == seen[j - 1] ? l[i - 1][j - 1] + 1 : std::max(l[i - 1][j], l[i][j - 1]);
    return l[expected.size()][seen.size()];
}

// A listener's key events with their times (its own clock, milliseconds).
struct TimedKey {
    std::string key;
    bool down;
    double ms;
};

// A reader looking at the key state every periodMs from `phase` on, replayed from a listener's
// time stamps: each look sees every event stamped up to its time. From one frame before the first
// event to two frames after the last.
inline std::vector<Look> replay(const std::vector<TimedKey>& events, double periodMs, double phase) {
    std::vector<Look> looks;
    if (events.empty()) return looks;
    std::set<std::string> down;
    std::size_t next = 0;
    for (double t = events.front().ms - periodMs + phase; t <= events.back().ms + 2 * periodMs; t += periodMs) {
        for (; next < events.size() && events[next].ms <= t; ++next) {
            if (events[next].down)
                down.insert(events[next].key);
            else
                down.erase(events[next].key);
        }
        looks.push_back({t, {down.begin(), down.end()}});
    }
    return looks;
}

// How long each press lasted and how long each key was up between two of its presses.
struct PressLengths {
    std::vector<double> pressMs, gapMs;
};

inline PressLengths pressLengths(const std::vector<TimedKey>& events) {
    PressLengths out;
    std::map<std::string, double> downAt, upAt;
    for (const TimedKey& e : events) {
        if (e.down) {
            if (upAt.contains(e.key)) out.gapMs.push_back(e.ms - upAt[e.key]);
            downAt[e.key] = e.ms;
        } else if (downAt.contains(e.key)) {
            out.pressMs.push_back(e.ms - downAt[e.key]);
            downAt.erase(e.key);
            upAt[e.key] = e.ms;
        }
    }
    return out;
}

}  // namespace korvanta::test
