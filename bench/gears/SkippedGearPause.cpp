// How long must the pause between the shifts of a skipped-gear move be for a game that samples
// the keyboard once per 60 Hz frame? On a private Xvfb the gear model runs 5 → 3 (two down
// shifts) through the real shift actions and the XTest backend, with the pause timer set to
// several lengths. A second X client reads the server's key state (XQueryKeymap) about every
// millisecond; from that record every phase of a 60 Hz (16.7 ms) and a 30 Hz (33.3 ms) frame grid
// is tried: does a game that looks once per frame see F3 down, up, down? The pause must cover the
// rest of the press and the gap after it. Prints "key value" lines; nothing passes or fails.
//   KORVANTA_BENCH_PAUSE_TRIALS   moves per pause and method set (default 5)
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/support/PolledTimer.h"
#include "core/GearModel.h"
#include "output/ShiftActions.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "engine/Router.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

using namespace korvanta;
using bench::PolledTimer;
using Wall = std::chrono::steady_clock;
constexpr unsigned kF3 = 69;  // X keycode on Xvfb

struct Sample {
    double ms;  // since the move began
    bool down;
};

// Reads the server's key state on its own connection until stopped.
std::vector<Sample> sampleWhile(const std::string& display, Wall::time_point start, std::atomic<bool>& stop) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) throw std::runtime_error("sampler: no display");
    std::vector<Sample> samples;
    char keys[32];
    const auto ms = [&] { return std::chrono::duration<double, std::milli>(Wall::now() - start).count(); };
    while (!stop) {
        const double before = ms();
        XQueryKeymap(d, keys);
        // The server answered somewhere in the round trip: the middle of it.
        samples.push_back({(before + ms()) / 2, (keys[kF3 / 8] & (1 << (kF3 % 8))) != 0});
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    XCloseDisplay(d);
    return samples;
}

struct Figures {
    int presses = 0;     // seen by the millisecond sampler
    double gapMs = 0;    // key up between the two presses
    double shortestPressMs = 0;
    // At 60 and at 30 Hz: phases tried, phases that saw both presses, phases left out because a
    // frame fell where the sampler itself was held up.
    int phases[2] = {}, phasesSeeingTwo[2] = {}, phasesUnknown[2] = {};
    double longestStallMs = 0;
};

// The pauses tried, in milliseconds (bench/run lists the same).
constexpr int kPauses[] = {0, 10, 17, 25, 33, 50, 67, 83, 100};

// Longer than this between two samples, and the state in between is not known.
constexpr double kStallMs = 4;

Figures analyse(const std::vector<Sample>& s) {
    Figures f;
    double downAt = -1, upAt = -1;
    f.shortestPressMs = 1e9;
    bool was = false;
    for (const Sample& x : s) {
        if (x.down && !was) {
            if (++f.presses == 2) f.gapMs = x.ms - upAt;
            downAt = x.ms;
        }
        if (!x.down && was) {
            upAt = x.ms;
            f.shortestPressMs = std::min(f.shortestPressMs, upAt - downAt);
        }
        was = x.down;
    }
    for (std::size_t i = 1; i < s.size(); ++i) f.longestStallMs = std::max(f.longestStallMs, s[i].ms - s[i - 1].ms);
    // A game at 60 and at 30 Hz, each phase of its frame grid in 0.1 ms steps. A phase with a frame
    // inside a stall of the sampler across which the key changed is left out: the record does not
    // say what that frame would have seen.
    for (const int rate : {0, 1}) {
        const double frameMs = 1000.0 / (rate == 0 ? 60 : 30);
        for (double phase = 0; phase < frameMs; phase += 0.1) {
            std::size_t i = 0;
            int seen = 0;
            bool last = false, known = true;
            for (double t = phase; t <= s.back().ms; t += frameMs) {
                while (i + 1 < s.size() && s[i + 1].ms <= t) ++i;
                if (i + 1 < s.size() && s[i + 1].ms - s[i].ms > kStallMs && s[i + 1].down != s[i].down) known = false;
                if (s[i].down && !last) ++seen;
                last = s[i].down;
            }
            if (!known) {
                ++f.phasesUnknown[rate];
                continue;
            }
            ++f.phases[rate];
            f.phasesSeeingTwo[rate] += seen == 2;
        }
    }
    return f;
}

