// Every key a player may choose, through the real shift actions into LinuxInput: each method's
// virtual key, scan code and DirectInput code of the one choice end in the same Linux key, and
// the keyboard gets one press and one release of it per shift.
#include <gtest/gtest.h>

#include <cstdio>

#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "output/KeyInjection.h"
#include "output/ShiftKeys.h"
#include "platform/linux/KeyTable.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/platform/linux/RecordingKeySink.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/ScriptedComm.h"

namespace korvanta::test {
namespace {

struct MethodSet {
    const char* name;
    bool dinput, postKey, keybd, postMessage;
};

// Each method alone, where it sends the key's own code, and all four.
constexpr MethodSet kMethodSets[] = {
    {"DirectX", true, false, false, false},
    {"PostKey", false, true, false, false},
    {"Keybd", false, false, true, false},
    {"Defaults", true, true, true, true},
};

TEST(ShiftKeyChoices, EveryChoiceIsOneLinuxKeyThroughEveryMethod) {
    for (const std::uint8_t vk : shiftKeyChoices()) {
        char name[8];
        std::snprintf(name, sizeof name, "0x%02X", vk);
        SCOPED_TRACE(name);
        const platform::linux_keys::KeyRow* row = platform::linux_keys::rowForVk(vk);
        ASSERT_NE(row, nullptr) << "no Linux key for a key the player may choose";
        EXPECT_EQ(isExtendedKey(vk), row->extended) << row->name;
        for (const MethodSet& m : kMethodSets) {
            SCOPED_TRACE(m.name);
            auto sink = std::make_shared<RecordingKeySink>();
            VirtualTime time;
            auto input = platform::createShapedLinuxInput(
                {.clock = &time, .keyTimer = time.createTimer(kKeyTimerMs, false), .sink = sink});
            DefaultEmulationSettings settings;
            settings.dinput = m.dinput;
            settings.postKey = m.postKey;
            settings.keybd = m.keybd;
            settings.postMessage = m.postMessage;
            settings.upKey = vk;
            ScriptedComm comm;
            ShiftActions actions(settings, *input, comm, time, /*mainWindow=*/1);
            actions.hoch_action();
            time.advance(1000);
            input->releaseHeldKeys();
            int presses = 0, releases = 0;
            for (const RecordingKeySink::Call& c : sink->calls) {
                EXPECT_EQ(c.code, row->code) << row->name;
                if (c.kind == RecordingKeySink::Kind::Send) (c.down ? presses : releases)++;
            }
            EXPECT_EQ(presses, 1) << row->name;
            EXPECT_EQ(releases, 1) << row->name;
        }
    }
}

}  // namespace
}  // namespace korvanta::test
