#pragma once
// Shifts in real time at the test game (Game.cpp beside this file), for every case of one table:
// a combination of the four key methods and a pair of keys. The same driver runs on Linux
// (Korvanta's Linux key path into the game under Wine, tests/wine) and on Windows (the Win32
// backend under Wine, tests/windows); only the keys' backend differs. Each case runs the real
// gear model, with skipped gears on, over the real shift actions, on the wall clock:
//
//     N → 5 (no shift), 5 → 3 (two down shifts), 3 → 4 (up), 4 → 6 (two up), 6 → 1 (five down)
//
// with a random pause of 150 to 450 ms between the moves, so that the game's per-frame readers
// meet the shifts at every phase. What the game must have seen is left to
// tests/windows/app/check_shifts.py: for each case the driver writes one line
//
//     NAME from=LINE to=LINE keys=VK/DIK,VK/DIK expect=VK,VK,…
//
// naming the record's lines of the case, the chosen keys with the DirectInput code a Windows game
// reads for each, and the key of every shift in order.
//
//   driver RECORD MANIFEST [--bench N] [--only TEXT] [--case NAME]…
//
// --bench N: instead of the table, N single shifts (up and down in turn) per combination of the
// methods with F4 and F3, for bench/windows. --only: the cases whose name contains TEXT. --case:
// the case of that exact name (repeatable), to run cases again.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PolledTimer.h"
#include "core/GearModel.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "platform/InputApi.h"
#include "output/OneKeyboard.h"
#include "engine/Router.h"
#include "tests/support/output/ScriptedComm.h"

namespace korvanta::game {

struct Methods {
    const char* name;
    bool dinput, postKey, keybd, postMessage;
};

// Every combination of the four methods.
inline constexpr Methods kMethods[] = {
    {"NoMethod", false, false, false, false},
    {"PostMessage", false, false, false, true},
    {"Keybd", false, false, true, false},
    {"Keybd_PostMessage", false, false, true, true},
    {"PostKey", false, true, false, false},
    {"PostKey_PostMessage", false, true, false, true},
    {"PostKey_Keybd", false, true, true, false},
    {"PostKey_Keybd_PostMessage", false, true, true, true},
    {"DirectX", true, false, false, false},
    {"DirectX_PostMessage", true, false, false, true},
    {"DirectX_Keybd", true, false, true, false},
    {"DirectX_Keybd_PostMessage", true, false, true, true},
    {"DirectX_PostKey", true, true, false, false},
    {"DirectX_PostKey_PostMessage", true, true, false, true},
    {"DirectX_PostKey_Keybd", true, true, true, false},
    {"Defaults", true, true, true, true},
};

struct Keys {
    const char* name;
    std::uint8_t up, down;        // virtual keys, as the settings window hands them over
    std::uint8_t upDik, downDik;  // what a Windows game's DirectInput reads for them
};

inline constexpr Keys kF4F3{"F4_F3", 0x73, 0x72, 0x3E, 0x3D};
inline constexpr Keys kChosenKeys[] = {
    {"K_L", 'K', 'L', 0x25, 0x26},
    {"Up_Down", 0x26, 0x28, 0xC8, 0xD0},  // E0 keys: DIK_UP, DIK_DOWN, not the keypad's 8 and 2
};
// The chosen keys with the methods that reach a game each in their own way.
inline constexpr const char* kChosenKeyMethods[] = {"Defaults", "DirectX", "PostKey", "Keybd"};

struct Case {
    std::string name;
    Methods methods;
    Keys keys;
};

inline std::vector<Case> cases() {
    std::vector<Case> out;
    for (const Methods& m : kMethods) out.push_back({std::string(kF4F3.name) + "_" + m.name, m, kF4F3});
    for (const Keys& k : kChosenKeys)
        for (const Methods& m : kMethods)
            for (const char* name : kChosenKeyMethods)
                if (std::strcmp(m.name, name) == 0) out.push_back({std::string(k.name) + "_" + m.name, m, k});
    return out;
}

// What the platform gives the driver: the keys' backend, fresh for each case (so that whatever a
// case left held is released when it ends), and a turn of its event handling.
class GameKeys {
public:
    virtual ~GameKeys() = default;
    virtual platform::InputApi& input() = 0;
    virtual platform::WindowHandle mainWindow() = 0;
    // Runs what is due: the backend's own timers, window messages.
    virtual void poll() = 0;
};

struct Platform {
    std::function<std::unique_ptr<GameKeys>()> keys;
    // After a case, outside its lines: lets go of whatever the case left down at the game.
    std::function<void(const Keys&)> releaseLeftovers;
};

inline std::size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

namespace detail {

using Wall = std::chrono::steady_clock;

// Polls the timers and the platform until `ms` have passed and no shift waits.
inline void settle(GameKeys& keys, GearModel& model, std::vector<bench::PolledTimer*> timers, int ms) {
    const auto until = Wall::now() + std::chrono::milliseconds(ms);
    while (Wall::now() < until || model.pendingShifts() != 0 || keys.input().keysWaiting() != 0) {
        for (bench::PolledTimer* t : timers) t->poll();
        keys.poll();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

inline std::string hex(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02x", v);
    return s;
}

// A move of the lever: the gear it goes to and the shifts that makes, signed.
struct Move {
    void (GearModel::*gear)();
    int steps;  // signed shifts the move makes (up > 0)
};

}  // namespace detail

// Runs the cases; returns the process's exit status. The manifest is written as the cases end.
inline int runShiftCases(int argc, char** argv, const Platform& platform) {
    using namespace detail;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RECORD MANIFEST [--bench N] [--only TEXT] [--case NAME]...\n", argv[0]);
        return 2;
    }
    const std::string record = argv[1];
    std::ofstream manifest(argv[2]);
    int bench = 0;
    std::string only;
    std::vector<std::string> named;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 == argc) {
            std::fprintf(stderr, "%s wants a value\n", argv[i]);
            return 2;
        }
        if (std::strcmp(argv[i], "--bench") == 0)
            bench = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--case") == 0)
            named.push_back(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!manifest || lineCount(record) == 0) {
        std::fprintf(stderr, "cannot write %s or read %s\n", argv[2], record.c_str());
        return 2;
    }

