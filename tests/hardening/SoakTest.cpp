// One hour at the desk on virtual time: random lever movement, gear keys and steps, function-test
// runs, settings changes, and Arduino shifts to a pseudo-terminal through the real termios
// backend, with every key event recorded. A reference written here from the behaviour alone runs
// in step with it and predicts every shift, every key event with its time, every byte on the
// serial line and the arrows; the process ends the hour with the descriptors it began with and
// no key held.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/Shifter.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/posix/PosixComm.h"
#include "tests/hardening/Harness.h"
#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/PtyPair.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/SteppingClock.h"

namespace korvanta {
namespace {

using test::InputCall;
using platform::KEYEVENTF_KEYUP;
using platform::WM_KEYDOWN;
using platform::WM_KEYUP;

constexpr platform::WindowHandle kWindow = 0x5EED;

// ---------------------------------------------------------------------------------------------
// The reference. Positions along R, N, 1 … 6 are 0 … 7; -1 is "no gear yet". Timers follow the
// rules: a tick fires at its due time or, when a handler ran over it, once right after; enabling
// an enabled timer keeps its phase; due ticks run earliest first, ties in creation order. The
// 20 ms watch has no clock of its own: it ticks right after every second DXCheck tick, counted
// afresh when it is enabled, the DXCheck tick that may be running not counted.
// An Arduino shift to the port that exists reads the tick count twelve times (once at the start,
// then until it moved on by more than 10), and the stepping clock moves 1 ms per read; the
// PostMessage method waits 100 ms.

struct RefSettings {
    bool arduino = false, dinput = true, postKey = true, keybd = true, postMessage = true;
    std::string comPort = "1";
};

struct ConversionFailed {};

class Reference {
public:
    enum { DXCheck, check_GangDrinnen, Wait4Leerlauf, Schaltinfo_ausblenden, Test, kTimers };

    Reference() {
        enable(DXCheck, true);
        enable(check_GangDrinnen, true);
        timer_[check_GangDrinnen].count = 0;  // started with the poll: both count from start-up
    }

    std::bitset<128> held;
    RefSettings settings;
    std::int64_t now = 0;
    int current = 1;  // N
    int last = -1;
    bool up = false, down = false;  // the arrows
    std::vector<test::NotedShift> shifts;
    std::vector<InputCall> events;
    std::string bytes;  // to the Arduino
    int errors = 0;

    void advanceTo(std::int64_t target) {
        for (;;) {
            int next = -1;
            for (int i = 0; i < kTimers; ++i)
                if (i != check_GangDrinnen && timer_[i].on && timer_[i].due <= target && (next < 0 || timer_[i].due < timer_[next].due))
                    next = i;
            if (next < 0) break;
            Clock& t = timer_[next];
            now = std::max(now, t.due);
            t.due += t.interval;
            if (t.due < now) t.due = now + t.interval;  // ran over: once now, then a fresh period
            guard([&] { tick(next); });
            if (next == DXCheck && timer_[check_GangDrinnen].on && ++timer_[check_GangDrinnen].count >= 2) {
                timer_[check_GangDrinnen].count = 0;
                guard([&] { tick(check_GangDrinnen); });
            }
        }
        now = std::max(now, target);
    }

    void gear(int position) { guard([&] { select(position); }); }
    void stepUp() { guard([&] { if (current >= 0 && current <= 6) select(current + 1); }); }
    void stepDown() { guard([&] { if (current >= 1 && current <= 7) select(current - 1); }); }
    void starten() {
        enable(Test, true);
        enable(Wait4Leerlauf, false);
        enable(check_GangDrinnen, false);
    }
    void beenden() {
        enable(Test, false);
        enable(Wait4Leerlauf, true);
        enable(check_GangDrinnen, true);
    }

private:
    struct Clock {
        int interval;
        bool on = false;
        std::int64_t due = 0;
        int count = 0;  // the watch's DXCheck ticks since its last tick or its enabling
    };
    std::array<Clock, kTimers> timer_{{{10}, {20}, {2000}, {250}, {2000}}};

    void enable(int i, bool on) {
        if (on && !timer_[i].on) {
            timer_[i].due = now + timer_[i].interval;
            timer_[i].count = -1;
        }
        timer_[i].on = on;
    }

    template <class F>
    void guard(F f) {
        try {
            f();
        } catch (const ConversionFailed&) {
            ++errors;
        }
    }

    std::optional<int> engaged() const {
        for (int button = 9; button <= 15; ++button)
            if (held[static_cast<std::size_t>(button - 1)]) return button == 15 ? 0 : button - 7;
        return std::nullopt;
    }

