// The UDP listener on real sockets on 127.0.0.1 and Qt's event loop: gears from packets of every
// format, the port already taken, a second sender, a flood, a datagram too long, an address that is
// no address, nothing read once it is off; "Automatisch" on every port at once, telling the
// formats on one port apart; the car's gear count; Assetto Corsa's handshake, answered or not.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/UdpTelemetry.h"
#include "tests/support/telemetry/GamePackets.h"

namespace korvanta::platform {
namespace {

namespace p = test::packets;
using telemetry::Format;
using telemetry::Reason;

// Runs the event loop until done() or the timeout (wall clock); returns done().
bool spin(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;  // the wait below returns at least this often
    wake.start(5);
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Lets the event loop run for a while, for tests that expect nothing to happen.
void spinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    spin([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// A UDP socket of the test's own: a game sending, or another program holding a port.
class Udp {
public:
    Udp() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
    }
    ~Udp() { ::close(fd_); }
    Udp(const Udp&) = delete;
    Udp& operator=(const Udp&) = delete;

    // Binds 127.0.0.1:port (0: any); returns the port, 0 on failure.
    std::uint16_t bind(std::uint16_t port) {
        sockaddr_in a = local(port);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
        socklen_t n = sizeof a;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
        return ntohs(a.sin_port);
    }
    void send(std::uint16_t port, const p::Bytes& b) {
        sockaddr_in a = local(port);
        const ssize_t n = ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (n != static_cast<ssize_t>(b.size())) throw std::runtime_error("sendto");
    }
    // A datagram waiting for this socket (it holds a port), without blocking.
    bool received() { return receive().has_value(); }
    // The datagram waiting and who sent it, without blocking.
    std::optional<p::Bytes> receive(sockaddr_in* from = nullptr) {
        std::uint8_t buf[2048];
        sockaddr_in a{};
        socklen_t n = sizeof a;
        const ssize_t got = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &n);
        if (got <= 0) return std::nullopt;
        if (from) *from = a;
        return p::Bytes(buf, buf + got);
    }
    void sendTo(const sockaddr_in& to, const p::Bytes& b) {
        const ssize_t n = ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n != static_cast<ssize_t>(b.size())) throw std::runtime_error("sendto");
    }

private:
    static sockaddr_in local(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd_ = -1;
};

struct Listener {
    std::vector<GameGear> gears;
    std::vector<int> carGears;
    std::vector<std::string> errors;
    std::function<void(GameGear)> also;
    UdpTelemetry udp{[this](GameGear g) {
                         gears.push_back(g);
                         if (also) also(g);
                     },
                     [this](const std::string& e) { errors.push_back(e); }};
    Listener() {
        udp.setOnCarGears([this](int n) { carGears.push_back(n); });
    }
};

p::Kind kindOf(Format f) { return p::kKinds[static_cast<int>(f)]; }

TEST(UdpTelemetry, HandsOnTheGearOfEachFormatAndTheCarsGearsWhereItIsTold) {
    for (const telemetry::FormatInfo& info : telemetry::formats()) {
        if (info.transport != telemetry::Transport::listen) continue;
        Listener l;
        ASSERT_EQ(l.udp.start(info.format, 0), "");
        ASSERT_TRUE(l.udp.listening());
        ASSERT_NE(l.udp.port(), 0);
        Udp game;
        game.send(l.udp.port(), p::gearPacket(kindOf(info.format), 4, 2024, p::ForzaLayout::horizon, 5));  // 3rd of 5
        ASSERT_TRUE(spin([&] { return !l.gears.empty(); })) << info.name;
        EXPECT_EQ(l.gears.back(), GameGear(Gear::G3)) << info.name;
        EXPECT_EQ(l.udp.stats().packets.gears, 1u);
        EXPECT_EQ(l.udp.stats().handedOn, 1u);
        EXPECT_EQ(l.udp.heard(), info.format);
        EXPECT_EQ(l.udp.carGears(), info.tellsCarGears ? 5 : 0) << info.name;
        EXPECT_EQ(l.carGears, info.tellsCarGears ? std::vector<int>{5} : std::vector<int>{}) << info.name;
    }
}

// The count is handed on when it changes, not with every packet, and before that batch's gear.
TEST(UdpTelemetry, TheCarsGearCountIsHandedOnWhenItChanges) {
    Listener l;
    std::vector<std::string> order;
    l.udp.setOnCarGears([&](int n) { order.push_back("count " + std::to_string(n)); });
    l.also = [&](GameGear g) { order.push_back("gear " + g.text()); };
    ASSERT_EQ(l.udp.start(Format::codemasters, 0), "");
    Udp game;
    for (float count : {6.0f, 6.0f, 4.0f, 0.0f}) {
        game.send(l.udp.port(), p::codemasters(2.0f, 66, count));
        const auto n = l.gears.size();
        ASSERT_TRUE(spin([&] { return l.gears.size() == n + 1; }));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"count 6", "gear 2", "gear 2", "count 4", "gear 2", "count 0", "gear 2"}));
}

TEST(UdpTelemetry, ListensOn127001Only) {
    Listener l;
    ASSERT_EQ(l.udp.start(Format::outGauge, 0), "");
    // The same port on another local address is free: the listener holds 127.0.0.1 alone.
    const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(l.udp.port());
    a.sin_addr.s_addr = inet_addr("127.0.0.2");
    EXPECT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(other);
}

TEST(UdpTelemetry, APortAlreadyTakenIsSaidInGermanAndChangesNothingElse) {
    Udp other;  // another program on the port
    const std::uint16_t port = other.bind(0);
    ASSERT_NE(port, 0);
    Listener l;
    const std::string message = l.udp.start(Format::f1, port);
    EXPECT_NE(message.find("Port " + std::to_string(port) + " ist schon belegt"), std::string::npos) << message;
    EXPECT_FALSE(l.udp.listening());
    EXPECT_EQ(l.udp.port(), 0);
    Udp game;
    game.send(port, p::gearPacket(p::Kind::f1, 3));
    bool got = false;  // the other program still gets its packets
    EXPECT_TRUE(spin([&] { return got = got || other.received(); }));
    spinFor(50);
    EXPECT_TRUE(l.gears.empty());
    EXPECT_EQ(l.udp.stats().wakeUps, 0u);
}

TEST(UdpTelemetry, AddressesThatCannotBeUsedAreSaidInGerman) {
    Listener l;
    const std::string notAnAddress = l.udp.start(Format::outGauge, 0, "127.0.0.300");
    EXPECT_NE(notAnAddress.find("keine IPv4-Adresse"), std::string::npos) << notAnAddress;
    const std::string notHere = l.udp.start(Format::outGauge, 0, "192.0.2.1");  // TEST-NET-1
    EXPECT_NE(notHere.find("geh\u00F6rt zu keinem Netzwerkanschluss"), std::string::npos) << notHere;
    EXPECT_FALSE(l.udp.listening());
    EXPECT_EQ(l.udp.start(Format::outGauge, 0, "127.0.0.1"), "");
}

TEST(UdpTelemetry, TheFirstSenderHoldsThePortASecondIsCountedAndIgnored) {
    Listener l;
    ASSERT_EQ(l.udp.start(Format::outGauge, 0), "");
    Udp game, intruder;
    game.send(l.udp.port(), p::outGauge(4));
    ASSERT_TRUE(spin([&] { return l.gears.size() == 1; }));
    for (int i = 0; i < 20; ++i) {
        intruder.send(l.udp.port(), p::outGauge(7));
        game.send(l.udp.port(), p::outGauge(4));
    }
    ASSERT_TRUE(spin([&] { return l.udp.stats().packets.gears == 21 && l.udp.stats().otherSender == 20; }));
    for (GameGear g : l.gears) EXPECT_EQ(g, GameGear(Gear::G3));
    // The game goes quiet: after kSenderHoldMs the port is free for the next sender.
    std::this_thread::sleep_for(std::chrono::milliseconds(UdpTelemetry::kSenderHoldMs + 100));
    intruder.send(l.udp.port(), p::outGauge(7));
    ASSERT_TRUE(spin([&] { return l.gears.back() == GameGear(Gear::G6); }));
    game.send(l.udp.port(), p::outGauge(4));  // now the first one is the stranger
    ASSERT_TRUE(spin([&] { return l.udp.stats().otherSender == 21; }));
    EXPECT_EQ(l.gears.back(), GameGear(Gear::G6));
}

TEST(UdpTelemetry, AFloodIsReadInBatchesCountedAndGivesNoWrongGear) {
    Listener l;
    ASSERT_EQ(l.udp.start(Format::f1, 0), "");
    Udp game;
    const p::Bytes good = p::f1CarTelemetry(2024, 5, 4);  // 4th gear
    const p::Bytes cut(good.begin(), good.end() - 1);
    const std::vector<p::Bytes> bad{p::f1Other(2024, 0, 1349), p::f1CarTelemetry(2024, 5, 9),
                                    p::f1CarTelemetry(2024, 30, 2), p::f1CarTelemetry(2018, 5, 2), cut,
                                    p::Bytes(1500, 0xE8)};
    // Each kind counted exactly: bursts the kernel's receive queue holds whole (about 90 datagrams
    // of this size fit in Linux's default 208 KiB), read between bursts.
    constexpr int kBursts = 100, kPerBurst = 35;
    int sent = 0, goods = 0;
    auto read = [&] {
        const auto& s = l.udp.stats();
        return s.packets.gears + s.packets.ignoredTotal();
    };
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < kPerBurst; ++i, ++sent) {
            const bool isGood = sent % 7 == 0;
            goods += isGood;
            game.send(l.udp.port(), isGood ? good : bad[static_cast<std::size_t>(sent) % bad.size()]);
        }
        ASSERT_TRUE(spin([&] { return read() == static_cast<std::uint64_t>(sent); }))
            << "read " << read() << " of " << sent;
    }
    const auto& s = l.udp.stats();
    const auto& c = s.packets;
    EXPECT_EQ(c.gears, static_cast<std::uint64_t>(goods));
    EXPECT_GT(c.ignoredFor(Reason::noGear), 0u);
    EXPECT_GT(c.ignoredFor(Reason::gearOutOfRange), 0u);
    EXPECT_GT(c.ignoredFor(Reason::notPlayerCar), 0u);
    EXPECT_GT(c.ignoredFor(Reason::unknownFormat), 0u);
    EXPECT_GT(c.ignoredFor(Reason::wrongLength), 0u);  // one byte short, and 1500 (longer than any)
    EXPECT_EQ(c.gears + c.ignoredTotal(), static_cast<std::uint64_t>(sent));
    EXPECT_LE(s.handedOn, s.wakeUps);
    for (GameGear g : l.gears) EXPECT_EQ(g, GameGear(Gear::G4));

    // One flood without a pause: what the kernel keeps is read at most kMaxPerWakeUp a wake-up,
    // the event loop runs between, and no gear but the game's comes out.
    const auto wakeUpsBefore = s.wakeUps;
    const auto readBefore = read();
    for (int i = 0; i < 5000; ++i) game.send(l.udp.port(), i % 2 ? good : bad[0]);
    spinFor(300);
    const auto readNow = read() - readBefore;
    EXPECT_GT(readNow, 0u);
    EXPECT_LE(readNow, 5000u);
    EXPECT_GE((s.wakeUps - wakeUpsBefore) * UdpTelemetry::kMaxPerWakeUp, readNow);
    for (GameGear g : l.gears) EXPECT_EQ(g, GameGear(Gear::G4));
    EXPECT_TRUE(l.errors.empty());
}

