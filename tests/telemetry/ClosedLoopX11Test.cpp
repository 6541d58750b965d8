// The closed loop for real, per format: the gear model's shifts pass GameSync and go through the
// real shift actions (the default key methods) and the XTest keyboard backend to the simulated
// game's focused window on a private Xvfb; the game's telemetry comes back over UDP on 127.0.0.1
// through UdpTelemetry on Qt's event loop; every timer is a Qt timer. Quick lever moves that the
// game's 250 ms shift time partly loses, a restart and a pause: after each rest the game's gear is
// the lever's. With the loop off the same drive ends out of step, and the test prints by how much.
// Real time: about 2 minutes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GameSync.h"
#include "core/GearModel.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/OneKeyboard.h"
#include "platform/linux/LinuxInput.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/UdpTelemetry.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/simgame/SimGameProcess.h"
#include "tests/support/x11/XvfbServer.h"

namespace korvanta {
namespace {

using telemetry::Format;

void spinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Korvanta's pieces as the engine will hold them, at the game on `display`.
struct Korvanta {
    Korvanta(const std::string& display, bool loop) {
        platform::LinuxInputOptions options;
        options.backend = platform::linux_keys::BackendChoice::XTest;
        options.display = display;
        options.keyTimer = timers.createTimer(platform::kKeyTimerMs, false);
        input = platform::createLinuxInput(std::move(options));
        actions = std::make_unique<ShiftActions>(settings, *input, comm, platform::systemClock(), 0);
        sync = std::make_unique<GameSync>(timers, *actions);
        hooks = std::make_unique<GameSyncHooks>(*sync, *actions, [this] { return *gearOfText(model->state().akt_Gang); });
        model = std::make_unique<GearModel>(*arrow, *hooks);
        model->setObserver([this](const GearState& s) { sync->leverGear(*gearOfText(s.akt_Gang)); });
        sync->setEnabled(loop);
    }

    std::vector<std::string> errors;
    platform::QtTimerFactory timers{[this](const std::string& e) { errors.push_back(e); }};
    std::unique_ptr<Timer> arrow = timers.createTimer(250, false);
    std::unique_ptr<platform::LinuxInput> input;
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    std::unique_ptr<ShiftActions> actions;
    std::unique_ptr<GameSync> sync;
    std::unique_ptr<GameSyncHooks> hooks;
    std::unique_ptr<GearModel> model;
    platform::UdpTelemetry udp{[this](GameGear g) { sync->gameGear(g); }, [this](const std::string& e) { errors.push_back(e); }};
};

struct Drive {
    int rests = 0;
    int outOfStep = 0;
    int worst = 0;
    long corrections = 0;
};

std::string textOfPlace(int place) { return GameGear::fromPlace(place)->text(); }

Drive drive(const std::string& display, Format f, bool loop) {
    Korvanta k(display, loop);
    EXPECT_EQ(k.udp.start(f, 0), "");
    const char* key = telemetry::infoOf(f).key;
    test::SimGameProcess game(KORVANTA_SIMGAME, display,
                              {"--shift-ms", "250", "--send", std::string(key) + ":" + std::to_string(k.udp.port())});
    EXPECT_NE(game.expect("ready"), "");
    spinFor(300);
    // Runs of quick moves (120 ms apart: the game loses some), each ended by a rest of 3.5 s; a
    // restart in the third rest, a pause over the fifth run.
    const std::vector<std::vector<Gear>> runs{
        {Gear::G1, Gear::G2, Gear::G3, Gear::G4},
        {Gear::G3, Gear::G2, Gear::G3, Gear::G4, Gear::G5},
        {Gear::G4, Gear::G5, Gear::G6},
        {Gear::G5, Gear::G4, Gear::G3},
        {Gear::G4, Gear::G5},
        {Gear::G4, Gear::G3, Gear::G2, Gear::G1, Gear::G2},
    };
    Drive d;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r == 4) game.tell("pause");
        for (Gear g : runs[r]) {
            k.model->Gang(g);
            spinFor(120);
        }
        if (r == 4) {
            spinFor(600);  // still paused: nothing to correct
            game.tell("resume");
        }
        spinFor(3500);
        if (r == 2) {
            game.tell("restart");
            spinFor(6000);  // N → 6th: six corrections, each after the game's shift and the settle time
        }
        const std::string shown = game.gear();
        const int lever = static_cast<int>(*gearOfText(k.model->state().akt_Gang));
        int place = 1;
        for (int p = 0; p < 12; ++p)
            if (textOfPlace(p) == shown) place = p;
        ++d.rests;
        d.outOfStep += place != lever;
        d.worst = std::max(d.worst, std::abs(place - lever));
        if (loop) {
            EXPECT_EQ(shown, textOf(static_cast<Gear>(lever))) << telemetry::infoOf(f).name << " after run " << r;
        }
    }
    d.corrections = k.sync->status().corrections;
    EXPECT_TRUE(k.errors.empty());
    EXPECT_GT(k.udp.stats().packets.gears, 100u);
    return d;
}

class ClosedLoopAtTheGame : public ::testing::TestWithParam<Format> {
protected:
    static void SetUpTestSuite() { xvfb = new test::XvfbServer; }
    static void TearDownTestSuite() {
        delete xvfb;
        xvfb = nullptr;
    }
    static test::XvfbServer* xvfb;
};
test::XvfbServer* ClosedLoopAtTheGame::xvfb = nullptr;

TEST_P(ClosedLoopAtTheGame, InStepAfterEveryRest) {
    const Format f = GetParam();
    const Drive closed = drive(xvfb->display(), f, true);
    std::printf("%-16s closed loop: %d of %d rests out of step, %ld corrections\n", telemetry::infoOf(f).name,
                closed.outOfStep, closed.rests, closed.corrections);
    EXPECT_EQ(closed.outOfStep, 0);
    EXPECT_GT(closed.corrections, 0);  // the drive did lose shifts, and the loop made up for them
}

TEST(ClosedLoopAtTheGameOff, TheSameDriveEndsOutOfStep) {
    test::XvfbServer xvfb;
    const Drive open = drive(xvfb.display(), Format::f1, false);
    std::printf("open loop:        %d of %d rests out of step, by up to %d gears\n", open.outOfStep, open.rests,
                open.worst);
    EXPECT_GT(open.outOfStep, 0);
    EXPECT_EQ(open.corrections, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ClosedLoopAtTheGame, ::testing::Values(Format::outGauge, Format::forza, Format::f1),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return std::string(telemetry::infoOf(info.param).key);
                         });

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
