// The UDP listener on a real socket on 127.0.0.1 and Qt's event loop: gears from packets, the port
// already taken, a second sender, a flood, a datagram too long, an address that is no address, and
// nothing read once it is off.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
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
    bool received() {
        std::uint8_t buf[2048];
        return ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0;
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
    std::vector<std::string> errors;
    std::function<void(GameGear)> also;
    UdpTelemetry udp{[this](GameGear g) {
                         gears.push_back(g);
                         if (also) also(g);
                     },
                     [this](const std::string& e) { errors.push_back(e); }};
};

TEST(UdpTelemetry, HandsOnTheGearOfEachFormat) {
    for (Format f : {Format::outGauge, Format::forza, Format::f1}) {
        Listener l;
        ASSERT_EQ(l.udp.start(f, 0), "");
        ASSERT_TRUE(l.udp.listening());
        ASSERT_NE(l.udp.port(), 0);
        Udp game;
        const p::Kind kind = f == Format::outGauge ? p::Kind::outGauge : f == Format::forza ? p::Kind::forza : p::Kind::f1;
        game.send(l.udp.port(), p::gearPacket(kind, 4));  // 3rd
        ASSERT_TRUE(spin([&] { return !l.gears.empty(); })) << telemetry::infoOf(f).name;
        EXPECT_EQ(l.gears.back(), GameGear(Gear::G3));
        EXPECT_EQ(l.udp.stats().packets.gears, 1u);
        EXPECT_EQ(l.udp.stats().handedOn, 1u);
    }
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
                                    p::f1CarTelemetry(2024, 30, 2), p::f1CarTelemetry(2019, 5, 2), cut,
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
    Listener l;
    ASSERT_EQ(l.udp.start(Format::forza, 0), "");
    const std::uint16_t port = l.udp.port();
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

}  // namespace
}  // namespace korvanta::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
