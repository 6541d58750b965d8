// The virtual controller as a Windows game under Wine reads it: Wine's bus driver makes it a
// DirectInput game controller of type joystick (not a gamepad, no XInput pad), with two buttons,
// and a game that reads it once per frame, at 60 and at 30 Hz, sees one press per shift, in
// order, both in DirectInput's buffered data and in the state it looks at each frame. The
// reader is tests/vm/wine-controller/ControllerProbe.cpp; the prefix (booted on the host) and the
// probe come from scripts/test.d/40-vm (KORVANTA_VM_WINE_PREFIX, KORVANTA_VM_WINE_PROBE).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PolledTimer.h"
#include "output/OneKeyboard.h"
#include "output/ShapedButtons.h"
#include "platform/uinput/UinputController.h"
#include "tests/platform/linux/FrameCases.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
namespace lk = platform::linux_keys;
using Wall = std::chrono::steady_clock;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // written on Windows' terms
        lines.push_back(line);
    }
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& l : lines)
        if (l == wanted) return true;
    return false;
}

TEST(WineController, DirectInputSeesAJoystickAndOnePressPerShift) {
    if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
    const std::string prefix = env("KORVANTA_VM_WINE_PREFIX"), probe = env("KORVANTA_VM_WINE_PROBE");
    if (prefix.empty() || probe.empty())
        GTEST_SKIP() << "KORVANTA_VM_WINE_PREFIX and KORVANTA_VM_WINE_PROBE name the Wine prefix and the probe "
                        "(scripts/test.d/40-vm)";
    const std::string dir = ::testing::TempDir() + "korvanta-wine-controller";
    // A writable prefix: its registry copied, drive_c a tree of links into the read-only one.
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir + "/prefix && cp -a " + prefix + "/*.reg " + prefix +
                           "/.update-timestamp " + prefix + "/dosdevices " + dir + "/prefix/ && cp -as \"$(realpath " +
                           prefix + "/drive_c)\" " + dir + "/prefix/drive_c")
                              .c_str()),
              0);

    // The controller exists before Wine starts, as when a player chose it before the game.
    auto timer = std::make_unique<bench::PolledTimer>(kKeyTimerMs);
    bench::PolledTimer* presses = timer.get();
    auto sink = std::make_unique<ShapedButtons>(lk::openUinputController(), platform::systemClock(), std::move(timer));
    ASSERT_TRUE(sink->active()) << sink->status();

    const std::string record = dir + "/probe.txt";
    const int rates[] = {60, 30};
    const auto started = Wall::now();
    const std::string command = "cd " + dir + " && WINEPREFIX=" + dir +
                                "/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine " +
                                probe + " 'Z:" + record + "' '" + std::string(lk::kVirtualControllerName) +
                                "' 8 60 30 </dev/null >" + dir + "/wine.log 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto waitFor = [&](const std::string& wanted, std::chrono::seconds limit) {
        for (const auto until = Wall::now() + limit; Wall::now() < until; std::this_thread::sleep_for(100ms)) {
            const auto lines = linesOf(record);
            if (has(lines, wanted)) return true;
            if (has(lines, "missing")) return false;
        }
        return false;
    };
    const bool ready = waitFor("ready 60", 600s);
    std::cout << "Wine's probe ready after "
              << std::chrono::duration_cast<std::chrono::seconds>(Wall::now() - started).count() << " s\n";
    for (const std::string& l : linesOf(record))
        if (l.rfind("device ", 0) == 0 || l.rfind("xinput ", 0) == 0) std::cout << "  " << l << "\n";
    ASSERT_TRUE(ready) << "the probe found no controller named " << lk::kVirtualControllerName << "\n"
                       << run("tail -n 20 " + dir + "/wine.log");

    // Shifts as a lever makes them, then time for the last release.
    const std::vector<std::pair<int, char>> lever = {{0, 'U'},    {300, 'U'},  {600, 'D'},  {900, 'D'},
                                                     {900, 'D'},  {900, 'D'},  {1500, 'U'}, {1510, 'D'}};
    std::vector<std::string> expected;
    for (const auto& [at, shift] : lever) expected.push_back(shift == 'U' ? "B0" : "B1");
    for (const int hz : rates) {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        if (hz != rates[0]) ASSERT_TRUE(waitFor("ready " + std::to_string(hz), 60s)) << "no frames at " << hz << " Hz";
        // Wine's bus driver reports the device's state a moment after the probe acquired it.
        std::this_thread::sleep_for(2s);
        const auto begin = Wall::now();
        std::size_t next = 0;
        while (Wall::now() - begin < 2500ms) {
            for (; next < lever.size() && begin + std::chrono::milliseconds(lever[next].first) <= Wall::now(); ++next)
                lever[next].second == 'U' ? sink->shiftUp() : sink->shiftDown();
            presses->poll();
            std::this_thread::sleep_for(200us);
        }
        EXPECT_TRUE(waitFor("end " + std::to_string(hz), 120s)) << "the frames at " << hz << " Hz did not end";

        // This rate's lines: from its ready to its end.
        std::vector<Heard> heard;
        std::vector<TimedKey> timed;
        std::vector<Look> looks;
        bool inside = false, overflow = false;
        for (const std::string& l : linesOf(record)) {
            if (l == "ready " + std::to_string(hz)) inside = true;
            if (l == "end " + std::to_string(hz)) inside = false;
            if (!inside) continue;
            overflow = overflow || l == "overflow";
            std::istringstream in(l);
            double ms = 0;
            std::string word;
            if (!(in >> ms >> word)) continue;
            if (word == "button") {
                int button = -1;
                std::string state;
                in >> button >> state;
                heard.push_back({"B" + std::to_string(button), state == "down"});
                timed.push_back({heard.back().key, heard.back().down, ms});
            } else if (word == "look") {
                Look look{ms, {}};
                for (std::string b; in >> b;)
                    if (b != "-") look.down.push_back(b);
                looks.push_back(std::move(look));
            }
        }
        EXPECT_FALSE(overflow);
        EXPECT_EQ(pressFaults(heard, expected), std::vector<std::string>{}) << "buffered data: " << describe(heard);
        EXPECT_EQ(lookFaults(looks, expected), std::vector<std::string>{})
            << "the state once per frame: saw " << describe(pressesSeen(looks));
        const PressLengths lengths = pressLengths(timed);
        std::vector<double> frameGaps;
        for (std::size_t i = 1; i < looks.size(); ++i) frameGaps.push_back(looks[i].ms - looks[i - 1].ms);
        std::sort(frameGaps.begin(), frameGaps.end());
        std::cout << "DirectInput under Wine at " << hz << " Hz: " << looks.size() << " frames, frame gap median "
                  << (frameGaps.empty() ? 0 : frameGaps[frameGaps.size() / 2]) << " ms, max "
                  << (frameGaps.empty() ? 0 : frameGaps.back()) << " ms; presses";
        for (double v : lengths.pressMs) std::cout << " " << v;
        std::cout << " ms; gaps before a re-press";
        for (double v : lengths.gapMs) std::cout << " " << v;
        std::cout << " ms (DirectInput's time stamps)\n";
    }
    EXPECT_TRUE(waitFor("done", 60s)) << "the probe did not finish";

    const auto lines = linesOf(record);
    const std::string name = std::string(lk::kVirtualControllerName);
    EXPECT_TRUE(has(lines, "device name=" + name + " type=joystick buttons=2 axes=2"))
        << "DirectInput does not list it as a joystick with 2 buttons and 2 axes";
    EXPECT_TRUE(has(lines, "xinput pads=0")) << "it shows up as an XInput pad";
    std::system(("WINEPREFIX=" + dir + "/prefix wineserver -k 2>/dev/null").c_str());
}

}  // namespace
}  // namespace korvanta::test
