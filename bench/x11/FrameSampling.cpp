// Does a game that reads the keyboard once per frame see every shift? An SDL game window on a
// private Xvfb has the focus and reads SDL's keyboard state once per 60 Hz frame (a 30 Hz game:
// every second of those looks), at a random phase for each run (FrameReadingGame.h).
//
// 1. Every method combination, through the real gear model, shift actions and XTest backend on
//    the wall clock (FrameCases.h): the lever up, up, down, a fifth of a second apart, several
//    runs. Prints how many shifts the 60 Hz and the 30 Hz reader saw, and the press lengths and
//    the gaps before a key's next press as the X server had them (XInput 2 raw events).
// 2. Which press and gap lengths such readers follow: F4 pressed twice through XTest directly, at
//    a random moment of the frame: two presses of a given length 100 ms apart, or two 100 ms
//    presses a given gap apart.
// Prints "key value" lines; nothing passes or fails. A Windows game under Wine prints the same
// keys for part 1 (bench/run shows both).
//   KORVANTA_BENCH_FRAME_RUNS      lever runs (three shifts each) per method combination (default 8)
//   KORVANTA_BENCH_SWEEP_TRIALS    pairs of presses per length in part 2 (default 20)
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "tests/platform/linux/FrameCases.h"
#include "tests/support/x11/FrameReadingGame.h"
#include "tests/support/x11/RawKeyListener.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

using namespace korvanta;
using namespace korvanta::test;
using Wall = std::chrono::steady_clock;

int envOr(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::max(1, std::atoi(value)) : fallback;
}

// How late the reader's thread came to its frames (a loaded machine): the latest, and how many of
// all came more than 5 ms late. The looks stay on time (FrameReadingGame.h); this is the load.
struct Lateness {
    double latestMs = 0;
    long pumps = 0, late = 0;
};

std::vector<Look> looksOf(const FrameReadingGame::Record& record, Lateness& lateness) {
    std::vector<Look> looks;
    for (const auto& l : record.looks) {
        looks.push_back({l.ms, {}});
        for (const auto& k : l.down) looks.back().down.push_back(std::to_string(k.scancode));
    }
    for (const double late : record.pumpLateMs) {
        lateness.latestMs = std::max(lateness.latestMs, late);
        ++lateness.pumps;
        lateness.late += late > 5;
    }
    return looks;
}

// The presses a reader saw of those expected, for the 60 Hz reader and a 30 Hz one (even looks).
struct Seen {
    int sent = 0, at60 = 0, at30 = 0;
};

