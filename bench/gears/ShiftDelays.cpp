// When does each press of a fast lever move reach the host, and how long is the UI thread held?
// The real shifter (lever poll, gear model, shift actions, the Linux keyboard with its one-press
// shaping) over virtual time, the lever moved by script. Prints one table: per case, the press
// times from the first lever move, and the milliseconds the UI thread slept meanwhile (the
// message method's 100 ms per shift, and whatever the keyboard slept). Nothing passes or fails.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Shifter.h"
#include "engine/Router.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/ScriptedComm.h"

namespace {

using namespace korvanta;

// Virtual time that notes how long the UI thread slept on it.
class CountedSleep final : public platform::Clock {
public:
    explicit CountedSleep(test::VirtualTime& time) : time_(time) {}
    std::uint32_t GetTickCount() override { return time_.GetTickCount(); }
    void Sleep(unsigned ms) override {
        slept += ms;
        time_.Sleep(ms);
    }
    long slept = 0;

private:
    test::VirtualTime& time_;
};

class PressTimes final : public platform::linux_keys::KeySink {
public:
    explicit PressTimes(test::VirtualTime& time) : time_(time) {}
    void send(const platform::linux_keys::KeyStroke& s) override {
        if (s.down) presses.push_back(time_.now());
    }
    void holdBegins(std::uint16_t) override {}
    void holdEnds(std::uint16_t) override {}
    platform::linux_keys::Backend backend() const override { return platform::linux_keys::Backend::XTest; }
    std::string status() const override { return "bench"; }
    std::vector<std::int64_t> presses;

private:
    test::VirtualTime& time_;
};

struct Case {
    const char* name;
    bool dinput, postKey, keybd, postMessage, skipped;
    std::vector<std::pair<std::int64_t, Gear>> moves;  // lever into gear at ms
};

const Case kCases[] = {
    {"press-only (Keybd), 1->2, 2->3 300 ms later", false, false, true, false, false,
     {{0, Gear::G1}, {500, Gear::G2}, {800, Gear::G3}}},
    {"defaults, 1->2->3->4 moved 60 ms apart", true, true, true, true, false,
     {{0, Gear::G1}, {500, Gear::G2}, {560, Gear::G3}, {620, Gear::G4}}},
    {"defaults, skipped gears 6->1", true, true, true, true, true,
     {{0, Gear::G6}, {2000, Gear::G1}}},
    {"PostKeyEx32 only, up then down 20 ms apart", false, true, false, false, false,
     {{0, Gear::G1}, {500, Gear::G2}, {520, Gear::G1}}},
    {"press-only (DirectX), 1->2->3 20 ms apart", true, false, false, false, false,
     {{0, Gear::G1}, {500, Gear::G2}, {520, Gear::G3}}},
};

void run(const Case& c) {
    test::VirtualTime time;
    CountedSleep clock(time);
    auto sink = std::make_shared<PressTimes>(time);
    auto input = platform::createShapedLinuxInput(
        {.clock = &clock, .keyTimer = time.createTimer(kKeyTimerMs, false), .sink = sink});
    DefaultEmulationSettings settings;
    settings.dinput = c.dinput;
    settings.postKey = c.postKey;
    settings.keybd = c.keybd;
    settings.postMessage = c.postMessage;
    test::ScriptedComm comm;
    ShiftActions actions(settings, *input, comm, clock, 0);
    test::FakeLever lever;
    Router router(actions, [] { return Gear::N; });  // no policy: every shift goes out
    Shifter shifter(time, lever, router);
    shifter.model.setSkippedGears(c.skipped);
    // The first move only puts the lever in its starting gear; the figures begin at the second.
    std::int64_t from = 0;
    long sleptBefore = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
        const auto [at, gear] = c.moves[i];
        if (at > time.now()) time.advance(at - time.now());
        if (i == 1) {
            from = time.now();
            sleptBefore = clock.slept;
            first = sink->presses.size();
        }
        lever.engage(gear);
    }
    time.advance(3000);
    std::string presses;
    for (std::size_t i = first; i < sink->presses.size(); ++i)
        presses += (presses.empty() ? "" : " ") + std::to_string(sink->presses[i] - from);
    std::printf("| %-46s | %-28s | %6ld |\n", c.name, presses.c_str(), clock.slept - sleptBefore);
}

}  // namespace

int main() {
    std::printf("key_timer_ms %u\nskipped_gear_pause_ms %d\n", kKeyTimerMs, kSkippedGearPauseMs);
    std::printf("| %-46s | %-28s | %6s |\n", "case (ms from the first timed move)", "presses at", "slept");
    for (const Case& c : kCases) run(c);
    return 0;
}
