// The engine on its own: no window, virtual time, a controller the test plugs in and out, the
// recording keyboard. What a window would show is what the engine tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Controller.h"
#include "engine/Engine.h"
#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/output/SteppingClock.h"

namespace korvanta::test {
namespace {

// A controller over the test's lever: plugged in or not, with a button count; its arrival and
// removal are told only when asked, never from a read.
class PluggedLever final : public Controller {
public:
    explicit PluggedLever(FakeLever& lever) : lever_(lever) {}
    bool plugged = true;
    int buttons = 16;

    bool Button(int n) override { return seen_ && n <= buttons && lever_.Button(n); }
    int buttonCount() const override { return buttons; }
    bool attached() override {
        if (seen_ != plugged) change_ = seen_ = plugged;
        return seen_;
    }
    std::optional<bool> followConnection() override {
        attached();
        return std::exchange(change_, std::nullopt);
    }
    std::string eventNode() const override { return seen_ ? "/dev/input/event7" : ""; }

private:
    FakeLever& lever_;
    bool seen_ = true;
    std::optional<bool> change_;
};

// The watch on the controller's events: the nodes it was pointed at, and a way to fire it.
struct Watch final : platform::EventWatch {
    std::vector<std::string>* nodes;
    std::function<void(bool)> changed;
    bool watch(const std::string& node) override {
        nodes->push_back(node);
        return true;
    }
};

struct Rig {
    VirtualTime time;
    FakeLever lever;
    RecordingInput input{time};
    ScriptedComm comm;
    std::vector<std::string> nodes;
    Watch* watch = nullptr;
    PluggedLever* device = nullptr;
    std::vector<bool> shifts, told;
    SteppingClock steppingClock{time};
    Engine engine;

