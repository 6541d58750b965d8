// The stored choices on disk: what is kept, what cannot be used, and that a file that could not
// be used is left alone until the player changes something.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui/ChoiceStore.h"

namespace korvanta::ui {
namespace {

class Store : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("Korvanta.conf")); }
    void write(const QByteArray& bytes) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const Choices kChosen{platform::ControllerChoice{"0300e2f23412000002000000010000ab", "Testschalthebel", 1},
                      GearButtons{{3, 4, 5, 6, 7, 8, 20}}, true, ShiftKeys{0x74, 0x71}, true};

TEST_F(Store, KeepsEveryChoiceAndNothingStoredMeansTheDefaults) {
    ChoiceStore store(file());
    EXPECT_EQ(store.load(), Choices{});
    EXPECT_EQ(store.problem(), ChoiceStore::Problem::none);
    EXPECT_FALSE(QFile::exists(file()));  // reading writes nothing

    ASSERT_TRUE(store.save(kChosen));
    ChoiceStore again(file());
    EXPECT_EQ(again.load(), kChosen);
    EXPECT_EQ(again.problem(), ChoiceStore::Problem::none);
    const QByteArray text = read();
    EXPECT_TRUE(text.contains("format=1")) << text.constData();
    EXPECT_TRUE(text.contains("3,4,5,6,7,8,20")) << text.constData();

    // What tells two controllers of one model apart is kept too; a file from before it was
    // (GUID and index only, as kChosen) still reads.
    Choices twin = kChosen;
    twin.controller->serial = "SN 0042";
    twin.controller->path = "usb-0000:00:14.0-2/input0";
    ASSERT_TRUE(again.save(twin));
    EXPECT_EQ(ChoiceStore(file()).load(), twin);

    // The defaults saved (first controller, 9 … 15, no keys chosen) read back as the defaults.
    ASSERT_TRUE(again.save(Choices{}));
    EXPECT_EQ(ChoiceStore(file()).load(), Choices{});
}

struct BadFile {
    const char* name;
    QByteArray bytes;
    ChoiceStore::Problem problem;
};

class FilesThatCannotBeUsed : public Store, public ::testing::WithParamInterface<BadFile> {};

TEST_P(FilesThatCannotBeUsed, GiveTheDefaultsAndStayUntilTheNextSave) {
    write(GetParam().bytes);
    ChoiceStore store(file());
    EXPECT_EQ(store.load(), Choices{});
    EXPECT_EQ(store.problem(), GetParam().problem);
    EXPECT_FALSE(problemText(store.problem()).isEmpty());
    EXPECT_EQ(read(), GetParam().bytes);  // untouched by reading

    // The player changes something: the file is replaced by exactly the choices.
    ASSERT_TRUE(store.save(kChosen));
    EXPECT_EQ(store.problem(), ChoiceStore::Problem::none);
    ChoiceStore again(file());
    EXPECT_EQ(again.load(), kChosen);
    EXPECT_EQ(again.problem(), ChoiceStore::Problem::none);
    EXPECT_FALSE(read().contains("junk"));
}

const QByteArray kGood = "[General]\nformat=1\n[controller]\nguid=0300e2f23412000002000000010000ab\n"
                         "index=0\nname=X\n[lever]\nbuttons=\"3,4,5,6,7,8,20\"\n[gears]\nskipped=true\n";

