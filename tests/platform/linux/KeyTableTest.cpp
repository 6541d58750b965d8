// The virtual-key table, MapVirtualKeyW and keybd_event's translation to a Linux key event.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <ostream>
#include <set>

#include "platform/InputApi.h"
#include "platform/Keys.h"
#include "platform/linux/KeyTable.h"
#include "tests/support/linux/ShapedLinuxInput.h"

namespace korvanta::platform::linux_keys {

// Compares the key table and the translation built on it with expected values written out by hand.
// Single rows found through rowForVk are checked first, then rules that hold over the whole table,
// then the same data as MapVirtualKeyW answers it, and last the step from raw keybd_event
// arguments to a KeyStroke. Both parameterized suites take their cases from a plain struct with
// its own PrintTo, so a failure names the case instead of dumping bytes. No key is sent anywhere.
void PrintTo(const KeyStroke& s, std::ostream* os) {
    *os << "{code " << s.code << ", scan 0x" << std::hex << int(s.scan) << std::dec << (s.down ? ", down}" : ", up}");
}

namespace {

struct RowCase {
    unsigned vk;
    std::uint16_t code;
    std::uint8_t scan;
    // Zero for a key that types no character. Letters are expected in lower case although their
    // virtual key is the capital, so 'A' goes with 'a'.
    char typed;
};

class KeyTableRow : public ::testing::TestWithParam<RowCase> {};

void PrintTo(const RowCase& c, std::ostream* os) { *os << rowForVk(c.vk)->name; }

TEST_P(KeyTableRow, GivesCodeScanAndWhatItTypes) {
    const RowCase& c = GetParam();
    const KeyRow* row = rowForVk(c.vk);
    // Has to be an ASSERT, because the lines below dereference the row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->code, c.code);
    EXPECT_EQ(row->scan, c.scan);
    EXPECT_EQ(row->typed, c.typed);
}

// The samples sit where the numbering breaks: F1 to F10 run from 0x3B to 0x44 but F11 jumps to
// 0x57, and '0' (0x0B) comes after '9' (0x0A), not before '1' (0x02). Up is listed with the bare
// byte 0x48; that it is an E0 key is kept apart, in the row's extended flag.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTableRow,
                         ::testing::Values(RowCase{VK_F4, KEY_F4, 0x3E, 0},  //
                                           RowCase{VK_F3, KEY_F3, 0x3D, 0},  //
                                           RowCase{0x70, KEY_F1, 0x3B, 0},   //
                                           RowCase{0x79, KEY_F10, 0x44, 0},
                                           RowCase{0x7A, KEY_F11, 0x57, 0},
                                           RowCase{0x7B, KEY_F12, 0x58, 0},
                                           RowCase{VK_CONTROL, KEY_LEFTCTRL, 0x1D, 0},
                                           RowCase{VK_SHIFT, KEY_LEFTSHIFT, 0x2A, 0},
                                           RowCase{VK_MENU, KEY_LEFTALT, 0x38, 0},
                                           RowCase{'A', KEY_A, 0x1E, 'a'},  //
                                           RowCase{'Q', KEY_Q, 0x10, 'q'},  //
                                           RowCase{'Z', KEY_Z, 0x2C, 'z'},  //
                                           RowCase{'0', KEY_0, 0x0B, '0'},  //
                                           RowCase{'1', KEY_1, 0x02, '1'},  //
                                           RowCase{'9', KEY_9, 0x0A, '9'},
                                           RowCase{0x26, KEY_UP, 0x48, 0}));

TEST(KeyTable, CoversFunctionKeysModifiersLettersAndDigits) {
    // The label subtracts 0x6F, so 0x70 prints as F1 and 0x7B as F12.
    for (unsigned vk = 0x70; vk <= 0x7B; ++vk) EXPECT_NE(rowForVk(vk), nullptr) << "F" << vk - 0x6F;
    for (unsigned vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) EXPECT_NE(rowForVk(vk), nullptr) << vk;
    for (unsigned vk = 'A'; vk <= 'Z'; ++vk) EXPECT_NE(rowForVk(vk), nullptr) << char(vk);
    for (unsigned vk = '0'; vk <= '9'; ++vk) EXPECT_NE(rowForVk(vk), nullptr) << char(vk);
}

TEST(KeyTable, MainBlockScanCodesAreTheLinuxKeyCodesAndVirtualKeysAreUnique) {
    std::set<unsigned> seen;
    for (const KeyRow& row : keyTable()) {
        // insert answers false in second when the virtual key was there before, so a duplicate row
        // fails under its own name.
        EXPECT_TRUE(seen.insert(row.vk).second) << row.name;
        // Extended keys are left out because their scan byte belongs to another key too: Up is
        // 0x48, which as a plain Linux key code is the keypad 8.
        if (!row.extended) {
            EXPECT_EQ(row.code, row.scan) << row.name;
        }
        // The way back from the code must hold for extended rows as well.
        EXPECT_EQ(scanForCode(row.code), row.scan) << row.name;
    }
}

// A key a player may choose must reach the host: a Linux key code that is no other key's.
TEST(KeyTable, EveryChoosableKeyHasALinuxKeyOfItsOwn) {
    std::set<std::uint16_t> codes;
    for (const platform::Key& key : platform::keys()) {
        if (!key.choosable) continue;
        const KeyRow* row = rowForVk(key.vk);
        ASSERT_NE(row, nullptr) << key.name;
        EXPECT_NE(row->code, 0) << key.name;
        // Two choosable keys with one code could not be told apart by the game.
        EXPECT_TRUE(codes.insert(row->code).second) << key.name << " shares its Linux key code";
    }
}

TEST(KeyTable, MapVirtualKeyAnswersTheSet1ScanCodeOrZero) {
    ShapedLinuxInputOptions options;
    options.backend = BackendChoice::Disabled;
    auto input = createShapedLinuxInput(std::move(options));
    EXPECT_EQ(input->MapVirtualKeyW(VK_F4), 0x3Eu);
    EXPECT_EQ(input->MapVirtualKeyW(VK_F3), 0x3Du);
    EXPECT_EQ(input->MapVirtualKeyW(VK_CONTROL), 0x1Du);
    EXPECT_EQ(input->MapVirtualKeyW(VK_SHIFT), 0x2Au);
    EXPECT_EQ(input->MapVirtualKeyW(VK_MENU), 0x38u);
    EXPECT_EQ(input->MapVirtualKeyW(0x07), 0u);    // unassigned
    EXPECT_EQ(input->MapVirtualKeyW(0x173), 0u);   // not a virtual key at all
}

struct StrokeCase {
    const char* what;
    std::uint8_t vk;
    std::uint8_t scan;
    std::uint32_t flags;
    // No value means that the arguments name no key.
    std::optional<KeyStroke> expected;
};

class KeybdEventStroke : public ::testing::TestWithParam<StrokeCase> {};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.what; }

