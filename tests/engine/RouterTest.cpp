// The router on its own: policies asked in slot order with the lever's gear, what each verdict
// does, and the way the sink's error leaves; then the engine's real policies (the loop, "Gang
// abgleichen") and the origins the makers give their shifts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/FunctionTest.h"
#include "core/GameSync.h"
#include "core/Resync.h"
#include "engine/Router.h"
#include "tests/support/RecordingRouter.h"
#include "tests/support/ShifterRig.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {
namespace {

struct Sink final : ShiftSink {
    std::vector<Shift> sent;
    bool fail = false;
    void send(const Shift& shift) override {
        if (fail) throw std::runtime_error("COM");
        sent.push_back(shift);
    }
};

// A policy that notes what it was asked and answers as told.
struct Noting final : ShiftPolicy {
    Noting(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    std::string name;
    std::vector<std::string>& log;
    Verdict answer = Verdict::pass;
    Gear seenLever = Gear::R;
    Verdict consider(const Shift&, Gear lever) override {
        log.push_back(name);
        seenLever = lever;
        return answer;
    }
    void leverMoved(Gear) override { log.push_back(name + " moved"); }
};

constexpr Shift kLeverUp{ShiftDirection::up, ShiftOrigin::lever};

struct Rig {
    Sink sink;
    Gear lever = Gear::G3;
    Router router{sink, [this] { return lever; }};
    std::vector<std::string> log;
    std::vector<Shift> told;
    Noting top{"topGear", log}, loop{"loop", log}, resync{"resync", log};
    Rig() {
        // Set out of order: the slots decide the order, not the calls.
        router.setPolicy(Router::Slot::resync, &resync);
        router.setPolicy(Router::Slot::loop, &loop);
        router.setPolicy(Router::Slot::topGear, &top);
        router.setOnSent([this](const Shift& s) { told.push_back(s); });
    }
};

TEST(Router, AsksEveryPolicyInSlotOrderWithTheLeversGearThenTheSink) {
    Rig rig;
    rig.router.route(kLeverUp);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"topGear", "loop", "resync"}));
    EXPECT_EQ(rig.loop.seenLever, Gear::G3);
    EXPECT_EQ(rig.sink.sent, std::vector<Shift>{kLeverUp});
    EXPECT_EQ(rig.told, std::vector<Shift>{kLeverUp});
    rig.log.clear();
    rig.router.leverMoved(Gear::G4);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"topGear moved", "loop moved", "resync moved"}));
}

TEST(Router, AHoldOrADropStopsTheShiftWhereItIsAndAHeldShiftIsAskedAnewWhenLetGo) {
    for (const Verdict stop : {Verdict::hold, Verdict::drop}) {
        Rig rig;
        rig.loop.answer = stop;
        rig.router.route(kLeverUp);
        EXPECT_EQ(rig.log, (std::vector<std::string>{"topGear", "loop"}));
        EXPECT_TRUE(rig.sink.sent.empty());
        EXPECT_TRUE(rig.told.empty());
    }
    Rig rig;
    rig.top.answer = Verdict::hold;
    rig.router.route(kLeverUp);
    rig.top.answer = Verdict::pass;  // the policy lets it go: it hands it on again
    rig.lever = Gear::G4;
    rig.router.route(kLeverUp);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"topGear", "topGear", "loop", "resync"}));
    EXPECT_EQ(rig.loop.seenLever, Gear::G4) << "judged with the lever as it is when it goes";
    EXPECT_EQ(rig.sink.sent.size(), 1u);
}

TEST(Router, TheSinksErrorLeavesThroughTheMakerAndNothingIsToldSent) {
    Rig rig;
    rig.sink.fail = true;
    EXPECT_THROW(rig.router.route(kLeverUp), std::runtime_error);
    EXPECT_TRUE(rig.told.empty());
}

