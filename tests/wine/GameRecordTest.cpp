// How the Wine drivers read the test game's record, on a record written by hand: a fault here
// (a lost repeat or extended bit, a line read twice or skipped) would let the drivers pass on
// what the game did not hear, and the game under Wine rarely sends a repeat to show it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/wine/WineGame.h"

namespace korvanta::test {
namespace {

// Every kind of line the game writes (see tests/windows/game/Game.cpp), key events among others.
constexpr const char* kRecord[] = {
    "0.412 ready hwnd=0x10020",
    "5.003 focus in",
    "5.120 dinput acquired",
    "900.250 msg down vk=0x73 scan=0x3e ext=0 repeat=0 count=1",
    "900.260 async down vk=0x73",
    "900.270 dinput down dik=0x3e seq=1",
    "901.000 msg down vk=0x73 scan=0x3e ext=0 repeat=1 count=1",
    "902.500 msg sysdown vk=0x26 scan=0x48 ext=1 repeat=0 count=1",
    "902.510 dinput up dik=0xc8 seq=2",
    "903.000 dinput overflow",
    "903.100 dinput error 0x80070005",
    "903.200 async tap vk=0x72",
    "904.000 msg up vk=0x26 scan=0x48 ext=1 repeat=1 count=1",
    // The per-frame readers' lines name keys too, but are not buffered DirectInput records.
    "904.100 frame60 start phase=3.250",
    "904.200 frame60 down dik=0x3e frame=3",
    "904.300 frame30 error 0x8007000c frame=4",
    "904.400 frame30 ok frame=5",
    "904.500 frame30 late by=48.5 frame=6",
    "905.000 focus out",
};

std::vector<std::string> messages(const GameRecord& r) {
    std::vector<std::string> out;
    for (const KeyMessage& m : r.messages)
        out.push_back(m.kind + " " + std::to_string(m.vk) + (m.extended ? " ext" : "") + (m.repeat ? " repeat" : ""));
    return out;
}

std::vector<std::string> dinput(const GameRecord& r) {
    std::vector<std::string> out;
    for (const DinputRecord& d : r.dinput) out.push_back(d.kind + " " + std::to_string(d.dik));
    return out;
}

class GameRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "korvanta-game-record.txt";
        std::ofstream out(path_);
        for (const char* line : kRecord) out << line << '\n';
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

TEST_F(GameRecordTest, KeyMessagesAndDirectInputRecordsWithTheirBitsOtherLinesSkipped) {
    EXPECT_EQ(lineCount(path_), std::size(kRecord));
    const GameRecord r = readGameRecord(path_, 0);
    EXPECT_EQ(messages(r), (std::vector<std::string>{"down 115", "down 115 repeat", "sysdown 38 ext", "up 38 ext repeat"}));
    EXPECT_EQ(dinput(r), (std::vector<std::string>{"down 62", "up 200"}));
}

TEST_F(GameRecordTest, OnlyTheLinesFromTheGivenOneOn) {
    struct Row {
        std::size_t from;
        std::vector<std::string> messages, dinput;
    };
    const Row rows[] = {
        {5, {"down 115 repeat", "sysdown 38 ext", "up 38 ext repeat"}, {"down 62", "up 200"}},
        {6, {"down 115 repeat", "sysdown 38 ext", "up 38 ext repeat"}, {"up 200"}},
        {12, {"up 38 ext repeat"}, {}},
        {std::size(kRecord), {}, {}},
        {std::size(kRecord) + 5, {}, {}},
    };
    for (const Row& row : rows) {
        const GameRecord r = readGameRecord(path_, row.from);
        EXPECT_EQ(messages(r), row.messages) << "from line " << row.from;
        EXPECT_EQ(dinput(r), row.dinput) << "from line " << row.from;
    }
}

}  // namespace
}  // namespace korvanta::test
