// The three parsers over hand-built packets: every gear each format defines, every reason a
// packet gives none, and the table of formats.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "telemetry/Formats.h"
#include "tests/support/telemetry/GamePackets.h"

namespace korvanta::telemetry {
namespace {

namespace p = test::packets;

struct Row {
    std::string name;
    Format format;
    p::Bytes packet;
    int place;  // the expected gear's place; -1: none, for `reason`
    Reason reason = Reason::wrongLength;
};

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

std::vector<Row> goodRows() {
    std::vector<Row> rows;
    // Every gear each format defines, in each layout it has.
    for (int place = 0; place <= 11; ++place) {
        const std::string g = "_place" + std::to_string(place);
        rows.push_back({"OutGauge92" + g, Format::outGauge, p::outGauge(place), place});
        rows.push_back({"OutGauge96" + g, Format::outGauge, p::outGauge(place, true), place});
        for (auto [layout, name] : {std::pair{p::ForzaLayout::motorsport7Dash, "ForzaFM7"},
                                    std::pair{p::ForzaLayout::motorsportDash, "ForzaFM2023"},
                                    std::pair{p::ForzaLayout::horizon, "ForzaHorizon"}})
            rows.push_back({name + g, Format::forza, p::forza(layout, p::forzaGearOf(place)), place});
        if (place <= 9)  // F1 cars: R, N, 1 … 8
            for (int year : {2022, 2023, 2024, 2025})
                for (int car : {0, 7, 21})
                    rows.push_back({"F1_" + std::to_string(year) + "_car" + std::to_string(car) + g,
                                    Format::f1, p::f1CarTelemetry(year, car, p::f1GearOf(place)), place});
    }
    return rows;
}

std::vector<Row> badRows() {
    p::Bytes og = p::outGauge(4);
    p::Bytes ogShort(og.begin(), og.end() - 1);
    p::Bytes ogLong = og;
    ogLong.push_back(0);
    p::Bytes f1 = p::f1CarTelemetry(2024, 3, 2);
    p::Bytes f1Short(f1.begin(), f1.end() - 1);
    p::Bytes f1Long = f1;
    f1Long.push_back(0);
    p::Bytes f1As2024 = p::f1CarTelemetry(2022, 3, 2);  // a 2022 layout claiming 2024: 5 bytes short
    f1As2024[0] = 2024 & 0xFF;
    f1As2024[6] = 6;
    p::Bytes forzaRaceOn2 = p::forza(p::ForzaLayout::horizon, 3, 2);
    return {
        {"OutGaugeEmpty", Format::outGauge, {}, -1, Reason::wrongLength},
        {"OutGauge91", Format::outGauge, ogShort, -1, Reason::wrongLength},
        {"OutGauge93", Format::outGauge, ogLong, -1, Reason::wrongLength},
        {"OutGaugeGear12", Format::outGauge, p::outGauge(12), -1, Reason::gearOutOfRange},
        {"OutGaugeGear255", Format::outGauge, p::outGauge(255), -1, Reason::gearOutOfRange},
        {"OutGaugeIsNotForza", Format::forza, p::outGauge(3), -1, Reason::wrongLength},
        {"ForzaEmpty", Format::forza, {}, -1, Reason::wrongLength},
        {"ForzaSledHasNoGear", Format::forza, p::forza(p::ForzaLayout::sled, 0), -1, Reason::noGear},
        {"ForzaShort", Format::forza, p::Bytes(310, 1), -1, Reason::wrongLength},
        {"ForzaMenu", Format::forza, p::forza(p::ForzaLayout::horizon, 3, 0), -1, Reason::notDriving},
        {"ForzaMenuFM7", Format::forza, p::forza(p::ForzaLayout::motorsport7Dash, 0, 0), -1, Reason::notDriving},
        {"ForzaRaceOnIsNoFlag", Format::forza, forzaRaceOn2, -1, Reason::unknownFormat},
        {"ForzaGear12", Format::forza, p::forza(p::ForzaLayout::horizon, 12), -1, Reason::gearOutOfRange},
        {"ForzaGear255", Format::forza, p::forza(p::ForzaLayout::motorsportDash, 255), -1, Reason::gearOutOfRange},
        {"ForzaIsNotF1", Format::f1, p::forza(p::ForzaLayout::horizon, 3), -1, Reason::unknownFormat},
        {"F1Empty", Format::f1, {}, -1, Reason::wrongLength},
        {"F1OneByte", Format::f1, {0xE8}, -1, Reason::wrongLength},
        {"F1Format2021", Format::f1, p::f1CarTelemetry(2021, 3, 2), -1, Reason::unknownFormat},
        {"F1Format2026", Format::f1, p::f1CarTelemetry(2026, 3, 2), -1, Reason::unknownFormat},
        {"F1HeaderCut", Format::f1, p::Bytes(f1.begin(), f1.begin() + 28), -1, Reason::wrongLength},
        {"F1Motion", Format::f1, p::f1Other(2024, 0, 1349), -1, Reason::noGear},
        {"F1LapData", Format::f1, p::f1Other(2025, 2, 1285), -1, Reason::noGear},
        {"F1Session2022", Format::f1, p::f1Other(2022, 1, 632), -1, Reason::noGear},
        {"F1TelemetryShort", Format::f1, f1Short, -1, Reason::wrongLength},
        {"F1TelemetryLong", Format::f1, f1Long, -1, Reason::wrongLength},
        {"F1TelemetryWrongYear", Format::f1, f1As2024, -1, Reason::wrongLength},
        {"F1PlayerCar22", Format::f1, p::f1CarTelemetry(2024, 22, 2), -1, Reason::notPlayerCar},
        {"F1PlayerCar255", Format::f1, p::f1CarTelemetry(2023, 255, 2), -1, Reason::notPlayerCar},
        {"F1Gear9", Format::f1, p::f1CarTelemetry(2024, 3, 9), -1, Reason::gearOutOfRange},
        {"F1GearMinus2", Format::f1, p::f1CarTelemetry(2025, 3, -2), -1, Reason::gearOutOfRange},
        {"F1Gear127", Format::f1, p::f1CarTelemetry(2022, 0, 127), -1, Reason::gearOutOfRange},
        {"F1IsNotOutGauge", Format::outGauge, f1, -1, Reason::wrongLength},
    };
}

class GoodPackets : public ::testing::TestWithParam<Row> {};
TEST_P(GoodPackets, GiveTheGear) {
    const Row& row = GetParam();
    const Reading r = parse(row.format, row.packet);
    ASSERT_TRUE(r.ok()) << nameOf(r.reason());
    EXPECT_EQ(r.gear().place(), row.place) << r.gear().text();
}
INSTANTIATE_TEST_SUITE_P(Formats, GoodPackets, ::testing::ValuesIn(goodRows()), rowName);

class BadPackets : public ::testing::TestWithParam<Row> {};
TEST_P(BadPackets, GiveNoGearAndTheReason) {
    const Row& row = GetParam();
    const Reading r = parse(row.format, row.packet);
    ASSERT_FALSE(r.ok()) << "gear " << r.gear().text();
    EXPECT_EQ(r.reason(), row.reason) << nameOf(r.reason());
}
INSTANTIATE_TEST_SUITE_P(Formats, BadPackets, ::testing::ValuesIn(badRows()), rowName);

TEST(BadPackets, EveryReasonIsMet) {
    std::set<Reason> seen;
    for (const Row& row : badRows()) seen.insert(parse(row.format, row.packet).reason());
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kReasonCount));
}