    void tick(int which) {
        switch (which) {
        case DXCheck:
            if (const auto g = engaged()) select(*g);
            break;
        case check_GangDrinnen:
            if (!engaged()) enable(Wait4Leerlauf, true);
            break;
        case Wait4Leerlauf:
            if (engaged()) break;
            select(1);
            enable(Wait4Leerlauf, false);
            break;
        case Schaltinfo_ausblenden:
            up = down = false;
            enable(Schaltinfo_ausblenden, false);
            break;
        case Test:
            if (current != 7) stepUp();
            else stepDown();
            break;
        }
    }

    void select(int g) {
        last = current;
        current = g;
        if (last < 0 || (g != last + 1 && g != last - 1)) return;
        const bool isUp = g == last + 1;
        (isUp ? up : down) = true;
        shifts.push_back({now, isUp});
        action(isUp);
        enable(Schaltinfo_ausblenden, true);
    }

    void key(unsigned vk, unsigned scan, std::uint32_t flags) {
        events.push_back(test::keybd(vk, scan, flags, static_cast<std::uint32_t>(now)));
    }
    void message(unsigned msg, unsigned vk) {
        events.push_back(test::message(kWindow, msg, vk, 1, static_cast<std::uint32_t>(now)));
    }

    void action(bool isUp) {
        const unsigned vk = isUp ? 0x73 : 0x72, dik = isUp ? 0x3E : 0x3D;
        const RefSettings& s = settings;
        if (s.arduino) {
            const std::string& text = s.comPort;
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) throw ConversionFailed{};
            if (std::stoi(text) == 1) {
                bytes.push_back(isUp ? 'p' : 'm');
                now += 12;
            }
        }
        if (s.dinput) key(0, dik, 0);
        if (s.postKey) {
            key(vk, dik, 0);
            key(vk, dik, KEYEVENTF_KEYUP);
        }
        if (s.keybd) key(vk, dik & 0x7F, 0);
        if (s.postMessage) {
            message(WM_KEYDOWN, vk);
            events.push_back(test::pause(100, static_cast<std::uint32_t>(now)));
            now += 100;
            key(vk, dik & 0x7F, KEYEVENTF_KEYUP);
            key(vk, dik & 0x7F, KEYEVENTF_KEYUP);
            message(WM_KEYUP, vk);
            message(WM_KEYUP, vk);
            key(0, dik, KEYEVENTF_KEYUP);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The system under test: the real shifter and shift actions, the termios backend with COM 1 at a
// pseudo-terminal (every other number leads nowhere), the recording input.

struct Desk {
    test::PtyPair pty;
    test::VirtualTime time;
    test::SteppingClock actionClock{time};  // the Arduino drain reads it until it moves on
    test::RecordingInput input{time};
    std::unique_ptr<platform::CommApi> comm = platform::createPosixComm([slave = pty.slavePath()](int n) {
        return n == 1 ? std::vector<std::string>{slave} : std::vector<std::string>{"/nonexistent/tty" + std::to_string(n)};
    });
    DefaultEmulationSettings settings;
    ShiftActions actions{settings, input, *comm, actionClock, kWindow};
    test::NotingRouter router{actions, [this] { return time.now(); }};
    test::GuardedTimers timers{time};
    test::FakeLever lever;
    Shifter shifter{timers, lever, router};
    int commandErrors = 0;
    std::string received;

    void command(const std::function<void()>& run) { test::guarded(commandErrors, run); }
    void collect(int firstMs = 0, int settleMs = 0) {
        for (const std::uint8_t b : pty.readMaster(firstMs, settleMs)) received.push_back(static_cast<char>(b));
    }
};

std::bitset<128> leverHeld(int position) {  // 0 R, 1 N, 2 … 7 gears 1 … 6
    std::bitset<128> b;
    if (position == 0) b.set(14);
    if (position >= 2) b.set(static_cast<std::size_t>(8 + position - 2));
    return b;
}

Gear gearAt(int position) { return static_cast<Gear>(position); }

TEST(Soak, OneHourAtTheDeskMatchesTheReferenceKeepsItsDescriptorsAndLeavesNoKeyHeld) {
    constexpr std::int64_t kHour = 3600LL * 1000;
    Desk desk;
    ASSERT_TRUE(desk.pty.ok()) << desk.pty.error();
    // The board's port echoes nothing, also before Korvanta first sets it up.
    termios raw = desk.pty.slaveTermios();
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(desk.pty.slave(), TCSANOW, &raw), 0);
    Reference ref;
    const auto descriptorsBefore = test::openDescriptors();

    std::mt19937 rng(4711);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::array<std::string, 8> ports{"1", "1", "1", "01", "2", "", "0", "99"};
    int leverPos = 1;
    std::int64_t t = 0;
    while (t < kHour) {
        t += pick(1, 120);
        desk.time.advance(t - desk.time.now());
        ref.advanceTo(t);
        // What the window shows after every stretch of time.
        const GearState& s = desk.shifter.model.state();
        ASSERT_EQ(s.akt_Gang, textOf(gearAt(ref.current))) << "at " << ref.now;
        ASSERT_EQ(s.letzter_Gang, ref.last < 0 ? std::string(" ") : textOf(gearAt(ref.last))) << "at " << ref.now;
        ASSERT_EQ(s.hochgeschaltet, ref.up) << "at " << ref.now;
        ASSERT_EQ(s.runtergeschaltet, ref.down) << "at " << ref.now;
        ASSERT_EQ(desk.time.now(), ref.now);
        ASSERT_EQ(desk.router.shifts.size(), ref.shifts.size()) << "at " << ref.now;

        const int what = pick(0, 99);
        if (what < 40) {  // the lever: a neighbour, any gear, or through neutral
            leverPos = what < 25 ? std::clamp(leverPos + (pick(0, 1) ? 1 : -1), 0, 7) : pick(0, 7);
            desk.lever.held = ref.held = leverHeld(leverPos);
        } else if (what < 46) {  // two lever buttons at once
            desk.lever.held = ref.held = leverHeld(leverPos) | leverHeld(pick(2, 7));
        } else if (what < 58) {  // a gear key
            const int g = pick(0, 7);
            desk.command([&] { desk.shifter.model.Gang(gearAt(g)); });
            ref.gear(g);
        } else if (what < 72) {  // "A" or "Y"
            if (pick(0, 1)) {
                desk.command([&] { desk.shifter.model.But_Hochschalten(); });
                ref.stepUp();
            } else {
                desk.command([&] { desk.shifter.model.But_Runterschalten(); });
                ref.stepDown();
            }
        } else if (what < 74) {
            desk.shifter.functionTest.starten();
            ref.starten();
        } else if (what < 77) {
            desk.shifter.functionTest.beenden();
            ref.beenden();
        } else if (what < 81) {  // the settings window
            RefSettings n;
            n.arduino = pick(0, 9) < 8;
            n.dinput = pick(0, 1);
            n.postKey = pick(0, 1);
            n.keybd = pick(0, 1);
            n.postMessage = pick(0, 3) == 0;
            n.comPort = ports[static_cast<std::size_t>(pick(0, static_cast<int>(ports.size()) - 1))];
            ref.settings = n;
            desk.settings.arduino = n.arduino;
            desk.settings.dinput = n.dinput;
            desk.settings.postKey = n.postKey;
            desk.settings.keybd = n.keybd;
            desk.settings.postMessage = n.postMessage;
            desk.settings.comPort = n.comPort;
        } else if (what < 84) {  // the board answers something
            ASSERT_TRUE(desk.pty.writeMaster({'o', 'k'}));
        }
        desk.collect();
    }

    // The end of the day: lever in neutral, test stopped, the defaults back; one shift each way
    // releases whatever the key-only settings left held.
    desk.lever.held = ref.held = {};
    desk.shifter.functionTest.beenden();
    ref.beenden();
    desk.settings = DefaultEmulationSettings{};
    ref.settings = RefSettings{};
    for (int g : {4, 5, 4}) {
        desk.command([&] { desk.shifter.model.Gang(gearAt(g)); });
        ref.gear(g);
    }
    desk.collect(2000, 100);

    ASSERT_EQ(desk.router.shifts, ref.shifts);
    const auto events = desk.input.events();
    ASSERT_EQ(events.size(), ref.events.size());
    for (std::size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i], ref.events[i]) << "event " << i;
    ASSERT_EQ(desk.received.size(), ref.bytes.size());
    const auto differ = std::mismatch(desk.received.begin(), desk.received.end(), ref.bytes.begin());
    EXPECT_EQ(differ.first, desk.received.end()) << "byte " << (differ.first - desk.received.begin());
    EXPECT_EQ(desk.timers.errors + desk.commandErrors, ref.errors);
    EXPECT_GT(ref.errors, 0) << "the hour should meet an empty COM port";
    EXPECT_GE(ref.bytes.size(), 10000u) << "the hour should send at least 10,000 Arduino shifts";
    EXPECT_EQ(test::openDescriptors(), descriptorsBefore);

    test::KeyLedger keys;
    for (const InputCall& call : desk.input.calls()) keys.apply(call);
    EXPECT_EQ(keys.faults, std::vector<std::string>{});
    EXPECT_EQ(keys.held(), std::vector<unsigned>{});
    RecordProperty("shifts", static_cast<int>(ref.shifts.size()));
    RecordProperty("arduino_bytes", static_cast<int>(ref.bytes.size()));
}

}  // namespace
}  // namespace korvanta
