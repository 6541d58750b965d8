// Packets that real games sent (tests/telemetry/captures, provenance in its README), through the
// listener the program uses: with the format chosen and through "Automatisch", every datagram
// gives the gear the recording project read from it and the car's gear count.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/UdpTelemetry.h"
#include "tests/support/LoopbackPort.h"

namespace korvanta::platform {
namespace {

using telemetry::Format;

bool spin(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

struct Capture {
    std::string name;
    Format format;
    std::size_t packetSize;
    int carGears;
};

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<int> gearsOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<int> gears;
    for (int g; in >> g;) gears.push_back(g);
    return gears;
}

class Captures : public ::testing::TestWithParam<bool> {};

TEST_P(Captures, EveryDatagramGivesTheGearTheRecordingRead) {
    const bool automatic = GetParam();
    const std::vector<Capture> captures{{"dirt-rally-2-renault5turbo-noorinbee", Format::codemasters, 264, 5}};
    for (const Capture& c : captures) {
        const std::string base = std::string(KORVANTA_CAPTURES) + "/" + c.name;
        const auto bytes = bytesOf(base + ".bin");
        const auto gears = gearsOf(base + ".gears");
        ASSERT_FALSE(gears.empty()) << base;
        ASSERT_EQ(bytes.size(), gears.size() * c.packetSize) << base;

        std::vector<GameGear> handed;
        std::vector<int> counts;
        UdpTelemetry udp([&](GameGear g) { handed.push_back(g); }, [](const std::string& e) { FAIL() << e; });
        udp.setOnCarGears([&](int n) { counts.push_back(n); });
        std::uint16_t port = 0;
        if (automatic) {
            UdpTelemetry::PortMap free;
            for (std::uint16_t p : telemetry::automaticPorts()) free.emplace_back(p, 0);
            free.emplace_back(telemetry::infoOf(Format::assettoCorsa).defaultPort, 9);
            udp.setAutomaticPorts(free);
            ASSERT_EQ(udp.startAutomatic(), "");
            port = udp.portFor(telemetry::infoOf(c.format).defaultPort);
        } else {
            ASSERT_EQ(udp.start(c.format, 0), "");
            port = udp.port();
        }
        test::LoopbackPort game;
        for (std::size_t i = 0; i < gears.size(); ++i) {
            const std::vector<std::uint8_t> packet(bytes.begin() + i * c.packetSize, bytes.begin() + (i + 1) * c.packetSize);
            ASSERT_TRUE(game.sendTo(port, packet));
            ASSERT_TRUE(spin([&] { return handed.size() == i + 1; })) << c.name << " datagram " << i;
            EXPECT_EQ(handed.back().number(), gears[i]) << c.name << " datagram " << i;
        }
        EXPECT_EQ(udp.stats().packets.gears, gears.size());
        EXPECT_EQ(udp.stats().packets.ignoredTotal(), 0u);
        EXPECT_EQ(counts, std::vector<int>{c.carGears});
        if (automatic) EXPECT_EQ(udp.heard(), c.format);
    }
}

INSTANTIATE_TEST_SUITE_P(Listener, Captures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Automatisch" : "FormatChosen";
                         });

}  // namespace
}  // namespace korvanta::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
