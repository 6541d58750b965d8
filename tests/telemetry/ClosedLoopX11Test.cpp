// The closed loop for real, per format, as Korvanta runs it: the engine reads a lever through its
// 10 ms poll, its shifts pass the loop and go through the real shift actions (the default key
// methods) and the XTest keyboard backend to the simulated game's focused window on a private
// Xvfb; the format is chosen in the window "Spiel-Rückmeldung", the game's telemetry comes back
// over UDP on 127.0.0.1 through UdpTelemetry on Qt's event loop; the main window says what the
// loop does. Quick lever moves that the game's 250 ms shift time partly loses, a restart, a pause,
// a second sender with another gear, and a car with five gears (its count reaching the engine where
// the format tells it): after each rest the game's gear is the lever's (or the car's top). Every
// format, Assetto Corsa with its handshake, and Codemasters' legacy UDP once more through
// "Automatisch". With the loop off the same drive ends out of step, and the test prints by how much.
// Beside it, a game deaf to keys for a moment and one with an automatic gearbox.
// Real time: about 40 s per row, six minutes in all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Clock.h"
#include "output/OneKeyboard.h"
#include "platform/linux/LinuxInput.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/UdpTelemetry.h"
#include "tests/support/FakeLever.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/simgame/SimGameProcess.h"
#include "tests/support/telemetry/GamePackets.h"
#include "tests/support/x11/XvfbServer.h"
#include "ui/Unit1.h"
#include "ui/GameWindow.h"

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

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freePort() {
    test::LoopbackPort p;
    return p.port();
}

// Korvanta's engine, listener and windows at the game on `display`; the format chosen in
// "Spiel-Rückmeldung" (none: the default, no telemetry).
struct Korvanta {
    // `port`: where to listen, or for a format that asks the game, the game's port. With
    // `automatic` every default port is mapped to a free one, and Assetto Corsa's to `port`.
    Korvanta(const std::string& display, std::optional<Format> format, bool automatic = false, std::uint16_t port = 0) {
        platform::LinuxInputOptions options;
        options.backend = platform::linux_keys::BackendChoice::XTest;
        options.display = display;
        options.clock = &platform::systemClock();
        input = platform::createLinuxInput(std::move(options));
        auto device = std::make_unique<test::FakeLever>();
        lever = device.get();
        engine = std::make_unique<Engine>(Engine::Backends{*input, comm, platform::systemClock(), timers, onError, {}, {},
                                                           &input->keys()},
                                          std::move(device));
        udp = std::make_unique<platform::UdpTelemetry>([this](GameGear g) { engine->gameGear(g); }, onError);
        udp->setOnCarGears([this](int gears) { engine->setGameCarGears(gears); });
        platform::UdpTelemetry::PortMap ports;
        for (std::uint16_t p : telemetry::automaticPorts()) ports.emplace_back(p, freePort());
        ports.emplace_back(telemetry::infoOf(Format::assettoCorsa).defaultPort, port ? port : freePort());
        udp->setAutomaticPorts(ports);
        main = std::make_unique<TForm1>(*engine, onError);
        game = new GameWindow(*engine, *udp, main.get());
        main->setGameWindow(game);
        ui::GameChoices c;
        c.format = automatic ? std::nullopt : format;
        c.automatic = automatic;
        c.port = port ? port : freePort();
        game->apply(c);
    }
    ~Korvanta() {
        main.reset();
        udp.reset();
        engine.reset();
    }
    Gear leverGear() const { return *gearOfText(engine->state().akt_Gang); }
    // What the main window says under the gate (shown or not: the window itself is not on screen).
    std::string notice() const { return main->Rueckmeldung->isHidden() ? "" : main->Rueckmeldung->text().toStdString(); }

    std::vector<std::string> errors;
    platform::ErrorHandler onError = [this](const std::string& e) { errors.push_back(e); };
    platform::QtTimerFactory timers{onError};
    std::unique_ptr<platform::LinuxInput> input;
    test::ScriptedComm comm;
    test::FakeLever* lever = nullptr;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<platform::UdpTelemetry> udp;
    std::unique_ptr<TForm1> main;
    GameWindow* game = nullptr;
};

struct Drive {
    int rests = 0;
    int outOfStep = 0;
    int worst = 0;
    long corrections = 0;
};

std::string textOfPlace(int place) { return GameGear::fromPlace(place)->text(); }

