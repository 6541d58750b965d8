// The simulated game (tests/support/simgame) proven before Korvanta uses it: on a private Xvfb,
// XTest keys reach its focused window, and the gear it publishes in the three formats (read with
// Korvanta's parsers) follows: shifts taken, shifts ignored while its own shift runs, its top and
// lowest gear, a held key, a restart to N, a pause with no packets.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/Formats.h"
#include "tests/support/simgame/SimGameProcess.h"
#include "tests/support/x11/XDesk.h"
#include "tests/support/x11/XvfbServer.h"

namespace korvanta {
namespace {

using telemetry::Format;
using test::Receiver;

class SimGameTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> args) {
        for (auto& r : receivers) {
            args.push_back("--send");
            args.push_back(std::string(telemetry::infoOf(r->format()).key) + ":" + std::to_string(r->port()));
        }
        game.emplace(KORVANTA_SIMGAME, xvfb.display(), args);
        ASSERT_NE(game->expect("ready"), "") << "the simulated game did not start";
        desk.emplace(xvfb.display());
        ASSERT_TRUE(desk->ok());
        expectAll(GameGear::neutral());
    }
    void expectAll(GameGear g) {
        for (auto& r : receivers)
            EXPECT_TRUE(r->waitFor(g)) << telemetry::infoOf(r->format()).name << " does not show " << g.text();
    }
    void key(const std::string& keysym, const std::string& outcome) {
        desk->key(keysym);
        EXPECT_NE(game->expect("key " + outcome), "") << keysym << ": expected " << outcome;
    }

    test::XvfbServer xvfb;
    // One receiver for each format the game sends to a port (Assetto Corsa's is asked: below).
    std::vector<std::unique_ptr<Receiver>> receivers = [] {
        std::vector<std::unique_ptr<Receiver>> list;
        for (const auto& f : telemetry::formats())
            if (f.transport == telemetry::Transport::listen) list.push_back(std::make_unique<Receiver>(f.format));
        return list;
    }();
    std::optional<test::SimGameProcess> game;
    std::optional<test::XDesk> desk;
};

TEST_F(SimGameTest, ShiftKeysMoveTheGearItPublishesInEachFormat) {
    start({"--shift-ms", "100"});
    key("F4", "up taken");
    expectAll(GameGear(Gear::G1));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        key("F4", "up taken");
    }
    expectAll(GameGear(Gear::G4));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    key("F3", "down taken");
    expectAll(GameGear(Gear::G3));
}

// As Assetto Corsa: silent until asked; a handshake gets the 408-byte reply, a subscription the car
// updates with the gear, a dismissal ends them.
TEST(SimGameAsAssettoCorsa, AnswersTheHandshakeAndSendsUpdatesUntilDismissed) {
    test::XvfbServer xvfb;
    std::uint16_t acPort = 0;
    {
        Receiver probe(Format::outGauge);  // a port that was free a moment ago
        acPort = probe.port();
    }
    test::SimGameProcess game(KORVANTA_SIMGAME, xvfb.display(), {"--send", "ac:" + std::to_string(acPort)});
    ASSERT_NE(game.expect("ready"), "");
    const int client = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(acPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const auto ask = [&](telemetry::AcOperation op) {
        const auto r = telemetry::assettoCorsaRequest(op);
        ASSERT_EQ(::send(client, r.data(), r.size(), 0), 12);
    };
    // Waits for a datagram of `size` bytes; its bytes.
    const auto await = [&](std::size_t size) {
        std::uint8_t buf[2048];
        for (int i = 0; i < 300; ++i) {
            const ssize_t got = ::recv(client, buf, sizeof buf, MSG_DONTWAIT);
            if (got == static_cast<ssize_t>(size)) return std::vector<std::uint8_t>(buf, buf + got);
            if (got < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::vector<std::uint8_t>{};
    };
    ask(telemetry::AcOperation::handshake);
    EXPECT_NE(game.expect("ac handshake"), "");
    EXPECT_TRUE(telemetry::isAssettoCorsaHandshakeReply(await(408)));
    ask(telemetry::AcOperation::subscribeUpdate);
    EXPECT_NE(game.expect("ac subscribe"), "");
    const auto update = await(328);
    ASSERT_FALSE(update.empty());
    const telemetry::Reading r = telemetry::parse(Format::assettoCorsa, update);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.gear(), GameGear::neutral());
    ask(telemetry::AcOperation::dismiss);
    EXPECT_NE(game.expect("ac dismiss"), "");
    ::close(client);
}

TEST_F(SimGameTest, KeysWhileItsOwnShiftRunsAreIgnored) {
    start({"--shift-ms", "400"});
    key("F4", "up taken");
    key("F4", "up busy");
    key("F3", "down busy");
    expectAll(GameGear(Gear::G1));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    key("F4", "up taken");
    expectAll(GameGear(Gear::G2));
}

TEST_F(SimGameTest, ItStopsAtItsTopAndItsLowestGear) {
    start({"--shift-ms", "50", "--top", "5", "--lowest", "N"});
    for (int i = 0; i < 5; ++i) {
        key("F4", "up taken");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    key("F4", "up end");
    expectAll(GameGear(Gear::G5));
    for (int i = 0; i < 5; ++i) {
        key("F3", "down taken");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    key("F3", "down end");  // N is its lowest: no R by shifting down
    expectAll(GameGear::neutral());
}

TEST_F(SimGameTest, AHeldKeyIsOneShift) {
    start({"--shift-ms", "50"});
    Display* d = desk->display();
    const KeyCode f4 = XKeysymToKeycode(d, XStringToKeysym("F4"));
    XTestFakeKeyEvent(d, f4, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the server repeats the key meanwhile
    XTestFakeKeyEvent(d, f4, False, CurrentTime);
    XSync(d, False);
    game->tell("status");
    const std::string status = game->expect("status");
    EXPECT_NE(status.find("taken=1 "), std::string::npos) << status;
    EXPECT_EQ(status.find("repeats=0 "), std::string::npos) << status;  // the server did repeat it
    expectAll(GameGear(Gear::G1));
}

TEST_F(SimGameTest, ARestartPutsItInNeutral) {
    start({"--shift-ms", "50"});
    for (int i = 0; i < 3; ++i) {
        key("F4", "up taken");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    expectAll(GameGear(Gear::G3));
    game->tell("restart");
    EXPECT_NE(game->expect("gear N"), "");
    expectAll(GameGear::neutral());
}

TEST_F(SimGameTest, PausedItIgnoresKeysAndSendsNoPackets) {
    start({"--shift-ms", "50"});
    key("F4", "up taken");
    expectAll(GameGear(Gear::G1));
    game->tell("pause");
    game->tell("status");
    ASSERT_NE(game->expect("status"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto& r : receivers) r->drain();  // what was under way
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key("F4", "up paused");
    for (auto& r : receivers) {
        int count = -1;
        r->drain(&count);
        EXPECT_EQ(count, 0) << telemetry::infoOf(r->format()).name;
    }
    game->tell("resume");
    expectAll(GameGear(Gear::G1));
    int count = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    receivers[static_cast<int>(Format::f1)]->drain(&count);
    EXPECT_GT(count, 10);  // 60 Hz, a car telemetry and a motion packet each
}

}  // namespace
}  // namespace korvanta