TEST(UdpTelemetry, SwitchedOffItReadsNothingAndFreesThePort) {
    // A port below the kernel's range for unbound senders (32768 … 60999): once freed, no other
    // test's socket can be given it in passing, so binding it again shows what the listener left.
    std::uint16_t port = 0;
    for (std::uint16_t candidate = 23000; candidate < 32000 && !port; candidate += 7) {
        Udp probe;
        if (probe.bind(candidate) == candidate) port = candidate;
    }
    ASSERT_NE(port, 0);
    Listener l;
    ASSERT_EQ(l.udp.start(Format::forza, port), "");
    ASSERT_EQ(l.udp.port(), port);
    Udp game;
    game.send(port, p::gearPacket(p::Kind::forza, 2));
    ASSERT_TRUE(spin([&] { return l.gears.size() == 1; }));
    l.udp.stop();
    EXPECT_FALSE(l.udp.listening());
    const auto wakeUps = l.udp.stats().wakeUps;
    game.send(port, p::gearPacket(p::Kind::forza, 3));
    spinFor(100);
    EXPECT_EQ(l.gears.size(), 1u);
    EXPECT_EQ(l.udp.stats().wakeUps, wakeUps);
    Udp next;
    EXPECT_EQ(next.bind(port), port);  // nobody holds it any more
}