Drive drive(const std::string& display, Format f, bool loop, bool automatic = false) {
    const telemetry::FormatInfo& info = telemetry::infoOf(f);
    const bool asksGame = info.transport == telemetry::Transport::askGame;
    const std::uint16_t gamePort = asksGame ? freePort() : 0;
    Korvanta k(display, loop ? std::optional<Format>(f) : std::nullopt, automatic, gamePort);
    // Without the loop the game still sends, to a port nobody reads.
    const std::uint16_t port = asksGame    ? gamePort
                               : !loop     ? freePort()
                               : automatic ? k.udp->portFor(info.defaultPort)
                                           : k.udp->port();
    EXPECT_TRUE(!loop || k.udp->listening()) << k.game->Status->text().toStdString();
    const char* key = info.key;
    test::SimGameProcess game(KORVANTA_SIMGAME, display,
                              {"--shift-ms", "250", "--send", std::string(key) + ":" + std::to_string(port)});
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
            k.lever->engage(g);
            spinFor(120);
        }
        if (r == 4) {
            spinFor(600);  // still paused: nothing to correct, and the window says why
            if (loop) EXPECT_EQ(k.notice().rfind("Keine Daten vom Spiel", 0), 0u) << k.notice();
            game.tell("resume");
        }
        if (r == 1 && !asksGame) {
            // A second sender on the port, with another gear: counted, never followed.
            test::LoopbackPort stray;
            for (int i = 0; i < 20; ++i) {
                stray.sendTo(port, test::packets::gearPacket(test::packets::kKinds[static_cast<int>(f)], 0));
                spinFor(30);
            }
        }
        spinFor(3500);
        if (r == 2) {
            game.tell("restart");
            spinFor(6000);  // N → 6th: six corrections, each after the game's shift and the settle time
        }
        const std::string shown = game.gear();
        const int lever = static_cast<int>(k.leverGear());
        int place = 1;
        for (int p = 0; p < 12; ++p)
            if (textOfPlace(p) == shown) place = p;
        ++d.rests;
        d.outOfStep += place != lever;
        d.worst = std::max(d.worst, std::abs(place - lever));
        if (loop) {
            EXPECT_EQ(shown, textOf(static_cast<Gear>(lever))) << telemetry::infoOf(f).name << " after run " << r;
            EXPECT_EQ(k.notice(), "Spiel im Gang des Hebels.") << " after run " << r;
        } else {
            EXPECT_EQ(k.notice(), "") << "nothing about the game's gear without telemetry";
        }
    }
    d.corrections = k.engine->gameSync().corrections;
    if (loop) {
        // A car with five gears. Where the format tells the car's gears, the lever's 6 is the
        // car's 5 and sends no key; elsewhere it is tried a few times, then shown as refused.
        game.tell("top 5");
        k.lever->engage(Gear::G3);
        spinFor(120);
        for (Gear g : {Gear::G4, Gear::G5}) {
            k.lever->engage(g);
            spinFor(400);
        }
        spinFor(kSettleMs + 1000);
        EXPECT_EQ(game.gear(), "5");
        const long before = k.engine->gameSync().corrections;
        const int keysBefore = game.keyPresses();
        EXPECT_GE(keysBefore, 0);
        k.lever->engage(Gear::G6);
        spinFor(3 * (kSettleMs + 300) + 1000);
        EXPECT_EQ(game.gear(), "5");
        if (info.tellsCarGears) {
            EXPECT_EQ(game.keyPresses(), keysBefore) << "no key for the lever's 6 in a five-gear car";
            EXPECT_EQ(k.engine->gameSync().corrections, before);
            EXPECT_EQ(k.leverGear(), Gear::G5);
            EXPECT_EQ(k.notice(), "Spiel im Gang des Hebels.");
        } else {
            EXPECT_EQ(k.notice(), "Das Spiel nimmt Gang 6 nicht an – es bleibt in 5.");
            EXPECT_LE(k.engine->gameSync().corrections - before, kMaxTries + 2);
        }
        EXPECT_GT(k.udp->stats().packets.gears, 100u);
        EXPECT_EQ(k.engine->gameCarGears(), info.tellsCarGears ? 5 : 0) << "the car's gears, through the listener";
        if (!asksGame) EXPECT_GE(k.udp->stats().otherSender, 20u);
        if (automatic) EXPECT_EQ(k.udp->heard(), f);
    }
    EXPECT_TRUE(k.errors.empty());
    return d;
}

