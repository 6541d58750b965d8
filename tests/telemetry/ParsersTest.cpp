// The readers over hand-built packets: every gear each format defines, every reason a packet gives
// none, the car's gear count where a format tells it, recognition on a shared port, and the table
// of formats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
    int carGears = 0;  // expected with the gear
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
            for (int year : {2019, 2020, 2021, 2022, 2023, 2024, 2025})
                for (int car : {0, 7, 21})
                    rows.push_back({"F1_" + std::to_string(year) + "_car" + std::to_string(car) + g,
                                    Format::f1, p::f1CarTelemetry(year, car % (year == 2019 ? 20 : 22),
                                                                  p::f1GearOf(place)), place});
        // Codemasters: R as 10 and as -1, with and without the gear count; the car tells 6 gears.
        if (place <= 7) {
            rows.push_back({"Codemasters264R10" + g, Format::codemasters,
                            p::codemasters(p::codemastersGearOf(place, 10.0f)), place, {}, 6});
            rows.push_back({"Codemasters280Rminus1" + g, Format::codemasters,
                            p::codemasters(p::codemastersGearOf(place, -1.0f), 70), place, {}, 6});
            rows.push_back({"Codemasters152" + g, Format::codemasters,
                            p::codemasters(p::codemastersGearOf(place, -1.0f), 38), place, {}, 0});
            rows.push_back({"EaWrc" + g, Format::eaWrc, p::eaWrc(p::eaWrcIndexOf(place)), place, {}, 6});
            rows.push_back({"ProjectCars2" + g, Format::projectCars, p::projectCars(p::projectCarsGearOf(place)),
                            place, {}, 6});
            rows.push_back({"Automobilista2" + g, Format::projectCars,
                            p::projectCars(p::projectCarsGearOf(place), true), place, {}, 6});
        }
        rows.push_back({"AssettoCorsa" + g, Format::assettoCorsa, p::assettoCorsaCar(place), place});
    }
    // Other numberings the games write: WRC with R below N, a ten-speed car whose 10th is no R.
    rows.push_back({"EaWrcReverseFirst", Format::eaWrc, p::eaWrc(0, 5, 1, 0), 0, {}, 5});
    rows.push_back({"EaWrcNeutralAfterReverse", Format::eaWrc, p::eaWrc(1, 5, 1, 0), 1, {}, 5});
    rows.push_back({"CodemastersTenSpeedTenth", Format::codemasters, p::codemasters(10.0f, 66, 10.0f), 11, {}, 10});
    rows.push_back({"CodemastersNoCountTenIsR", Format::codemasters, p::codemasters(10.0f, 66, 0.0f), 0, {}, 0});
    rows.push_back({"ProjectCars8Speed", Format::projectCars, p::projectCars(0x87), 8, {}, 8});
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
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    p::Bytes eaWrcCut = p::eaWrc(3);
    eaWrcCut.resize(28);
    return {
        // Float gears that are no gear; never rounded to one.
        {"CodemastersGearNaN", Format::codemasters, p::codemasters(nan), -1, Reason::notWholeGear},
        {"CodemastersGearInfinite", Format::codemasters, p::codemasters(inf), -1, Reason::notWholeGear},
        {"CodemastersGearMinusInfinite", Format::codemasters, p::codemasters(-inf, 70), -1, Reason::notWholeGear},
        {"CodemastersGearBetween", Format::codemasters, p::codemasters(2.5f), -1, Reason::notWholeGear},
        {"CodemastersGearAlmostThree", Format::codemasters, p::codemasters(2.9999f, 38), -1, Reason::notWholeGear},
        {"CodemastersGearHuge", Format::codemasters, p::codemasters(3.0e9f), -1, Reason::notWholeGear},
        {"CodemastersGear11", Format::codemasters, p::codemasters(11.0f), -1, Reason::gearOutOfRange},
        {"CodemastersGearMinus2", Format::codemasters, p::codemasters(-2.0f), -1, Reason::gearOutOfRange},
        {"Codemasters263", Format::codemasters, p::Bytes(263, 0), -1, Reason::wrongLength},
        // Neighbours on the shared port 20777: each reader refuses the others' packets.
        {"F1IsNotCodemasters", Format::codemasters, p::f1CarTelemetry(2024, 3, 2), -1, Reason::wrongLength},
        {"F1IsNotEaWrc", Format::eaWrc, p::f1CarTelemetry(2021, 3, 2), -1, Reason::unknownFormat},
        {"CodemastersIsNotF1", Format::f1, p::codemasters(3.0f), -1, Reason::unknownFormat},
        {"CodemastersIsNotEaWrc", Format::eaWrc, p::codemasters(3.0f), -1, Reason::unknownFormat},
        {"EaWrcIsNotCodemasters", Format::codemasters, p::eaWrc(3), -1, Reason::wrongLength},
        {"EaWrcIsNotF1", Format::f1, p::eaWrc(3), -1, Reason::unknownFormat},
        {"EaWrcCut", Format::eaWrc, eaWrcCut, -1, Reason::wrongLength},
        {"EaWrcFourCcNoLetters", Format::eaWrc, p::eaWrc(3, 6, 0, 7, "se1u"), -1, Reason::unknownFormat},
        {"EaWrcNeutralIsReverse", Format::eaWrc, p::eaWrc(3, 6, 0, 0), -1, Reason::unknownFormat},
        {"EaWrcNoGears", Format::eaWrc, p::eaWrc(0, 0), -1, Reason::unknownFormat},
        {"EaWrcElevenGears", Format::eaWrc, p::eaWrc(3, 11, 0, 12), -1, Reason::unknownFormat},
        {"EaWrcAboveTheTop", Format::eaWrc, p::eaWrc(6, 5, 0, 7), -1, Reason::gearOutOfRange},
        {"ProjectCarsTimings", Format::projectCars, p::projectCars(0x62, false, 3), -1, Reason::noGear},
        {"ProjectCarsGear11", Format::projectCars, p::projectCars(0x6B), -1, Reason::gearOutOfRange},
        {"ProjectCarsShort", Format::projectCars, p::Bytes(555, 0), -1, Reason::wrongLength},
        {"AssettoCorsaHandshakeReply", Format::assettoCorsa, p::assettoCorsaHandshakeReply(), -1, Reason::noGear},
        {"AssettoCorsaNotA", Format::assettoCorsa, p::assettoCorsaCar(3, 'b'), -1, Reason::unknownFormat},
        {"AssettoCorsaWrongSize", Format::assettoCorsa, p::assettoCorsaCar(3, 'a', 332), -1, Reason::unknownFormat},
        {"AssettoCorsaGear12", Format::assettoCorsa, p::assettoCorsaCar(12), -1, Reason::gearOutOfRange},
        {"AssettoCorsaGearMinus1", Format::assettoCorsa, p::assettoCorsaCar(-1), -1, Reason::gearOutOfRange},
        {"F1Format2019Car20", Format::f1, p::f1CarTelemetry(2019, 20, 2), -1, Reason::notPlayerCar},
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
        {"F1Format2018", Format::f1, p::f1CarTelemetry(2018, 3, 2), -1, Reason::unknownFormat},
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
    EXPECT_EQ(r.carGears(), row.carGears);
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

// The packet lengths the formats define, and that no other length gives a gear: a packet of each
// length that is right in every other field some reader reads.
TEST(Lengths, OnlyTheDocumentedLengthsGiveAGear) {
    const std::vector<std::pair<Format, std::set<std::size_t>>> lengths{
        {Format::outGauge, {92, 96}},          {Format::forza, {311, 324, 331}},
        {Format::f1, {1307, 1347, 1352}},      {Format::codemasters, {152, 264, 280}},
        {Format::projectCars, {556, 559}},     {Format::assettoCorsa, {328}}};
    for (const auto& [format, good] : lengths)
        for (std::size_t n = 0; n <= kLongestPacket + 8; ++n) {
            p::Bytes b(n, 0);
            if (format == Format::forza && n >= 4) b[0] = 1;  // IsRaceOn
            if (format == Format::f1 && n >= 29) {
                const int year = n == 1347 ? 2022 : n == 1307 ? 2020 : 2024;
                b[0] = year & 0xFF;
                b[1] = year >> 8;
                b[year < 2023 ? 5 : 6] = 6;  // car telemetry
            }
            if (format == Format::assettoCorsa && n >= 8) b[0] = 'a', b[4] = n & 0xFF, b[5] = (n >> 8) & 0xFF;
            for (std::size_t at : {std::size_t{10}, std::size_t{45}, std::size_t{76}, std::size_t{307}, std::size_t{319}})
                if (at < n) b[at] = 3;        // a forward gear where each layout keeps it
            if (format == Format::projectCars && n > 10) b[10] = 0;  // the telemetry packet's type
            EXPECT_EQ(parse(format, b).ok(), good.count(n) == 1) << infoOf(format).name << " length " << n;
        }
}

// Where a format has layouts as data, the layouts are the lengths above and keep their fields
// inside the packet.
TEST(Lengths, LayoutsKeepTheirFieldsInside) {
    for (auto layouts : {outGaugeLayouts(), codemastersLayouts(), projectCarsLayouts(), assettoCorsaLayouts()})
        for (const Layout& l : layouts) {
            EXPECT_LE(l.gear.at + sizeOf(l.gear.field), l.length);
            EXPECT_LE(l.gearsAt + sizeOf(l.gearsField), l.length);
            for (const Match& m : l.must) EXPECT_LE(m.at + sizeOf(m.field), l.length);
            EXPECT_LE(l.length, kLongestPacket);
        }
}

// On a port several formats share, the packet itself says which it is, whatever came before.
TEST(Recognise, TellsTheFormatsOnOnePortApart) {
    struct Case {
        std::uint16_t port;
        p::Bytes packet;
        std::optional<Format> format;
        int place;
    };
    const std::vector<Case> cases{
        {20777, p::f1CarTelemetry(2024, 3, 2), Format::f1, 3},
        {20777, p::codemasters(2.0f), Format::codemasters, 3},
        {20777, p::f1CarTelemetry(2019, 0, -1), Format::f1, 0},
        {20777, p::codemasters(10.0f, 70), Format::codemasters, 0},
        {20777, p::eaWrc(4), Format::eaWrc, 5},
        {20777, p::f1CarTelemetry(2020, 5, 0), Format::f1, 1},
        {20777, p::codemasters(0.0f, 38), Format::codemasters, 1},
        {20777, p::f1Other(2024, 0, 1349), std::nullopt, -1},   // F1's motion packet: F1's, without a gear
        {20777, p::outGauge(3), std::nullopt, -1},               // another port's format
        {4444, p::outGauge(4), Format::outGauge, 4},
        {4444, p::codemasters(2.0f), std::nullopt, -1},
        {5301, p::forza(p::ForzaLayout::motorsportDash, 2), Format::forza, 3},
        {5606, p::projectCars(0x63, true), Format::projectCars, 4},
        {9996, p::assettoCorsaCar(3), std::nullopt, -1},         // not listened for: Korvanta asks the game
        {1234, p::outGauge(3), std::nullopt, -1},
    };
    for (const Case& c : cases) {
        const Recognised r = recognise(c.port, c.packet);
        EXPECT_EQ(r.format, c.format) << "port " << c.port << " length " << c.packet.size();
        if (c.format) {
            ASSERT_TRUE(r.reading.ok());
            EXPECT_EQ(r.reading.gear().place(), c.place);
        } else {
            EXPECT_FALSE(r.reading.ok());
        }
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
    for (int i = 0; i < kFormatCount; ++i) {
        const FormatInfo& f = formats()[i];
        EXPECT_EQ(static_cast<int>(f.format), i);
        EXPECT_EQ(&infoOf(f.format), &f);
        EXPECT_EQ(formatOfKey(f.key), f.format);
        EXPECT_NE(std::string_view(f.key), kAutomaticKey);
        keys.insert(f.key);
        const std::string hint = f.inGame;
        EXPECT_NE(hint.find(std::to_string(f.defaultPort)), std::string::npos) << f.name;
        if (f.format != Format::projectCars) EXPECT_NE(hint.find("127.0.0.1"), std::string::npos) << f.name;
        EXPECT_FALSE(std::string(f.family).empty());
        EXPECT_NE(f.parse, nullptr);
    }
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kFormatCount));
    EXPECT_EQ(infoOf(Format::outGauge).defaultPort, 4444);
    EXPECT_EQ(infoOf(Format::forza).defaultPort, 5301);
    EXPECT_EQ(infoOf(Format::f1).defaultPort, 20777);
    EXPECT_EQ(infoOf(Format::codemasters).defaultPort, 20777);
    EXPECT_EQ(infoOf(Format::eaWrc).defaultPort, 20777);
    EXPECT_EQ(infoOf(Format::projectCars).defaultPort, 5606);
    EXPECT_EQ(infoOf(Format::assettoCorsa).defaultPort, 9996);
    EXPECT_EQ(infoOf(Format::assettoCorsa).transport, Transport::askGame);
    const auto ports = automaticPorts();
    EXPECT_EQ(std::vector<std::uint16_t>(ports.begin(), ports.end()), (std::vector<std::uint16_t>{4444, 5301, 20777, 5606}));
    EXPECT_FALSE(formatOfKey("OutGauge").has_value());  // keys are exact
    EXPECT_FALSE(formatOfKey("").has_value());
    EXPECT_FALSE(formatOfKey(kAutomaticKey).has_value());
    EXPECT_EQ(std::string(kDefaultAddress), "127.0.0.1");
}

// The packets the games send to ask Assetto Corsa and to leave it: three little-endian ints.
TEST(AssettoCorsa, RequestsAreThreeInts) {
    using Bytes = std::array<std::uint8_t, 12>;
    EXPECT_EQ(assettoCorsaRequest(AcOperation::handshake), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(assettoCorsaRequest(AcOperation::subscribeUpdate), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(assettoCorsaRequest(AcOperation::dismiss), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_TRUE(isAssettoCorsaHandshakeReply(p::assettoCorsaHandshakeReply()));
    EXPECT_FALSE(isAssettoCorsaHandshakeReply(p::assettoCorsaCar(3)));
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