TEST(UdpTelemetry, StoppedFromItsOwnCallback) {
    Listener l;
    l.also = [&](GameGear) { l.udp.stop(); };
    ASSERT_EQ(l.udp.start(Format::outGauge, 0), "");
    Udp game;
    for (int i = 0; i < 5; ++i) game.send(l.udp.port(), p::outGauge(3));
    ASSERT_TRUE(spin([&] { return !l.gears.empty(); }));
    spinFor(50);
    EXPECT_EQ(l.gears.size(), 1u);
    EXPECT_FALSE(l.udp.listening());
}

TEST(UdpTelemetry, AnErrorFromTheCallbackGoesToTheErrorHandler) {
    Listener l;
    l.also = [](GameGear) { throw std::runtime_error("Ung\u00FCltiger COM-Port"); };
    ASSERT_EQ(l.udp.start(Format::outGauge, 0), "");
    Udp game;
    game.send(l.udp.port(), p::outGauge(3));
    ASSERT_TRUE(spin([&] { return !l.errors.empty(); }));
    EXPECT_EQ(l.errors[0], "Ung\u00FCltiger COM-Port");
    game.send(l.udp.port(), p::outGauge(4));
    EXPECT_TRUE(spin([&] { return l.gears.size() == 2; }));  // it goes on listening
}

