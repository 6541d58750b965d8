// Keys the player chose, at a Windows game under Wine: Korvanta's Linux key path (the shift
// actions on LinuxInput, XTest) against the Win32 test game of tests/windows/game, which records
// the key messages and the buffered DirectInput keyboard data that reach it. The game must see the
// chosen keys as a Windows game names them, one press per shift: 'K' as vk 0x4B and DIK_K 0x25,
// the up arrow as VK_UP 0x26, extended, and DIK_UP 0xC8 (not the keypad's 8); and neither F4 nor
// F3.
//
// Run by scripts/test.d/52-wine-game beside one_press_at_wine_game; without its variables every
// test is skipped, visibly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/KeyTable.h"
#include "tests/platform/linux/OnePressCases.h"
#include "tests/wine/WineGame.h"

namespace korvanta::test {
namespace {

struct KeyPair {
    const char* name;
    std::uint8_t up, down;        // virtual keys, as the settings window hands them over
    unsigned upMsg, downMsg;      // the virtual keys of the game's key messages
    bool upExtended, downExtended;
    unsigned upDik, downDik;      // the DirectInput codes a Windows game reads for them
};

constexpr KeyPair kPairs[] = {
    {"K_L", 'K', 'L', 'K', 'L', false, false, 0x25, 0x26},
    {"Up_Down", 0x26, 0x28, 0x26, 0x28, true, true, 0xC8, 0xD0},
    // NumLock is off on Xvfb: the keypad's 8 and 2 then name themselves VK_UP and VK_DOWN without
    // the extended bit, as on a real keyboard; DirectInput still reads DIK_NUMPAD8 and DIK_NUMPAD2.
    {"Keypad8_Keypad2", 0x68, 0x62, 0x26, 0x28, false, false, 0x48, 0x50},
};

struct Case {
    OnePressCase methods;
    KeyPair keys;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.keys.name << "_" << c.methods.name; }

std::string hex(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02x", v);
    return s;
}

// "down 0x4b ext=0" per key message, "down 0x25" per DirectInput record.
struct Heard {
    std::vector<std::string> messages, dinput;
};

Heard gameHeard(const GameRecord& record) {
    Heard h;
    for (const KeyMessage& m : record.messages)
        h.messages.push_back(m.kind + " " + hex(m.vk) + " ext=" + (m.extended ? "1" : "0"));
    for (const DinputRecord& d : record.dinput) h.dinput.push_back(d.kind + " " + hex(d.dik));
    return h;
}

using ChosenKeysAtWineGame = AtWineGame<Case>;

TEST_P(ChosenKeysAtWineGame, TheGameSeesTheChosenKeysByTheirWindowsNames) {
    const Case& c = GetParam();
    const std::size_t before = lineCount(record_);
    VirtualTime time;
    auto input = keysAtGame(time);
    ASSERT_EQ(input->backend(), platform::linux_keys::Backend::XTest) << input->backendStatus();
    driveOnePressCase(c.methods, *input, time, c.keys.up, c.keys.down);
    input.reset();

    // The F4/F3 events of the case with the chosen keys in their places, keys held at the end
    // released in the order of their codes.
    std::vector<HeardKey> heard = keyEvents(c.methods);
    std::stable_sort(heard.begin(), heard.end(), [&](const HeardKey& a, const HeardKey& b) {
        if (a.at != b.at) return a.at < b.at;
        const auto code = [&](const HeardKey& k) { return k.code == KEY_F4 ? c.keys.up : c.keys.down; };
        return !a.down && !b.down && platform::linux_keys::rowForVk(code(a))->code < platform::linux_keys::rowForVk(code(b))->code;
    });
    std::vector<std::string> wantMessages, wantDinput;
    for (const HeardKey& k : heard) {
        const bool up = k.code == KEY_F4;
        const std::string kind = k.down ? "down " : "up ";
        wantMessages.push_back(kind + hex(up ? c.keys.upMsg : c.keys.downMsg) + " ext=" +
                               ((up ? c.keys.upExtended : c.keys.downExtended) ? "1" : "0"));
        wantDinput.push_back(kind + hex(up ? c.keys.upDik : c.keys.downDik));
    }
    const Heard got = gameHeard(awaitGameRecord(record_, before, [&](const GameRecord& r) {
        return r.messages.size() >= wantMessages.size() && r.dinput.size() >= wantDinput.size();
    }));
    EXPECT_EQ(got.messages, wantMessages) << "key messages at the game's window";
    EXPECT_EQ(got.dinput, wantDinput) << "buffered DirectInput keyboard data";
}

std::vector<Case> cases() {
    std::vector<Case> out;
    // The default methods and the scan-code-only method alone, where the DirectInput code counts.
    for (const OnePressCase& m : kOnePressCases)
        if (std::string(m.name) == "Defaults" || std::string(m.name) == "DirectX")
            for (const KeyPair& k : kPairs) out.push_back({m, k});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Keys, ChosenKeysAtWineGame, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.keys.name) + "_" + info.param.methods.name; });

}  // namespace
}  // namespace korvanta::test