    // `stepping`: the clock moves on as it is read, so that the Arduino's busy drain ends.
    explicit Rig(bool stepping = false)
        : engine({input, comm, stepping ? static_cast<platform::Clock&>(steppingClock) : time, time, {},
                  [this](std::function<void(bool)> changed) {
                      auto w = std::make_unique<Watch>();
                      w->nodes = &nodes;
                      w->changed = std::move(changed);
                      watch = w.get();
                      return w;
                  },
                  {}},
                 plugIn()) {
        engine.setOnShifted([this](bool up) { shifts.push_back(up); });
        engine.setOnDevice([this](bool connected) { told.push_back(connected); });
    }
    std::unique_ptr<ButtonRead> plugIn() {
        auto d = std::make_unique<PluggedLever>(lever);
        device = d.get();
        return d;
    }
    int keyPresses() const {
        int n = 0;
        for (const InputCall& c : input.calls())
            n += c.op == InputOp::keybd_event && c.vk == 0 && !(c.flags & platform::KEYEVENTF_KEYUP);
        return n;
    }
};

TEST(Engine, TheLeverShiftsThroughTheKeyMethodsWithoutAWindow) {
    Rig rig;
    rig.lever.engage(Gear::G1);
    rig.time.advance(10);
    rig.lever.engage(Gear::G2);
    rig.time.advance(200);
    EXPECT_EQ(rig.shifts, (std::vector<bool>{true, true}));  // N → 1, 1 → 2
    EXPECT_EQ(rig.keyPresses(), 2) << "one scan-code press per shift with the default methods";
    EXPECT_EQ(rig.engine.state().akt_Gang, "2");
    EXPECT_TRUE(rig.engine.state().Connected);
}

// A key port that records the whole presses and releases that reach it; a key is its scan code.
class RecordingPort final : public KeyboardPort {
public:
    explicit RecordingPort(VirtualTime& time) : time_(time) {}
    struct Heard {
        std::uint16_t code;
        bool down;
        std::uint32_t at;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    std::optional<KeyStroke> strokeFor(std::uint8_t, std::uint8_t scan, std::uint32_t flags) override {
        if (scan == 0) return std::nullopt;
        return KeyStroke{scan, scan, (flags & platform::KEYEVENTF_KEYUP) == 0};
    }
    void send(const KeyStroke& s) override { heard.push_back({s.code, s.down, static_cast<std::uint32_t>(time_.now())}); }
    std::uint8_t scanFor(std::uint16_t code) override { return static_cast<std::uint8_t>(code); }

private:
    VirtualTime& time_;
};

// With the host's key port the engine shapes the keys itself: the methods' events of a shift
// reach the port as one press, released after the message step's pause, which waits on the
// keyboard's timer; the host's InputApi gets the layout questions and the messages, never a key
// event and never a sleep.
TEST(Engine, WithAKeyPortEachShiftReachesItAsOnePressAndTheHostOnlyItsMessages) {
    VirtualTime time;
    FakeLever lever;
    RecordingInput input{time};
    ScriptedComm comm;
    RecordingPort port{time};
    std::vector<bool> shifts;
    {
        Engine engine({input, comm, time, time, {}, {}, {}, &port}, std::make_unique<PluggedLever>(lever));
        engine.setMainWindow(7);
        engine.setOnShifted([&](bool up) { shifts.push_back(up); });
        lever.engage(Gear::G1);
        time.advance(10);
        ASSERT_EQ(shifts, std::vector<bool>{true});
        const auto shifted = static_cast<std::uint32_t>(time.now());
        time.advance(200);
        EXPECT_EQ(port.heard, (std::vector<RecordingPort::Heard>{{platform::DIK_F4, true, shifted},
                                                                 {platform::DIK_F4, false, shifted + 100}}));
        EXPECT_TRUE(engine.heldKeys().empty());
        for (const InputCall& call : input.calls()) {
            EXPECT_NE(call.op, InputOp::keybd_event) << "a key event went to the host's InputApi";
            EXPECT_NE(call.op, InputOp::Sleep) << "the message step's pause slept";
        }
        EXPECT_EQ(input.events(), (std::vector<InputCall>{message(7, platform::WM_KEYDOWN, platform::VK_F4, 1, shifted),
                                                          message(7, platform::WM_KEYUP, platform::VK_F4, 1, shifted),
                                                          message(7, platform::WM_KEYUP, platform::VK_F4, 1, shifted)}));
    }
    EXPECT_EQ(port.heard.size(), 2u) << "nothing was left down for the end to release";
}

// The car's gears from the telemetry: kept, told once per change, shifting nothing by itself.
TEST(Engine, TheCarsGearsAreKeptAndToldWhenTheyChange) {
    Rig rig;
    std::vector<int> told;
    rig.engine.setOnGameCarGears([&](int gears) { told.push_back(gears); });
    EXPECT_EQ(rig.engine.gameCarGears(), 0);
    for (int gears : {5, 5, 4, 0, 0}) rig.engine.setGameCarGears(gears);
    EXPECT_EQ(told, (std::vector<int>{5, 4, 0}));
    EXPECT_EQ(rig.engine.gameCarGears(), 0);
    rig.time.advance(100);
    EXPECT_EQ(rig.keyPresses(), 0);
}

TEST(Engine, AButtonEventReadsTheLeverAtOnce) {
    Rig rig;
    ASSERT_NE(rig.watch, nullptr);
    EXPECT_EQ(rig.nodes, std::vector<std::string>{"/dev/input/event7"});
    rig.lever.engage(Gear::G1);
    rig.watch->changed(false);  // between two ticks
    EXPECT_EQ(rig.engine.state().akt_Gang, "1");
    EXPECT_EQ(rig.shifts, std::vector<bool>{true});
}

// Pulled out: the next tick says so, the watch lets go of the node; back with fewer buttons than
// the lever's: named, silent; back whole: read again.
TEST(Engine, TheControllerGoingAndComingBackIsToldApartFromTheReads) {
    Rig rig;
    rig.lever.engage(Gear::R);
    rig.time.advance(10);
    rig.device->plugged = false;
    rig.time.advance(10);
    EXPECT_EQ(rig.told, std::vector<bool>{false});
    EXPECT_TRUE(rig.engine.state().notConnected2);
    EXPECT_EQ(rig.nodes.back(), "");
    rig.device->buttons = 12;
    rig.device->plugged = true;
    rig.time.advance(10);
    EXPECT_EQ(rig.told, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig.engine.missingButton(), 15);
    EXPECT_EQ(rig.nodes.back(), "/dev/input/event7");
    EXPECT_FALSE(rig.engine.state().Connected) << "R's button is missing: the lever reads nothing";
    rig.device->plugged = false;
    rig.time.advance(10);
    rig.device->buttons = 16;
    rig.device->plugged = true;
    rig.time.advance(10);  // opened again after the tick's read, and read in the same tick
    EXPECT_EQ(rig.told, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(rig.engine.missingButton(), 0);
    EXPECT_EQ(rig.engine.state().akt_Gang, "R");
    EXPECT_TRUE(rig.engine.state().Connected);
}

// A sequential game behind the engine's shifts: its gear between `lowest` and 8th, shifts it
// drops while `deaf`, and its telemetry every 16 ms while `sending`.
struct GameBehind {
    explicit GameBehind(Rig& rig) : rig_(rig) {
        rig.engine.setOnShifted([this](bool up) {
            ++received;
            if (deaf) return;
            place = std::clamp(place + (up ? 1 : -1), lowest, 9);
        });
        packets_->setOnTimer([this] {
            if (sending) rig_.engine.gameGear(*GameGear::fromPlace(place));
        });
    }
    int place = static_cast<int>(Gear::N);
    int lowest = static_cast<int>(Gear::R);
    bool deaf = false, sending = true;
    int received = 0;

private:
    Rig& rig_;
    std::unique_ptr<Timer> packets_ = rig_.time.createTimer(16, true);
};

// Telemetry chosen: a shift the game dropped is made good once everything settled; the game in
// another gear after a restart is brought back; silent packets open the loop at once.
TEST(Engine, WithTelemetryTheGameIsBroughtToTheLeversGear) {
    Rig rig;
    GameBehind game(rig);
    std::vector<GameSyncStatus::State> states;
    rig.engine.setOnGameSync([&](const GameSyncStatus& s) {
        if (states.empty() || states.back() != s.state) states.push_back(s.state);
    });
    rig.engine.setGameSync(true);
    rig.time.advance(100);
    EXPECT_EQ(rig.engine.gameSync().state, GameSyncStatus::State::holding) << "the lever in N";

    rig.lever.engage(Gear::G1);
    rig.time.advance(30);
    game.deaf = true;  // the game's own shift still runs: 1 → 2 is lost
    rig.lever.engage(Gear::G2);
    rig.time.advance(30);
    game.deaf = false;
    rig.lever.engage(Gear::G3);
    rig.time.advance(30);
    EXPECT_EQ(game.place, static_cast<int>(Gear::G2)) << "one shift lost";
    rig.time.advance(kSettleMs + 200);
    EXPECT_EQ(game.place, static_cast<int>(Gear::G3));
    EXPECT_EQ(rig.engine.gameSync().corrections, 1);

    game.place = static_cast<int>(Gear::N);  // a restart
    rig.time.advance(3 * kSettleMs + 500);
    EXPECT_EQ(game.place, static_cast<int>(Gear::G3));
    EXPECT_EQ(rig.engine.gameSync().corrections, 4);

    game.sending = false;  // paused: the loop opens and sends nothing more
    const int received = game.received;
    rig.time.advance(kStaleMs + 20);
    EXPECT_EQ(rig.engine.gameSync().state, GameSyncStatus::State::noGameGear);
    game.place = static_cast<int>(Gear::G1);
    rig.time.advance(2000);
    EXPECT_EQ(game.received, received);
    EXPECT_EQ(states.front(), GameSyncStatus::State::noGameGear) << "until the first packet";
    EXPECT_NE(std::find(states.begin(), states.end(), GameSyncStatus::State::correcting), states.end());

    rig.engine.setGameSync(false);  // the default: no corrections, packets or not
    game.sending = true;
    rig.time.advance(2000);
    EXPECT_EQ(game.received, received);
    EXPECT_EQ(rig.engine.gameSync().state, GameSyncStatus::State::off);
}

// The loop runs exactly while a format is chosen and the listener listens.
TEST(Engine, TheLoopRunsOnlyWithAFormatChosenAndTheListenerListening) {
    struct Row {
        bool chosen, listening;
        GameSyncStatus::State state;
    };
    for (const Row row : {Row{false, false, GameSyncStatus::State::off}, Row{false, true, GameSyncStatus::State::off},
                          Row{true, false, GameSyncStatus::State::off},
                          Row{true, true, GameSyncStatus::State::noGameGear}}) {
        Rig rig;
        rig.engine.setTelemetry(row.chosen, row.listening);
        EXPECT_EQ(rig.engine.gameSyncChosen(), row.chosen && row.listening);
        EXPECT_EQ(rig.engine.gameSync().state, row.state) << row.chosen << row.listening;
    }
}

// "Gang abgleichen" from every gear the game can be in to the lever's gear, for each lowest gear:
// afterwards the game stands in the lever's gear (or its lowest, when the lever is below it).
TEST(Engine, ResyncBringsTheGameFromAnyGearToTheLevers) {
    for (LowestGear lowest : {LowestGear::R, LowestGear::N, LowestGear::first}) {
        const int bottom = static_cast<int>(gearOf(lowest));
        for (int lever = 0; lever < kGearCount; ++lever) {
            for (int start = bottom; start <= 9; ++start) {
                Rig rig;
                GameBehind game(rig);
                game.sending = false;
                game.lowest = bottom;
                rig.lever.engage(static_cast<Gear>(lever));
                rig.time.advance(10);
                rig.time.advance(2100);  // N is taken after its 2 s
                game.place = start;
                rig.engine.setLowestGear(lowest);
                int told = -1;
                rig.engine.setOnResync([&](int remaining) { told = remaining; });
                rig.engine.startResync();
                rig.time.advance(20 * kResyncSpacingMs);
                EXPECT_EQ(told, 0);
                EXPECT_EQ(game.place, std::max(lever, bottom))
                    << "lowest " << bottom << ", lever " << lever << ", game from " << start;
            }
        }
    }
}

// A lever move ends the resync (its plan aimed at the old gear); the wheel's resync button starts
// it once per press; learning takes a new button, never a lever button or one held at the start.
TEST(Engine, ResyncFromTheWheelAndCancelledByTheLever) {
    Rig rig;
    GameBehind game(rig);
    rig.lever.engage(Gear::G3);
    rig.time.advance(10);

    rig.lever.press(2);  // held when learning begins
    rig.time.advance(10);
    std::vector<int> learned;
    rig.engine.learnResyncButton([&](int b) { learned.push_back(b); });
    rig.lever.press(10);  // a lever button (gear 2): never learned
    rig.time.advance(20);
    rig.lever.release(10);
    rig.time.advance(500);
    EXPECT_TRUE(learned.empty());
    ASSERT_EQ(rig.engine.state().akt_Gang, "3");
    const int before = game.received;
    rig.lever.release(2);
    rig.time.advance(20);
    rig.lever.press(2);  // let go and pressed again: a press now
    rig.time.advance(10);
    EXPECT_EQ(learned, std::vector<int>{2});
    EXPECT_EQ(game.received, before) << "the press that taught the button starts nothing";
    rig.engine.setResyncButton(2);
    rig.time.advance(100);
    EXPECT_EQ(game.received, before) << "still the same press";
    rig.lever.release(2);
    rig.time.advance(10);

    rig.lever.press(2);
    rig.time.advance(10);
    EXPECT_EQ(rig.engine.resyncRemaining(), resyncPlan(Gear::G3, LowestGear::R).downs +
                                                  resyncPlan(Gear::G3, LowestGear::R).ups - 1);
    for (int t = 0; t < 3000 && game.received - before < 3; t += 10) rig.time.advance(10);
    const int sent = game.received - before;
    ASSERT_EQ(sent, 3);
    ASSERT_GT(rig.engine.resyncRemaining(), 0);
    rig.lever.engage(Gear::G4);  // the lever moves: the rest is dropped, the move itself shifts
    rig.time.advance(kResyncSpacingMs * 20);
    EXPECT_EQ(rig.engine.resyncRemaining(), 0);
    EXPECT_EQ(game.received - before, sent + 1);
}

// Without a wheel: the function test's gear is the goal, and its steps wait while the plan runs;
// with the Arduino ticked the plan goes out as its bytes.
TEST(Engine, ResyncWithTheFunctionTestAndWithTheArduino) {
    {
        Rig rig;
        GameBehind game(rig);
        rig.engine.startFunctionTest();
        rig.time.advance(2000 * 3 + 10);  // N → 1 → 2 → 3
        ASSERT_EQ(rig.engine.state().akt_Gang, "3");
        game.place = static_cast<int>(Gear::G5);
        rig.engine.startResync();
        for (int t = 0; t < 20000 && rig.engine.resyncRemaining() > 0; t += 10) rig.time.advance(10);
        ASSERT_EQ(rig.engine.resyncRemaining(), 0);
        EXPECT_EQ(rig.engine.state().akt_Gang, "3") << "no step while the plan ran";
        EXPECT_EQ(game.place, static_cast<int>(Gear::G3));
        rig.time.advance(2100);
        EXPECT_EQ(rig.engine.state().akt_Gang, "4") << "the function test goes on";
        EXPECT_EQ(game.place, static_cast<int>(Gear::G4));
        rig.engine.endFunctionTest();
        rig.engine.startResync();
        rig.time.advance(20 * (kResyncSpacingMs + 100));
        rig.time.advance(4000);
        EXPECT_FALSE(rig.engine.state().Testrun) << "ended before the plan: stays ended";
    }
    Rig rig(true);
    DefaultEmulationSettings arduino;
    arduino.arduino = true;
    arduino.dinput = arduino.postKey = arduino.keybd = arduino.postMessage = false;
    rig.engine.setSettings(&arduino);
    rig.lever.engage(Gear::G1);
    rig.time.advance(10);
    rig.comm.tx.clear();
    rig.engine.startResync();
    rig.time.advance(20 * (kResyncSpacingMs + 100));
    const ResyncPlan plan = resyncPlan(Gear::G1, LowestGear::R);
    std::string expected(static_cast<std::size_t>(plan.downs), 'm');
    expected.append(static_cast<std::size_t>(plan.ups), 'p');
    EXPECT_EQ(std::string(rig.comm.tx.begin(), rig.comm.tx.end()), expected);
    rig.engine.setSettings(nullptr);
}

}  // namespace
}  // namespace korvanta::test
