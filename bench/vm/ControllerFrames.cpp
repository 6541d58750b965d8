// What a game that reads the virtual controller once per frame sees of each shift: per shift,
// how long its button was down and how long it was up before that button's next press, in
// milliseconds and in the fewest frames a 60 Hz and a 30 Hz reader finds it so (over every phase
// of the frame, a quarter of a millisecond apart; 0 would be a press or a gap missed).
// With /dev/uinput (the VM of scripts/test.d/40-vm): the real controller, its events read from
// its evdev node with the kernel's time stamps. Without: ButtonPresses on the wall clock, the
// time each button change was handed to the device.
// Prints one line per shift and "key value" lines; nothing passes or fails.
#include <libevdev/libevdev.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PolledTimer.h"
#include "output/ButtonPresses.h"
#include "output/OneKeyboard.h"
#include "output/ShapedButtons.h"
#include "platform/uinput/UinputController.h"
#include "platform/uinput/UinputSink.h"
#include "tests/vm/VmDevices.h"

namespace {

using namespace korvanta;
using namespace std::chrono_literals;
using Wall = std::chrono::steady_clock;

struct Change {
    ShiftButton button;
    bool down;
    double ms;
};

// A lever's shifts at their times: 'U' up, 'D' down.
struct Pattern {
    const char* name;
    std::vector<std::pair<int, char>> shifts;
};
const Pattern kPatterns[] = {
    {"steps", {{0, 'U'}, {200, 'U'}, {400, 'U'}, {600, 'D'}}},
    {"six_to_one", {{0, 'D'}, {0, 'D'}, {0, 'D'}, {0, 'D'}, {0, 'D'}}},
    {"turns", {{0, 'U'}, {10, 'D'}, {20, 'U'}, {30, 'D'}}},
};

// Stamps each change as it is handed to the device (no /dev/uinput).
class StampingPort final : public ButtonPort {
public:
    explicit StampingPort(std::function<double()> now) : now_(std::move(now)) {}
    void setButton(ShiftButton button, bool down) override { changes.push_back({button, down, now_()}); }
    std::vector<Change> changes;

private:
    std::function<double()> now_;
};

// The fewest looks of a reader every periodMs that fall into [from, to), over every phase.
int fewestLooks(double from, double to, double periodMs) {
    int fewest = 1 << 30;
    for (double phase = 0; phase < periodMs; phase += 0.25) {
        const double first = from + std::fmod(phase - std::fmod(from, periodMs) + periodMs, periodMs);
        int n = 0;
        for (double t = first; t < to; t += periodMs) ++n;
        fewest = std::min(fewest, n);
    }
    return fewest;
}

// Plays a pattern on the wall clock: `shift` for each shift at its time, `turn` at every turn of
// the loop, until every shift can have gone out and 200 ms more.
void play(const Pattern& p, const std::function<void(char)>& shift, const std::function<void()>& turn) {
    const auto start = Wall::now();
    std::size_t next = 0;
    const auto end = start + std::chrono::milliseconds(p.shifts.back().first + 200) +
                     std::chrono::milliseconds(kSameKeyAgainMs + kKeyTimerMs) * p.shifts.size();
    while (Wall::now() < end) {
        for (; next < p.shifts.size() && start + std::chrono::milliseconds(p.shifts[next].first) <= Wall::now(); ++next)
            shift(p.shifts[next].second);
        turn();
        std::this_thread::sleep_for(200us);
    }
}

std::string fixed(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ms);
    return text;
}