// The engine's loop policy: a closed, settled loop drops the lever shift that would take the game
// away from the lever's gear, and lets the loop's corrections and the resync's plan through.
TEST(Router, TheLoopDropsOnlyTheModelsShiftsThatLeaveTheLeversGear) {
    VirtualTime time;
    Sink sink;
    Gear lever = Gear::G3;
    Router router(sink, [&] { return lever; });
    GameSync sync(time, router);
    router.setPolicy(Router::Slot::loop, &sync);
    sync.setEnabled(true);
    router.leverMoved(Gear::G3);
    const auto packets = [&](Gear game, int ms) {  // the game's telemetry at 60 Hz
        for (int t = 0; t < ms; t += 16) {
            sync.gameGear(GameGear(game));
            time.advance(16);
        }
    };
    packets(Gear::G3, kSettleMs + 32);  // settled, in step
    ASSERT_EQ(sync.status().state, GameSyncStatus::State::inStep);
    // The lever still shows 3: an up shift would take the settled game away from it.
    for (const ShiftOrigin origin : {ShiftOrigin::lever, ShiftOrigin::functionTest}) {
        router.route(Shift{ShiftDirection::up, origin});
        EXPECT_TRUE(sink.sent.empty()) << static_cast<int>(origin);
        packets(Gear::G3, kSettleMs + 32);  // settled again
    }
    for (const ShiftOrigin origin : {ShiftOrigin::correction, ShiftOrigin::resync}) {
        router.route(Shift{ShiftDirection::up, origin});
        ASSERT_FALSE(sink.sent.empty());
        EXPECT_EQ(sink.sent.back().origin, origin);
    }
    sink.sent.clear();
    packets(Gear::G3, kSettleMs + 32);
    // The game falls to 2 by itself: once settled, the loop's correction comes through the router.
    packets(Gear::G2, kSettleMs + 32);
    EXPECT_EQ(sink.sent, (std::vector<Shift>{{ShiftDirection::up, ShiftOrigin::correction}}));
}

// "Gang abgleichen" as a policy: its shifts carry their origin, and a lever move drops the rest.
TEST(Router, ALeverMoveDropsThePlanOfGangAbgleichen) {
    VirtualTime time;
    Sink sink;
    Router router(sink, [] { return Gear::G2; });
    Resync resync(time, router);
    router.setPolicy(Router::Slot::resync, &resync);
    resync.start(Gear::G2, LowestGear::R);
    time.advance(kResyncSpacingMs);
    EXPECT_EQ(sink.sent.size(), 2u);
    for (const Shift& s : sink.sent) EXPECT_EQ(s, (Shift{ShiftDirection::down, ShiftOrigin::resync}));
    router.leverMoved(Gear::G3);
    EXPECT_FALSE(resync.running());
    time.advance(10 * kResyncSpacingMs);
    EXPECT_EQ(sink.sent.size(), 2u);
}

// The gear model gives its shifts the origin of the selection, also to the later shifts of a
// skipped-gear move; the function test's steps say that they are its own.
TEST(Router, TheGearModelsShiftsCarryTheirOrigin) {
    ShifterRig rig;
    rig.shifter.model.setSkippedGears(true);
    rig.shifter.model.Gang(Gear::G1);
    rig.shifter.model.Gang(Gear::G4, ShiftOrigin::functionTest);
    rig.runTo(100);
    std::vector<ShiftOrigin> origins;
    for (const ShiftRecord& s : rig.router.shifts) origins.push_back(s.origin);
    EXPECT_EQ(origins, (std::vector<ShiftOrigin>{ShiftOrigin::lever, ShiftOrigin::functionTest,
                                                 ShiftOrigin::functionTest, ShiftOrigin::functionTest}));
    rig.router.shifts.clear();
    rig.shifter.functionTest.starten();
    rig.runTo(rig.time.now() + 2000);
    ASSERT_EQ(rig.router.shifts.size(), 1u);
    EXPECT_EQ(rig.router.shifts[0].origin, ShiftOrigin::functionTest);
}

}  // namespace
}  // namespace korvanta::test