Figures move(const std::string& display, int pauseMs, bool defaultMethods) {
    platform::ShapedLinuxInputOptions options;
    options.backend = platform::linux_keys::BackendChoice::XTest;
    options.display = display;
    auto release = std::make_unique<PolledTimer>(kKeyTimerMs);
    PolledTimer& keyTimer = *release;
    options.keyTimer = std::move(release);
    auto input = platform::createShapedLinuxInput(std::move(options));
    if (input->backend() != platform::linux_keys::Backend::XTest) throw std::runtime_error("no XTest backend");

    DefaultEmulationSettings settings;
    if (!defaultMethods) settings.dinput = settings.keybd = settings.postMessage = false;  // PostKeyEx32
    test::ScriptedComm comm;
    ShiftActions actions(settings, *input, comm, platform::systemClock(), 0);
    PolledTimer arrow(250), pause(pauseMs);
    Router router(actions, [] { return Gear::N; });  // no policy: every shift goes out
    GearModel model(arrow, router);
    model.setPauseTimer(pause);
    model.setSkippedGears(true);
    model.Gang_5();

    std::atomic<bool> stop{false};
    const auto start = Wall::now();
    std::vector<Sample> samples;
    std::thread sampler([&] { samples = sampleWhile(display, start, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    model.Gang_3();
    const auto settle = [&](std::chrono::milliseconds extra) {
        auto until = Wall::now() + extra;
        while (Wall::now() < until || model.pendingShifts() != 0 || input->keysWaiting() != 0) {
            pause.poll();
            keyTimer.poll();
            arrow.poll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    settle(std::chrono::milliseconds(250));
    stop = true;
    sampler.join();
    return analyse(samples);
}

}  // namespace

int main() {
    try {
        XInitThreads();  // the sampler reads on a thread of its own
        const char* env = std::getenv("KORVANTA_BENCH_PAUSE_TRIALS");
        const int trials = env ? std::max(1, std::atoi(env)) : 5;
        test::XvfbServer xvfb;
        std::printf("pause_trials %d\npause_chosen_ms %d\n", trials, kSkippedGearPauseMs);
        for (bool defaults : {true, false}) {
            for (int pauseMs : kPauses) {
                int presses = 0, phases[2] = {}, seeing[2] = {}, unknown[2] = {};
                double gap = 1e9, press = 1e9, stall = 0;
                for (int t = 0; t < trials; ++t) {
                    const Figures f = move(xvfb.display(), pauseMs, defaults);
                    presses += f.presses == 2;
                    if (f.presses == 2) gap = std::min(gap, f.gapMs);
                    press = std::min(press, f.shortestPressMs);
                    for (int r : {0, 1}) {
                        phases[r] += f.phases[r];
                        seeing[r] += f.phasesSeeingTwo[r];
                        unknown[r] += f.phasesUnknown[r];
                    }
                    stall = std::max(stall, f.longestStallMs);
                }
                const char* set = defaults ? "default" : "postkey";
                std::printf("pause_%s_%d_two_presses %d\n", set, pauseMs, presses);
                std::printf("pause_%s_%d_gap_min_ms %.1f\n", set, pauseMs, presses ? gap : 0.0);
                std::printf("pause_%s_%d_press_min_ms %.1f\n", set, pauseMs, press);
                for (int r : {0, 1}) {
                    const int hz = r == 0 ? 60 : 30;
                    std::printf("pause_%s_%d_seen%d_percent %.1f\n", set, pauseMs, hz,
                                phases[r] ? 100.0 * seeing[r] / phases[r] : 0.0);
                    std::printf("pause_%s_%d_phases_left_out%d_percent %.1f\n", set, pauseMs, hz,
                                100.0 * unknown[r] / std::max(1, unknown[r] + phases[r]));
                }
                std::printf("pause_%s_%d_sampler_stall_max_ms %.1f\n", set, pauseMs, stall);
                std::fflush(stdout);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pause_failed %s\n", e.what());
        return 1;
    }
}