// The packet's lengths the formats define, and that no other length gives a gear.
TEST(Lengths, OnlyTheDocumentedLengthsGiveAGear) {
    const std::vector<std::pair<Format, std::set<std::size_t>>> lengths{
        {Format::outGauge, {92, 96}}, {Format::forza, {311, 324, 331}}, {Format::f1, {1347, 1352}}};
    for (const auto& [format, good] : lengths)
        for (std::size_t n = 0; n <= kLongestPacket + 8; ++n) {
            // A packet of that length that is right in every other field the parser reads.
            p::Bytes b(n, 0);
            if (format == Format::forza && n >= 4) b[0] = 1;  // IsRaceOn
            if (format == Format::f1 && n >= 29) {
                const int year = n == 1347 ? 2022 : 2024;
                b[0] = year & 0xFF;
                b[1] = year >> 8;
                b[year == 2022 ? 5 : 6] = 6;  // car telemetry
            }
            for (std::size_t at : {std::size_t{10}, std::size_t{307}, std::size_t{319}})
                if (at < n) b[at] = 3;        // a forward gear where each layout keeps it
            EXPECT_EQ(parse(format, b).ok(), good.count(n) == 1) << infoOf(format).name << " length " << n;
        }
}

TEST(Gears, AboveSixAreNamedAndHaveNoLeverGear) {
    const Reading seventh = parse(Format::f1, p::f1CarTelemetry(2024, 0, 7));
    ASSERT_TRUE(seventh.ok());
    EXPECT_TRUE(seventh.gear().aboveSix());
    EXPECT_EQ(seventh.gear().text(), "7");
    EXPECT_FALSE(seventh.gear().gear().has_value());
    EXPECT_EQ(seventh.gear().stepsFrom(GameGear(Gear::G6)), 1);
    const Reading tenth = parse(Format::forza, p::forza(p::ForzaLayout::horizon, 10));
    ASSERT_TRUE(tenth.ok());
    EXPECT_EQ(tenth.gear().text(), "10");
    const Reading r = parse(Format::outGauge, p::outGauge(0));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.gear().gear(), Gear::R);
    EXPECT_EQ(r.gear().text(), "R");
}