TEST_P(KeybdEventStroke, Translates) {
    const StrokeCase& c = GetParam();
    EXPECT_EQ(strokeFor(c.vk, c.scan, c.flags), c.expected) << c.what;
}

// A nonzero virtual key alone decides the key, and the scan code is passed along even when it does
// not fit, as with F4 and scan code 1. Only with virtual key 0 do the scan code and the extended
// flag choose: 0x1D is left Ctrl, with the flag right Ctrl. 0xBE is 0x3E with the release bit 0x80
// set and names no key, and the unassigned 0x07 does not fall back to its valid scan code 0x3E.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeybdEventStroke,
    ::testing::Values(
        StrokeCase{"Keybd press of F4", VK_F4, 0, 0, KeyStroke{KEY_F4, 0, true}},
        StrokeCase{"PostKeyEx32 press of F4", VK_F4, 0x3E, 0, KeyStroke{KEY_F4, 0x3E, true}},
        StrokeCase{"release of F4 with scan code 1", VK_F4, 1, KEYEVENTF_KEYUP, KeyStroke{KEY_F4, 1, false}},
        StrokeCase{"F4 marked extended stays F4", VK_F4, 0x3E, KEYEVENTF_EXTENDEDKEY, KeyStroke{KEY_F4, 0x3E, true}},
        StrokeCase{"scan-only press 0x3E is F4", 0, DIK_F4, 0, KeyStroke{KEY_F4, 0x3E, true}},
        StrokeCase{"scan-only release 0x3D is F3", 0, DIK_F3, KEYEVENTF_KEYUP, KeyStroke{KEY_F3, 0x3D, false}},
        StrokeCase{"scan-only 0x1D is left Ctrl", 0, 0x1D, 0, KeyStroke{KEY_LEFTCTRL, 0x1D, true}},
        StrokeCase{"scan-only E0 0x1D is right Ctrl", 0, 0x1D, KEYEVENTF_EXTENDEDKEY, KeyStroke{KEY_RIGHTCTRL, 0x1D, true}},
        StrokeCase{"scan-only E0 0x48 is Up", 0, 0x48, KEYEVENTF_EXTENDEDKEY, KeyStroke{KEY_UP, 0x48, true}},
        StrokeCase{"scan-only E0 with no E0 key", 0, 0x3E, KEYEVENTF_EXTENDEDKEY, std::nullopt},
        StrokeCase{"virtual key 0 and scan code 0", 0, 0, 0, std::nullopt},
        StrokeCase{"a set-1 break code", 0, 0xBE, 0, std::nullopt},
        StrokeCase{"an unassigned virtual key", 0x07, 0x3E, 0, std::nullopt}));

}  // namespace
}  // namespace korvanta::platform::linux_keys