void report(const char* source, const Pattern& p, const std::vector<Change>& changes) {
    struct Press {
        ShiftButton button;
        double down, up = -1;
    };
    std::vector<Press> presses;
    for (const Change& c : changes) {
        if (c.down) {
            presses.push_back({c.button, c.ms});
        } else {
            for (auto it = presses.rbegin(); it != presses.rend(); ++it)
                if (it->button == c.button && it->up < 0) {
                    it->up = c.ms;
                    break;
                }
        }
    }
    std::printf("== %s, pattern %s: %zu shifts, %zu presses\n", source, p.name, p.shifts.size(), presses.size());
    std::printf("shift button press_ms frames60 frames30 gap_ms frames60 frames30 after_last_press_ms\n");
    double least60 = 1e9, least30 = 1e9;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const Press& pr = presses[i];
        const double len = pr.up - pr.down;
        const int down60 = fewestLooks(pr.down, pr.up, 1000.0 / 60), down30 = fewestLooks(pr.down, pr.up, 1000.0 / 30);
        least60 = std::min<double>(least60, down60);
        least30 = std::min<double>(least30, down30);
        std::string gap = "-", up60 = "-", up30 = "-";
        for (std::size_t j = i + 1; j < presses.size(); ++j)
            if (presses[j].button == pr.button) {
                gap = fixed(presses[j].down - pr.up);
                const int a = fewestLooks(pr.up, presses[j].down, 1000.0 / 60),
                          b = fewestLooks(pr.up, presses[j].down, 1000.0 / 30);
                up60 = std::to_string(a);
                up30 = std::to_string(b);
                least60 = std::min<double>(least60, a);
                least30 = std::min<double>(least30, b);
                break;
            }
        const std::string after = i == 0 ? "-" : fixed(pr.down - presses[i - 1].down);
        std::printf("%zu %s %.2f %d %d %s %s %s %s\n", i + 1, pr.button == ShiftButton::Up ? "up" : "down", len,
                    down60, down30, gap.c_str(), up60.c_str(), up30.c_str(), after.c_str());
    }
    std::printf("controller_%s_fewest_frames_60 %.0f\n", p.name, least60);
    std::printf("controller_%s_fewest_frames_30 %.0f\n", p.name, least30);
}

}  // namespace

int main() {
    std::printf("shortest press %u ms, shortest gap %u ms, release timer %u ms\n", kShortestPressMs,
                kShortestGapMs, kKeyTimerMs);
    std::string why;
    const bool uinput = platform::linux_keys::uinputOpens(&why);
    if (!uinput) std::printf("no virtual controller here (%s): ButtonPresses on the wall clock\n", why.c_str());
    for (const Pattern& p : kPatterns) {
        auto timer = std::make_unique<bench::PolledTimer>(kKeyTimerMs);
        bench::PolledTimer* raw = timer.get();
        if (!uinput) {
            const auto start = Wall::now();
            StampingPort port([start] { return std::chrono::duration<double, std::milli>(Wall::now() - start).count(); });
            ButtonPresses presses(port, platform::systemClock(), std::move(timer));
            play(p, [&](char s) { presses.press(s == 'U' ? ShiftButton::Up : ShiftButton::Down); }, [&] { raw->poll(); });
            report("ButtonPresses on the wall clock", p, port.changes);
            continue;
        }
        auto sink = std::make_unique<ShapedButtons>(platform::linux_keys::openUinputController(),
                                                    platform::systemClock(), std::move(timer));
        test::EvdevReader reader(test::findInputNode(std::string(platform::linux_keys::kVirtualControllerName), 5s));
        if (!reader.ok()) {
            std::printf("controller_failed cannot read its node\n");
            return 1;
        }
        std::vector<Change> changes;
        const auto read = [&] {
            while (auto e = reader.next(0ms))
                if (e->type == EV_KEY)
                    changes.push_back({e->code == platform::linux_keys::controllerButtonCode(ShiftButton::Up)
                                           ? ShiftButton::Up
                                           : ShiftButton::Down,
                                       e->value != 0, e->kernelMs});
        };
        play(p, [&](char s) { s == 'U' ? sink->shiftUp() : sink->shiftDown(); }, [&] {
            raw->poll();
            read();
        });
        read();
        report("uinput controller, kernel time stamps", p, changes);
    }
}
