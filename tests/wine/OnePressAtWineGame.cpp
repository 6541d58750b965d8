// One press per shift at a Windows game under Wine: Korvanta's Linux key path (the shift actions
// on LinuxInput, XTest on an X display) against the Win32 test game of tests/windows/game, which
// runs under Wine on the same display with the focus and records the key messages (with their
// repeat bit) and buffered DirectInput keyboard data that reach it. Every method combination
// must arrive as exactly one WM_KEYDOWN that is not a repeat and one DirectInput press per shift.
//
// Run by scripts/test.d/52-wine-game, which starts Xvfb and the game:
//   KORVANTA_GAME_DISPLAY=:N KORVANTA_GAME_RECORD=/path/record.txt one_press_at_wine_game
// Without those variables every test is skipped, visibly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/LinuxInput.h"
#include "tests/platform/linux/OnePressCases.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

// What the game recorded: "msg down F4", "dinput up F3" …, and the repeat bits of the downs.
struct GameRecord {
    std::vector<std::string> messages;
    std::vector<std::string> dinput;
    int repeatedDowns = 0;
};

std::string keyName(unsigned code) { return code == 0x73 || code == 0x3e ? "F4" : code == 0x72 || code == 0x3d ? "F3" : "?"; }

GameRecord parse(const std::vector<std::string>& lines) {
    GameRecord r;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string at, source, kind, key;
        in >> at >> source >> kind >> key;
        if (source == "msg" && (kind == "down" || kind == "up") && key.rfind("vk=", 0) == 0) {
            r.messages.push_back(kind + " " + keyName(std::stoul(key.substr(3), nullptr, 16)));
            if (kind == "down" && line.find("repeat=1") != std::string::npos) ++r.repeatedDowns;
        } else if (source == "dinput" && (kind == "down" || kind == "up") && key.rfind("dik=", 0) == 0) {
            r.dinput.push_back(kind + " " + keyName(std::stoul(key.substr(4), nullptr, 16)));
        }
    }
    return r;
}

std::vector<std::string> expected(const OnePressCase& c) {
    std::vector<std::string> out;
    for (const HeardKey& k : keyEvents(c)) out.push_back(std::string(k.down ? "down " : "up ") + (k.code == KEY_F4 ? "F4" : "F3"));
    return out;
}

// The record's lines from `from` on.
std::vector<std::string> linesFrom(const std::string& path, std::size_t from) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (from >= lines.size()) return {};
    return {lines.begin() + static_cast<long>(from), lines.end()};
}

std::size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

class OnePressAtWineGame : public ::testing::TestWithParam<OnePressCase> {
protected:
    void SetUp() override {
        const char* display = std::getenv("KORVANTA_GAME_DISPLAY");
        const char* record = std::getenv("KORVANTA_GAME_RECORD");
        if (!display || !record) GTEST_SKIP() << "no game: KORVANTA_GAME_DISPLAY and KORVANTA_GAME_RECORD unset";
        display_ = display;
        record_ = record;
    }
    std::string display_, record_;
};

TEST_P(OnePressAtWineGame, EachShiftIsOneKeyDownMessageAndOneDirectInputPress) {
    const std::size_t before = lineCount(record_);
    VirtualTime time;
    auto input = platform::createLinuxInput({.clock = &time,
                                             .backend = platform::linux_keys::BackendChoice::XTest,
                                             .display = display_,
                                             .releaseTimer = time.createTimer(platform::kShortestPressMs, false)});
    ASSERT_EQ(input->backend(), platform::linux_keys::Backend::XTest) << input->backendStatus();
    driveOnePressCase(GetParam(), *input, time);
    input.reset();

    const auto want = expected(GetParam());
    GameRecord got;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        got = parse(linesFrom(record_, before));
        if (got.messages.size() >= want.size() && got.dinput.size() >= want.size()) break;
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(300ms);  // anything beyond the expected events shows up as a difference
    got = parse(linesFrom(record_, before));
    EXPECT_EQ(got.messages, want) << "key messages at the game's window";
    EXPECT_EQ(got.dinput, want) << "buffered DirectInput keyboard data";
    EXPECT_EQ(got.repeatedDowns, 0) << "a WM_KEYDOWN marked as a repeat";
}

INSTANTIATE_TEST_SUITE_P(Methods, OnePressAtWineGame, ::testing::ValuesIn(kOnePressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvanta::test