struct Row {
    Format format;
    bool automatic = false;
};

class ClosedLoopAtTheGame : public ::testing::TestWithParam<Row> {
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
    const Format f = GetParam().format;
    const Drive closed = drive(xvfb->display(), f, true, GetParam().automatic);
    std::printf("%-16s%s closed loop: %d of %d rests out of step, %ld corrections\n", telemetry::infoOf(f).name,
                GetParam().automatic ? " (Automatisch)" : "", closed.outOfStep, closed.rests, closed.corrections);
    EXPECT_EQ(closed.outOfStep, 0);
    EXPECT_GT(closed.corrections, 0);  // the drive did lose shifts, and the loop made up for them
}

// The game deaf to keys for 2 s while its packets flow: the lever's 3 → 4 and every correction
// of it are lost and the loop gives 4 up; the lever's 5 and 6 still reach the game. Then an
// automatic gearbox: a few corrections, then the loop leaves it alone and says so; the lever's
// next move brings both together again. About 20 s.
TEST_F(ClosedLoopAtTheGame, KeysLostForAMomentAndAGameThatShiftsByItself) {
    Korvanta k(xvfb->display(), Format::f1);
    ASSERT_TRUE(k.udp->listening());
    test::SimGameProcess game(KORVANTA_SIMGAME, xvfb->display(),
                              {"--shift-ms", "250", "--send", "f1:" + std::to_string(k.udp->port())});
    ASSERT_NE(game.expect("ready"), "");
    spinFor(300);
    for (Gear g : {Gear::G1, Gear::G2, Gear::G3}) {
        k.lever->engage(g);
        spinFor(500);
    }
    spinFor(1000);
    ASSERT_EQ(game.gear(), "3");
    game.tell("deaf 2000");
    k.lever->engage(Gear::G4);
    spinFor(2800);  // the third correction goes out about 1.2 s after the move, deaf until 2 s
    EXPECT_EQ(game.gear(), "3");  // everything sent was lost
    EXPECT_EQ(k.notice(), "Das Spiel nimmt Gang 4 nicht an – es bleibt in 3.");
    for (Gear g : {Gear::G5, Gear::G6}) {
        k.lever->engage(g);
        spinFor(600);
    }
    spinFor(2500);
    EXPECT_EQ(game.gear(), "6");
    EXPECT_EQ(k.notice(), "Spiel im Gang des Hebels.");

    k.lever->engage(Gear::G5);
    spinFor(1500);
    ASSERT_EQ(game.gear(), "5");
    const long before = k.engine->gameSync().corrections;
    game.tell("auto 700");
    spinFor(8000);
    EXPECT_LE(k.engine->gameSync().corrections - before, kMaxOwnShiftCorrections);
    EXPECT_EQ(k.notice(),
              "Das Spiel schaltet selbst (Automatik oder Schaltwippen) – Korvanta gleicht erst wieder ab, wenn der "
              "Hebel bewegt wird.");
    game.tell("auto 0");
    k.lever->engage(Gear::G4);
    spinFor(3000);
    EXPECT_EQ(game.gear(), "4");
    EXPECT_EQ(k.notice(), "Spiel im Gang des Hebels.");
    EXPECT_TRUE(k.errors.empty());
}

TEST(ClosedLoopAtTheGameOff, TheSameDriveEndsOutOfStep) {
    test::XvfbServer xvfb;
    const Drive open = drive(xvfb.display(), Format::f1, false);
    std::printf("open loop:        %d of %d rests out of step, by up to %d gears\n", open.outOfStep, open.rests,
                open.worst);
    EXPECT_GT(open.outOfStep, 0);
    EXPECT_EQ(open.corrections, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ClosedLoopAtTheGame,
                         ::testing::Values(Row{Format::outGauge}, Row{Format::forza}, Row{Format::f1},
                                           Row{Format::codemasters}, Row{Format::eaWrc}, Row{Format::projectCars},
                                           Row{Format::assettoCorsa}, Row{Format::codemasters, true}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(telemetry::infoOf(info.param.format).key) +
                                    (info.param.automatic ? "_automatic" : "");
                         });

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    // The windows need no screen; the keys go to the game's Xvfb.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
