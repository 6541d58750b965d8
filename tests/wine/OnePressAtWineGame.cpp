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

#include <string>
#include <vector>

#include "tests/platform/linux/OnePressCases.h"
#include "tests/wine/WineGame.h"

namespace korvanta::test {
namespace {

// What the game heard: "down F4", "up F3" … per key message and per DirectInput record, and the
// repeat bits of the key-down messages.
struct Heard {
    std::vector<std::string> messages;
    std::vector<std::string> dinput;
    int repeatedDowns = 0;
};

std::string keyName(unsigned code) { return code == 0x73 || code == 0x3e ? "F4" : code == 0x72 || code == 0x3d ? "F3" : "?"; }

Heard gameHeard(const GameRecord& record) {
    Heard h;
    for (const KeyMessage& m : record.messages) {
        if (m.kind != "down" && m.kind != "up") continue;
        h.messages.push_back(m.kind + " " + keyName(m.vk));
        if (m.kind == "down" && m.repeat) ++h.repeatedDowns;
    }
    for (const DinputRecord& d : record.dinput) h.dinput.push_back(d.kind + " " + keyName(d.dik));
    return h;
}

std::vector<std::string> expected(const OnePressCase& c) {
    std::vector<std::string> out;
    for (const HeardKey& k : keyEvents(c)) out.push_back(std::string(k.down ? "down " : "up ") + (k.code == KEY_F4 ? "F4" : "F3"));
    return out;
}

using OnePressAtWineGame = AtWineGame<OnePressCase>;

TEST_P(OnePressAtWineGame, EachShiftIsOneKeyDownMessageAndOneDirectInputPress) {
    const std::size_t before = lineCount(record_);
    VirtualTime time;
    auto input = keysAtGame(time);
    ASSERT_EQ(input->backend(), platform::linux_keys::Backend::XTest) << input->backendStatus();
    driveOnePressCase(GetParam(), *input, time);
    input.reset();

    const auto want = expected(GetParam());
    const Heard got = gameHeard(awaitGameRecord(record_, before, [&](const GameRecord& r) {
        const Heard h = gameHeard(r);
        return h.messages.size() >= want.size() && h.dinput.size() >= want.size();
    }));
    EXPECT_EQ(got.messages, want) << "key messages at the game's window";
    EXPECT_EQ(got.dinput, want) << "buffered DirectInput keyboard data";
    EXPECT_EQ(got.repeatedDowns, 0) << "a WM_KEYDOWN marked as a repeat";
}

INSTANTIATE_TEST_SUITE_P(Methods, OnePressAtWineGame, ::testing::ValuesIn(kOnePressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvanta::test