// ---- "Automatisch" -----------------------------------------------------------------------------

// Every default port of the table mapped to a free one of the test's, so that tests run beside
// whatever holds the real ports on this machine.
UdpTelemetry::PortMap freePorts() {
    UdpTelemetry::PortMap map;
    for (std::uint16_t port : telemetry::automaticPorts()) map.emplace_back(port, 0);
    map.emplace_back(telemetry::infoOf(Format::assettoCorsa).defaultPort, 9);  // nobody: discard port
    return map;
}

std::string startAutomatic(Listener& l, UdpTelemetry::PortMap ports) {
    l.udp.setAutomaticPorts(std::move(ports));
    return l.udp.startAutomatic();
}

TEST(Automatic, HearsEveryFormatOnItsPortAndSaysWhichItIs) {
    for (const telemetry::FormatInfo& info : telemetry::formats()) {
        if (info.transport != telemetry::Transport::listen) continue;
        Listener l;
        ASSERT_EQ(startAutomatic(l, freePorts()), "");
        ASSERT_TRUE(l.udp.automatic());
        for (std::uint16_t port : telemetry::automaticPorts()) ASSERT_NE(l.udp.portFor(port), 0) << port;
        EXPECT_FALSE(l.udp.heard().has_value());
        Udp game;
        game.send(l.udp.portFor(info.defaultPort), p::gearPacket(kindOf(info.format), 5));  // 4th
        ASSERT_TRUE(spin([&] { return !l.gears.empty(); })) << info.name;
        EXPECT_EQ(l.gears.back(), GameGear(Gear::G4)) << info.name;
        EXPECT_EQ(l.udp.heard(), info.format) << info.name;
    }
}