Seen seenBy(const std::vector<Look>& looks, const std::vector<std::string>& expected) {
    return {static_cast<int>(expected.size()), pressesMatched(expected, pressesSeen(looks, 1, 0)),
            pressesMatched(expected, pressesSeen(looks, 2, 0))};
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double least(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

std::string scancodeName(const char* xName) {
    return std::to_string(SDL_GetScancodeFromKey(SDL_GetKeyFromName(xName)));
}

void methodTable(const XvfbServer& xvfb, FrameReadingGame& game, int runs, std::mt19937& random, Lateness& latest) {
    std::printf("frames_runs %d\nframes_shifts_per_run 3\n", runs);
    for (const OnePressCase& methods : kOnePressCases) {
        Seen total;
        PressLengths lengths;
        for (int run = 0; run < runs; ++run) {
            RawKeyListener raw(xvfb.display());
            game.startRecording(random());
            game.waitFrames(2);
            auto keys = wallClockInput({.backend = platform::linux_keys::BackendChoice::XTest, .display = xvfb.display()});
            if (keys.input->backend() != platform::linux_keys::Backend::XTest) throw std::runtime_error("no XTest backend");
            runOnWallClock(kUpUpDown, methods, keys, platform::VK_F4, platform::VK_F3);
            keys.input.reset();
            const auto record = game.stopRecording(3);
            raw.readFor(std::chrono::milliseconds(30));
            const Seen seen =
                seenBy(looksOf(record, latest), expectedPresses(kUpUpDown, methods, scancodeName("F4"), scancodeName("F3")));
            total.sent += seen.sent;
            total.at60 += seen.at60;
            total.at30 += seen.at30;
            std::vector<TimedKey> timed;
            for (std::size_t i = 0; i < raw.events().size(); ++i)
                timed.push_back({std::to_string(raw.events()[i].keycode), raw.events()[i].press,
                                 static_cast<double>(raw.times()[i])});
            const PressLengths l = pressLengths(timed);
            lengths.pressMs.insert(lengths.pressMs.end(), l.pressMs.begin(), l.pressMs.end());
            lengths.gapMs.insert(lengths.gapMs.end(), l.gapMs.begin(), l.gapMs.end());
        }
        const char* n = methods.name;
        std::printf("frames_%s_sent %d\nframes_%s_seen60 %d\nframes_%s_seen30 %d\n", n, total.sent, n, total.at60, n,
                    total.at30);
        std::printf("frames_%s_press_min_ms %.0f\nframes_%s_press_median_ms %.0f\n", n, least(lengths.pressMs), n,
                    median(lengths.pressMs));
        std::printf("frames_%s_gap_min_ms %.0f\nframes_%s_gap_median_ms %.0f\n", n, least(lengths.gapMs), n,
                    median(lengths.gapMs));
        std::fflush(stdout);
    }
}

// Sleeps until `until` on the wall clock, precisely (the last half millisecond spinning).
void waitUntil(Wall::time_point until) {
    std::this_thread::sleep_until(until - std::chrono::microseconds(500));
    while (Wall::now() < until) {
    }
}

// `trials` times: F4 up for 100 ms and a random part of a 30 Hz frame, then pressed for pressMs,
// up for gapMs, pressed for pressMs again. Returns what the readers saw of the 2 × trials presses.
Seen sweep(Display* x, FrameReadingGame& game, double pressMs, double gapMs, int trials, std::mt19937& random,
           Lateness& latest) {
    const unsigned f4 = XKeysymToKeycode(x, XStringToKeysym("F4"));
    std::uniform_real_distribution<double> jitter(0, 2 * FrameReadingGame::kFrameMs);
    const auto ms = [](double v) {
        return std::chrono::duration_cast<Wall::duration>(std::chrono::duration<double, std::milli>(v));
    };
    // Each event `after` ms after the one before went out: a delay of this program's own makes a
    // press or gap longer, never shorter.
    auto sent = Wall::now();
    const auto key = [&](bool down, double after) {
        waitUntil(sent + ms(after));
        XTestFakeKeyEvent(x, f4, down ? True : False, CurrentTime);
        XFlush(x);
        sent = Wall::now();
    };
    game.startRecording(random());
    game.waitFrames(2);
    sent = Wall::now();
    for (int i = 0; i < trials; ++i) {
        key(true, 100 + jitter(random));
        key(false, pressMs);
        key(true, gapMs);
        key(false, pressMs);
    }
    waitUntil(sent + ms(100));
    const auto record = game.stopRecording(3);
    return seenBy(looksOf(record, latest),
                  std::vector<std::string>(static_cast<std::size_t>(2 * trials), std::to_string(SDL_SCANCODE_F4)));
}

}  // namespace

int main() {
    try {
        const int runs = envOr("KORVANTA_BENCH_FRAME_RUNS", 8);
        const int trials = envOr("KORVANTA_BENCH_SWEEP_TRIALS", 20);
        XvfbServer xvfb;
        FrameReadingGame game(xvfb.display());
        std::mt19937 random(std::random_device{}());
        Lateness latest;
        methodTable(xvfb, game, runs, random, latest);

        Display* x = XOpenDisplay(xvfb.display().c_str());
        if (!x) throw std::runtime_error("no display for the sweep");
        xSetKeyAutoRepeat(x, XKeysymToKeycode(x, XStringToKeysym("F4")), false);  // no repeats while it is down
        std::printf("frames_sweep_presses %d\n", 2 * trials);
        for (const int pressMs : {10, 17, 20, 25, 30, 34, 36, 38, 40, 45, 50}) {
            const Seen s = sweep(x, game, pressMs, 100, trials, random, latest);
            std::printf("frames_sweep_press_%d_seen60 %d\nframes_sweep_press_%d_seen30 %d\n", pressMs, s.at60, pressMs, s.at30);
            std::fflush(stdout);
        }
        for (const int gapMs : {10, 17, 20, 25, 30, 34, 36, 38, 40, 45, 50}) {
            const Seen s = sweep(x, game, 100, gapMs, trials, random, latest);
            std::printf("frames_sweep_gap_%d_seen60 %d\nframes_sweep_gap_%d_seen30 %d\n", gapMs, s.at60, gapMs, s.at30);
            std::fflush(stdout);
        }
        XCloseDisplay(x);
        std::printf("frames_pump_late_max_ms %.1f\nframes_pumps %ld\nframes_pumps_late_5ms %ld\n", latest.latestMs,
                    latest.pumps, latest.late);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frames_failed %s\n", e.what());
        return 1;
    }
}