    std::vector<Case> table;
    if (bench > 0)
        for (const Methods& m : kMethods) table.push_back({m.name, m, kF4F3});
    else
        table = cases();
    const unsigned seed = static_cast<unsigned>(Wall::now().time_since_epoch().count());
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseMs(150, 450);
    std::printf("pauses between moves from seed %u\n", seed);

    const std::vector<Move> moves =
        bench > 0 ? std::vector<Move>{}
                  : std::vector<Move>{{&GearModel::Gang_5, 0}, {&GearModel::Gang_3, -2}, {&GearModel::Gang_4, 1},
                                      {&GearModel::Gang_6, 2}, {&GearModel::Gang_1, -5}};
    for (const Case& c : table) {
        if (!only.empty() && c.name.find(only) == std::string::npos) continue;
        if (!named.empty() && std::find(named.begin(), named.end(), c.name) == named.end()) continue;
        DefaultEmulationSettings settings;
        settings.upKey = c.keys.up;
        settings.downKey = c.keys.down;
        settings.dinput = c.methods.dinput;
        settings.postKey = c.methods.postKey;
        settings.keybd = c.methods.keybd;
        settings.postMessage = c.methods.postMessage;

        const std::size_t from = lineCount(record) + 1;
        std::vector<std::uint8_t> shifts;
        {
            const std::unique_ptr<GameKeys> keys = platform.keys();
            test::ScriptedComm comm;  // the Arduino is off: the port is never opened
            ShiftActions actions(settings, keys->input(), comm, platform::systemClock(), keys->mainWindow());
            bench::PolledTimer arrow(250), pause(kSkippedGearPauseMs);
            Router router(actions, [] { return Gear::N; });  // no policy: every shift goes out
            GearModel model(arrow, router);
            model.setPauseTimer(pause);
            model.setSkippedGears(true);
            const std::vector<bench::PolledTimer*> timers{&arrow, &pause};
            // The message method talks only to Korvanta's own window: alone it presses nothing.
            const bool pressesKeys = c.methods.dinput || c.methods.postKey || c.methods.keybd;
            const auto step = [&](const Move& m) {
                (model.*m.gear)();
                for (int i = 0; pressesKeys && i < (m.steps < 0 ? -m.steps : m.steps); ++i)
                    shifts.push_back(m.steps > 0 ? c.keys.up : c.keys.down);
                settle(*keys, model, timers, pauseMs(random));
            };
            if (bench > 0) {
                model.Gang_3();
                for (int i = 0; i < bench; ++i) step(i % 2 == 0 ? Move{&GearModel::Gang_4, 1} : Move{&GearModel::Gang_3, -1});
            } else {
                for (const Move& m : moves) step(m);
            }
            settle(*keys, model, timers, 300);
        }
        const std::size_t to = lineCount(record) + 1;
        platform.releaseLeftovers(c.keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        std::string expect;
        for (std::uint8_t vk : shifts) expect += (expect.empty() ? "" : ",") + hex(vk);
        manifest << c.name << " from=" << from << " to=" << to << " keys=" << hex(c.keys.up) << "/"
                 << hex(c.keys.upDik) << "," << hex(c.keys.down) << "/" << hex(c.keys.downDik)
                 << " expect=" << expect << std::endl;
        std::printf("%s: %zu shifts, record lines %zu to %zu\n", c.name.c_str(), shifts.size(), from, to - 1);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace korvanta::game