// F1 and Codemasters' legacy UDP on 20777, one game after the other: each recognised by its packets;
// while one holds the listener, the other is counted and ignored, never read as a gear.
TEST(Automatic, TellsF1AndCodemastersApartOnOnePort) {
    Listener l;
    ASSERT_EQ(startAutomatic(l, freePorts()), "");
    const std::uint16_t port = l.udp.portFor(20777);
    Udp f1, dirt;
    f1.send(port, p::f1CarTelemetry(2021, 2, 3));  // 3rd
    ASSERT_TRUE(spin([&] { return l.gears.size() == 1; }));
    EXPECT_EQ(l.udp.heard(), Format::f1);
    for (int i = 0; i < 10; ++i) {
        dirt.send(port, p::codemasters(5.0f));  // 5th, from the other game
        f1.send(port, p::f1CarTelemetry(2021, 2, 3));
    }
    ASSERT_TRUE(spin([&] { return l.udp.stats().otherSender == 10 && l.udp.stats().packets.gears == 11; }));
    for (GameGear g : l.gears) EXPECT_EQ(g, GameGear(Gear::G3));
    // F1 ends; DiRT goes on and, once F1 has been quiet kSenderHoldMs, is heard.
    std::this_thread::sleep_for(std::chrono::milliseconds(UdpTelemetry::kSenderHoldMs + 100));
    dirt.send(port, p::codemasters(10.0f));  // R in DiRT's numbering
    ASSERT_TRUE(spin([&] { return l.gears.back() == GameGear(Gear::R); }));
    EXPECT_EQ(l.udp.heard(), Format::codemasters);
    EXPECT_EQ(l.udp.carGears(), 6);
    // The same sender switching formats is recognised anew once its old format went quiet.
    std::this_thread::sleep_for(std::chrono::milliseconds(UdpTelemetry::kSenderHoldMs + 100));
    dirt.send(port, p::eaWrc(2));
    ASSERT_TRUE(spin([&] { return l.udp.heard() == Format::eaWrc; }));
    EXPECT_EQ(l.gears.back(), GameGear(Gear::G2));
}

TEST(Automatic, APortAnotherProgramHoldsIsNamedAndTheOthersListen) {
    Udp other;
    const std::uint16_t taken = other.bind(0);
    ASSERT_NE(taken, 0);
    auto map = freePorts();
    for (auto& [from, to] : map)
        if (from == 4444) to = taken;  // OutGauge's port is held
    Listener l;
    const std::string message = startAutomatic(l, map);
    EXPECT_NE(message.find("Port " + std::to_string(taken) + " ist schon belegt"), std::string::npos) << message;
    EXPECT_TRUE(l.udp.listening());
    EXPECT_EQ(l.udp.portFor(4444), 0);
    Udp game;
    game.send(l.udp.portFor(5606), p::projectCars(p::projectCarsGearOf(3)));
    ASSERT_TRUE(spin([&] { return !l.gears.empty(); }));
    EXPECT_EQ(l.gears.back(), GameGear(Gear::G2));
    game.send(taken, p::outGauge(3));
    bool got = false;  // the other program still gets its packets
    EXPECT_TRUE(spin([&] { return got = got || other.received(); }));
}

TEST(Automatic, SwitchedOffNothingListensAnyMore) {
    Listener l;
    ASSERT_EQ(startAutomatic(l, freePorts()), "");
    std::vector<std::uint16_t> ports;
    for (std::uint16_t port : telemetry::automaticPorts()) ports.push_back(l.udp.portFor(port));
    l.udp.stop();
    EXPECT_FALSE(l.udp.listening());
    EXPECT_FALSE(l.udp.automatic());
    for (std::uint16_t port : ports) {
        Udp next;
        EXPECT_EQ(next.bind(port), port);
    }
}

// ---- Assetto Corsa's handshake -------------------------------------------------------------------