TEST(Formats, TableHoldsEachFormatOnceWithItsFacts) {
    std::set<std::string> keys;
    std::set<int> ports;
    for (int i = 0; i < kFormatCount; ++i) {
        const FormatInfo& f = formats()[i];
        EXPECT_EQ(static_cast<int>(f.format), i);
        EXPECT_EQ(&infoOf(f.format), &f);
        EXPECT_EQ(formatOfKey(f.key), f.format);
        keys.insert(f.key);
        ports.insert(f.defaultPort);
        const std::string hint = f.inGame;
        EXPECT_NE(hint.find("127.0.0.1"), std::string::npos) << f.name;
        EXPECT_NE(hint.find(std::to_string(f.defaultPort)), std::string::npos) << f.name;
        EXPECT_NE(f.parse, nullptr);
    }
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(ports.size(), 3u);
    EXPECT_EQ(infoOf(Format::outGauge).defaultPort, 4444);
    EXPECT_EQ(infoOf(Format::forza).defaultPort, 5301);
    EXPECT_EQ(infoOf(Format::f1).defaultPort, 20777);
    EXPECT_FALSE(formatOfKey("OutGauge").has_value());  // keys are exact
    EXPECT_FALSE(formatOfKey("").has_value());
    EXPECT_EQ(std::string(kDefaultAddress), "127.0.0.1");
}

TEST(Counts, CountByReason) {
    Counts c;
    c.add(parse(Format::outGauge, p::outGauge(3)));
    c.add(parse(Format::outGauge, p::outGauge(99)));
    c.add(parse(Format::outGauge, {}));
    c.add(parse(Format::outGauge, {}));
    EXPECT_EQ(c.gears, 1u);
    EXPECT_EQ(c.ignoredFor(Reason::gearOutOfRange), 1u);
    EXPECT_EQ(c.ignoredFor(Reason::wrongLength), 2u);
    EXPECT_EQ(c.ignoredTotal(), 3u);
}

}  // namespace
}  // namespace korvanta::telemetry
