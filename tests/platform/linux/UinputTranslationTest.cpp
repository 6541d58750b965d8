// The uinput virtual keyboard without the device: what one key event becomes, and the device
// description (no EV_REP).
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include "platform/InputApi.h"
#include "platform/linux/KeyTable.h"
#include "platform/uinput/UinputEvents.h"
#include "platform/uinput/UinputKeyboard.h"

namespace korvanta::platform::linux_keys {

void PrintTo(const UinputEvent& e, std::ostream* os) {
    *os << "{type " << e.type << ", code " << e.code << ", value " << e.value << "}";
}

namespace {

using Events = std::array<UinputEvent, 3>;

struct TranslationCase {
    const char* what;
    std::uint8_t vk;
    std::uint8_t scan;
    std::uint32_t flags;
    Events expected;
};

class UinputTranslation : public ::testing::TestWithParam<TranslationCase> {};

void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.what; }

TEST_P(UinputTranslation, IsScanKeyAndReport) {
    const TranslationCase& c = GetParam();
    const auto stroke = strokeFor(c.vk, c.scan, c.flags);
    ASSERT_TRUE(stroke) << c.what;
    EXPECT_EQ(uinputEventsFor(*stroke), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UinputTranslation,
    ::testing::Values(
        TranslationCase{"PostKeyEx32 press of F4", VK_F4, 0x3E, 0,
                        Events{{{EV_MSC, MSC_SCAN, 0x3E}, {EV_KEY, KEY_F4, 1}, {EV_SYN, SYN_REPORT, 0}}}},
        TranslationCase{"Keybd press of F3, scan code 1", VK_F3, 1, 0,
                        Events{{{EV_MSC, MSC_SCAN, 1}, {EV_KEY, KEY_F3, 1}, {EV_SYN, SYN_REPORT, 0}}}},
        TranslationCase{"release of F4, scan code 1", VK_F4, 1, KEYEVENTF_KEYUP,
                        Events{{{EV_MSC, MSC_SCAN, 1}, {EV_KEY, KEY_F4, 0}, {EV_SYN, SYN_REPORT, 0}}}},
        TranslationCase{"scan-only press 0x3E", 0, DIK_F4, 0,
                        Events{{{EV_MSC, MSC_SCAN, 0x3E}, {EV_KEY, KEY_F4, 1}, {EV_SYN, SYN_REPORT, 0}}}},
        TranslationCase{"scan-only release 0x3D", 0, DIK_F3, KEYEVENTF_KEYUP,
                        Events{{{EV_MSC, MSC_SCAN, 0x3D}, {EV_KEY, KEY_F3, 0}, {EV_SYN, SYN_REPORT, 0}}}}));

TEST(UinputTranslation, DefaultUpShiftNeverWritesARepeatAndReportsEveryKey) {
    // The keybd_event calls of an up shift with the default settings.
    const std::vector<std::array<unsigned, 3>> calls = {
        {0, DIK_F4, 0},      {VK_F4, 0x3E, 0}, {VK_F4, 0x3E, KEYEVENTF_KEYUP}, {VK_F4, 0, 0},
        {VK_F4, 1, KEYEVENTF_KEYUP}, {VK_F4, 1, KEYEVENTF_KEYUP}, {0, DIK_F4, KEYEVENTF_KEYUP}};
    std::vector<UinputEvent> written;
    for (const auto& [vk, scan, flags] : calls) {
        const auto stroke = strokeFor(static_cast<std::uint8_t>(vk), static_cast<std::uint8_t>(scan), flags);
        ASSERT_TRUE(stroke);
        for (const UinputEvent& e : uinputEventsFor(*stroke)) written.push_back(e);
    }
    ASSERT_EQ(written.size(), 3 * calls.size());
    for (std::size_t i = 0; i < written.size(); i += 3) {
        EXPECT_EQ(written[i].type, EV_MSC);
        EXPECT_EQ(written[i + 1].type, EV_KEY);
        EXPECT_NE(written[i + 1].value, 2) << "a repeat event at " << i + 1;
        EXPECT_EQ(written[i + 2], (UinputEvent{EV_SYN, SYN_REPORT, 0}));
    }
    EXPECT_EQ(std::count(written.begin(), written.end(), UinputEvent{EV_KEY, KEY_F4, 1}), 3);
    EXPECT_EQ(std::count(written.begin(), written.end(), UinputEvent{EV_KEY, KEY_F4, 0}), 4);
}

TEST(UinputKeyboardDescription, DeclaresEveryKeyAndScanCodesButNoRepeat) {
    const LibevdevPtr device = virtualKeyboardDescription();
    ASSERT_TRUE(device);
    EXPECT_STREQ(libevdev_get_name(device.get()), "Korvanta virtual keyboard");
    EXPECT_EQ(libevdev_get_id_bustype(device.get()), BUS_VIRTUAL);
    EXPECT_FALSE(libevdev_has_event_type(device.get(), EV_REP)) << "the kernel would repeat a held key";
    EXPECT_TRUE(libevdev_has_event_code(device.get(), EV_MSC, MSC_SCAN));
    for (std::uint16_t code = 1; code < 0x80; ++code)
        EXPECT_TRUE(libevdev_has_event_code(device.get(), EV_KEY, code)) << "scan code " << code;
    for (const KeyRow& row : keyTable())
        EXPECT_TRUE(libevdev_has_event_code(device.get(), EV_KEY, row.code)) << row.name;
    EXPECT_FALSE(libevdev_has_event_type(device.get(), EV_REL));
    EXPECT_FALSE(libevdev_has_event_type(device.get(), EV_ABS));
}

}  // namespace
}  // namespace korvanta::platform::linux_keys