// The game's side: a socket on its port that answers as the game does.
struct AcGame {
    Udp socket;
    std::uint16_t port = socket.bind(0);
    sockaddr_in client{};
    std::vector<int> operations;  // what the client asked, in order

    // Reads what arrived; returns the operations asked since.
    void take() {
        while (const auto b = socket.receive(&client)) {
            if (b->size() == 12) operations.push_back((*b)[8]);
            else operations.push_back(-1);
        }
    }
    bool asked(int op) {
        take();
        return std::find(operations.begin(), operations.end(), op) != operations.end();
    }
};

TEST(AssettoCorsa, HandshakeSubscribeUpdatesAndDismissAtTheEnd) {
    AcGame game;
    Listener l;
    ASSERT_EQ(l.udp.start(Format::assettoCorsa, game.port), "");
    EXPECT_EQ(l.udp.port(), game.port);
    ASSERT_TRUE(spin([&] { return game.asked(0); }));  // HANDSHAKE
    game.socket.sendTo(game.client, p::assettoCorsaHandshakeReply());
    ASSERT_TRUE(spin([&] { return game.asked(1); }));  // SUBSCRIBE_UPDATE
    for (int i = 0; i < 5; ++i) game.socket.sendTo(game.client, p::assettoCorsaCar(4));
    ASSERT_TRUE(spin([&] { return l.udp.stats().packets.gears == 5; }));
    EXPECT_EQ(l.gears.back(), GameGear(Gear::G3));
    EXPECT_EQ(l.udp.heard(), Format::assettoCorsa);
    l.udp.stop();
    EXPECT_TRUE(spin([&] { return game.asked(3); }));  // DISMISS
    EXPECT_EQ(game.operations, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(l.udp.stats().unanswered, 0u);
}

// A game that never answers: the handshake is asked again and counted, nothing is read as a gear.
TEST(AssettoCorsa, AHandshakeThatIsNeverAnsweredIsCountedAndAskedAgain) {
    AcGame game;
    Listener l;
    ASSERT_EQ(l.udp.start(Format::assettoCorsa, game.port), "");
    ASSERT_TRUE(spin([&] { return l.udp.stats().unanswered >= 1; }, UdpTelemetry::kAskEveryMs * 2 + 1000));
    game.take();
    EXPECT_GE(std::count(game.operations.begin(), game.operations.end(), 0), 2);
    EXPECT_EQ(std::count(game.operations.begin(), game.operations.end(), 1), 0);
    // A car update without a subscription from a stranger is not the game's: counted, no gear.
    Udp stranger;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = game.client.sin_port;
    stranger.sendTo(to, p::assettoCorsaCar(4));
    spinFor(100);
    EXPECT_TRUE(l.gears.empty());
    l.udp.stop();
    game.take();
    EXPECT_EQ(std::count(game.operations.begin(), game.operations.end(), 3), 0);  // never subscribed
}

// "Automatisch" asks Assetto Corsa only while something holds the game's port.
TEST(AssettoCorsa, AutomaticAsksOnlyWhileTheGamesPortIsHeld) {
    AcGame game;
    auto map = freePorts();
    for (auto& [from, to] : map)
        if (from == 9996) to = game.port;
    Listener l;
    ASSERT_EQ(startAutomatic(l, map), "");
    ASSERT_TRUE(spin([&] { return game.asked(0); }));
    game.socket.sendTo(game.client, p::assettoCorsaHandshakeReply());
    ASSERT_TRUE(spin([&] { return game.asked(1); }));
    game.socket.sendTo(game.client, p::assettoCorsaCar(0));
    ASSERT_TRUE(spin([&] { return !l.gears.empty(); }));
    EXPECT_EQ(l.gears.back(), GameGear(Gear::R));
    EXPECT_EQ(l.udp.heard(), Format::assettoCorsa);
    l.udp.stop();
    EXPECT_TRUE(spin([&] { return game.asked(3); }));
}

}  // namespace
}  // namespace korvanta::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