QByteArray with(const QByteArray& from, const QByteArray& to) { return QByteArray(kGood).replace(from, to); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesThatCannotBeUsed,
    ::testing::Values(
        BadFile{"Binary", QByteArray("\x01\x02\xff\xfe junk\n[x\n=\n", 15), ChoiceStore::Problem::unreadable},
        BadFile{"NotIni", "{\"junk\": 1}\n", ChoiceStore::Problem::unreadable},
        BadFile{"Newer", with("format=1", "format=2\njunk=1"), ChoiceStore::Problem::newer},
        BadFile{"NoFormat", "[General]\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"FormatText", with("format=1", "format=junk"), ChoiceStore::Problem::foreign},
        BadFile{"ButtonTwice", with("3,4,5,6,7,8,20", "3,3,5,6,7,8,20 junk"), ChoiceStore::Problem::foreign},
        BadFile{"SixButtons", with("3,4,5,6,7,8,20", "3,4,5,6,7,8 junk"), ChoiceStore::Problem::foreign},
        BadFile{"ButtonTooHigh", with("3,4,5,6,7,8,20", "3,4,5,6,7,8,129 junk"), ChoiceStore::Problem::foreign},
        BadFile{"GuidShort", with("0300e2f23412000002000000010000ab", "0300junk"), ChoiceStore::Problem::foreign},
        BadFile{"IndexNegative", with("index=0", "index=-1\njunk=1"), ChoiceStore::Problem::foreign},
        BadFile{"SkippedText", with("skipped=true", "skipped=junk"), ChoiceStore::Problem::foreign},
        BadFile{"OneKeyOnly", kGood + "[keys]\nup=116\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"KeyZero", kGood + "[keys]\nup=0\ndown=114\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"SameKeys", kGood + "[keys]\nup=114\ndown=114\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"TrayUnknown", kGood + "[program]\ntray=sometimes\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"OutputUnknown", kGood + "[outputs]\ncontroller=true\nreleaseAfterShift=2\njunk=1\n",
                ChoiceStore::Problem::foreign},
        BadFile{"FormatUnknown", kGood + "[telemetry]\nformat=gt7\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"PortZero", kGood + "[telemetry]\nformat=f1\nport=0\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"PortTooHigh", kGood + "[telemetry]\nport=65536\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"AddressEmpty", kGood + "[telemetry]\naddress=\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"LowestUnknown", with("skipped=true", "skipped=true\nlowest=2\njunk=1"), ChoiceStore::Problem::foreign},
        BadFile{"CarGearsSeven", with("skipped=true", "skipped=true\ncar=7\njunk=1"), ChoiceStore::Problem::foreign},
        BadFile{"CarGearsNone", with("skipped=true", "skipped=true\ncar=0\njunk=1"), ChoiceStore::Problem::foreign},
        BadFile{"ClutchText", kGood + "[clutch]\non=maybe\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"ClutchAxisTooHigh", kGood + "[clutch]\naxis=17\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"ClutchRestOutside", kGood + "[clutch]\nrest=40000\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"ClutchPercentZero", kGood + "[clutch]\npercent=0\njunk=1\n", ChoiceStore::Problem::foreign},
        BadFile{"PedalGuidShort", kGood + "[clutch]\ncontroller\\guid=0300junk\n", ChoiceStore::Problem::foreign},
        BadFile{"ResyncButtonTooHigh", with("\"3,4,5,6,7,8,20\"", "\"3,4,5,6,7,8,20\"\nresync=129\njunk=1"),
                ChoiceStore::Problem::foreign}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Store, TheGoodFileOfTheTableReads) {
    write(kGood);
    ChoiceStore store(file());
    const Choices c = store.load();
    EXPECT_EQ(store.problem(), ChoiceStore::Problem::none);
    ASSERT_TRUE(c.controller);
    EXPECT_EQ(c.controller->index, 0);
    EXPECT_EQ(c.buttons, (GearButtons{{3, 4, 5, 6, 7, 8, 20}}));
    EXPECT_TRUE(c.skippedGears);
    EXPECT_FALSE(c.keys);
    EXPECT_FALSE(c.minimizeToTray);  // not stored: the window minimises as it always did
    // A file from before the further outputs: all of them off.
    EXPECT_FALSE(c.controllerButtons);
    EXPECT_FALSE(c.arduinoAsController);
    EXPECT_FALSE(c.releaseAfterShift);
    // And from before the gearbox: six gears, no clutch.
    EXPECT_EQ(c.gearbox, GearboxChoices{});
}

// "Gänge im Auto" and "Kupplung" with its pedal, on the lever's controller or on its own.
TEST_F(Store, TheGearboxIsKept) {
    Choices c = kChosen;
    c.gearbox.carGears = 5;
    c.gearbox.clutch = true;
    c.gearbox.pedal = ClutchPedal{3, kAxisMax, kAxisMin, 35};
    ChoiceStore store(file());
    ASSERT_TRUE(store.save(c));
    EXPECT_EQ(ChoiceStore(file()).load(), c);
    c.gearbox.pedalController = platform::ControllerChoice{"030000006d04000092c2000011010000", "Pedale", 0, "P1", ""};
    ASSERT_TRUE(store.save(c));
    ChoiceStore again(file());
    EXPECT_EQ(again.load(), c);
    EXPECT_EQ(again.problem(), ChoiceStore::Problem::none);
    EXPECT_TRUE(read().contains("car=5")) << read().constData();
}

// "Spiel-Rückmeldung": every field kept under its key; a preset file as the README shows it reads;
// a resync button that a lever learned later took goes, the lever keeps it.
TEST_F(Store, TheGamesTelemetryAndResyncAreKept) {
    Choices c = kChosen;
    c.game = {telemetry::Format::forza, "192.168.1.20", 5400, LowestGear::first, 2};
    ChoiceStore store(file());
    ASSERT_TRUE(store.save(c));
    for (const char* line : {"format=forza", "address=192.168.1.20", "port=5400", "lowest=1", "resync=2"})
        EXPECT_TRUE(read().contains(line)) << line << " in\n" << read().constData();
    EXPECT_EQ(ChoiceStore(file()).load(), c);

    c.game = {std::nullopt, "127.0.0.1", 0, LowestGear::R, 0, true};  // "Automatisch"
    ASSERT_TRUE(store.save(c));
    EXPECT_TRUE(read().contains("format=auto")) << read().constData();
    EXPECT_EQ(ChoiceStore(file()).load(), c);

    write(kGood + "[telemetry]\nformat=outgauge\n");
    Choices preset = ChoiceStore(file()).load();
    ASSERT_EQ(preset.game.format, telemetry::Format::outGauge);
    EXPECT_EQ(preset.game.address, "127.0.0.1");
    EXPECT_EQ(preset.game.port, 0) << "the format's default port";
    EXPECT_EQ(preset.game.lowest, LowestGear::R);

    write(with("\"3,4,5,6,7,8,20\"", "\"3,4,5,6,7,8,20\"\nresync=20"));
    ChoiceStore taken(file());
    EXPECT_EQ(taken.load().game.resyncButton, 0);
    EXPECT_EQ(taken.problem(), ChoiceStore::Problem::none);
}

// Each of the further outputs is kept on its own, under its own key.
TEST_F(Store, EachFurtherOutputIsKeptAlone) {
    const struct {
        bool Choices::*field;
        const char* line;
    } rows[] = {{&Choices::controllerButtons, "controller=true"},
                {&Choices::arduinoAsController, "arduinoController=true"},
                {&Choices::releaseAfterShift, "releaseAfterShift=true"}};
    for (const auto& row : rows) {
        Choices c = kChosen;
        c.*row.field = true;
        ChoiceStore store(file());
        ASSERT_TRUE(store.save(c));
        EXPECT_TRUE(read().contains(row.line)) << read().constData();
        EXPECT_EQ(ChoiceStore(file()).load(), c) << row.line;
    }
}

TEST_F(Store, APlaceThatCannotBeReadOrWrittenIsSaidSo) {
    // A folder where the file should be: unreadable even for root, and not writable.
    ASSERT_TRUE(QDir().mkpath(file()));
    ChoiceStore store(file());
    EXPECT_EQ(store.load(), Choices{});
    EXPECT_EQ(store.problem(), ChoiceStore::Problem::unreadable);
    EXPECT_FALSE(store.save(kChosen));
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

}  // namespace
}  // namespace korvanta::ui
