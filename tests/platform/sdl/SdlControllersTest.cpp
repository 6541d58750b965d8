// Choosing a controller over SDL2, against SDL's virtual joysticks: a wheel and a shifter that
// is a USB device of its own.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/sdl/SdlJoystick.h"
#include "tests/support/sdl/VirtualController.h"

namespace korvanta::platform {
namespace {

using test::VirtualController;

// Attaches virtual controllers to SDL's joystick layer and checks how they are listed, and how a
// stored choice finds its device again after the device order has changed. The fixture starts the
// joystick subsystem before each test and ends it afterwards; the virtual devices and opened
// joysticks are locals of the test body, so they are gone before TearDown runs. The matching rule
// itself is tested last, by calling findController on a fixed list without SDL.
class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the init, as SDL installs its SIGINT and SIGTERM handlers while
        // starting up.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
};

TEST_F(Controllers, ListsNameGuidButtonsAndAxesInDeviceOrder) {
    VirtualController wheel("Testlenkrad", 0x1234, 0x0001, 16, 3);
    VirtualController shifter("Testschalthebel", 0x1234, 0x0002, 24);
    SdlControllers controllers;
    const auto present = controllers.list();
    // Fatal on a wrong count, because the lines below index both entries.
    ASSERT_EQ(present.size(), 2u);
    EXPECT_EQ(present[0].index, 0);
    EXPECT_EQ(present[0].name, "Testlenkrad");
    EXPECT_EQ(present[0].guid, wheel.guid());
    // An SDL GUID is 16 bytes, written as 32 hex digits.
    EXPECT_EQ(present[0].guid.size(), 32u);
    EXPECT_EQ(present[0].buttons, 16);
    EXPECT_EQ(present[0].axes, 3);
    EXPECT_EQ(present[1].name, "Testschalthebel");
    EXPECT_EQ(present[1].buttons, 24);
    EXPECT_NE(present[0].guid, present[1].guid);
    const std::string text = formatControllerList(present);
    EXPECT_NE(text.find("1\t" + shifter.guid() + "\t24\t0\tTestschalthebel\t-\t-\n"), std::string::npos) << text;
    shifter.unplug();
    EXPECT_EQ(controllers.list().size(), 1u);  // a look at the list notices the unplug
}

TEST_F(Controllers, TheChosenControllerIsOpenedByGuidWhereverItIsNow) {
    VirtualController wheel("Testlenkrad", 0x1234, 0x0001, 16);
    VirtualController shifter("Testschalthebel", 0x1234, 0x0002, 24);
    // Chosen while it was device 1; the wheel in front of it goes, so it is device 0 now.
    const ControllerChoice choice{shifter.guid(), "Testschalthebel", 1};
    wheel.unplug();
    SdlControllers controllers;
    // The stored index 1 no longer names any device, so only the GUID can lead to the shifter, now
    // at index 0.
    auto device = controllers.open(choice);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->buttonCount(), 24);
    shifter.set(20, true);
    // Button gives the state as of the last update, so the press has to be fetched first.
    device->update();
    EXPECT_TRUE(device->Button(20));
    EXPECT_FALSE(device->Button(9));
    shifter.unplug();
    EXPECT_FALSE(device->attached());
    // Button 20 was held when the device went; it must read false now, or a gear would seem to
    // stay engaged.
    EXPECT_FALSE(device->Button(20));
}

TEST_F(Controllers, AMissingChoiceOpensNothingAndGameController1StaysTheDefault) {
    VirtualController wheel("Testlenkrad", 0x1234, 0x0001, 16);
    SdlControllers controllers;
    // Index 0 does exist here, as the wheel, but with another GUID: an index alone must not open a
    // different controller.
    EXPECT_EQ(controllers.open({"03000000341200000300000000000000", "Fort", 0}), nullptr);
    SdlJoystick missing(ControllerChoice{"03000000341200000300000000000000", "Fort", 0});
    EXPECT_FALSE(missing.active());
    wheel.set(9, true);
    EXPECT_FALSE(missing.Button(9));
    SdlJoystick first;  // no choice: index 0 as ever
    first.update();
    EXPECT_TRUE(first.Button(9));
}

// Two shifters of one model ("bb"), told apart by serial where they have one, else by port.
TEST(FindController, ByGuidThenSerialPathAndIndex) {
    // The fields are index, name, GUID, buttons, axes, serial and path. The "bb" pair differs in
    // serial, while the "cc" pair has none and differs only in path and index.
    const std::vector<ControllerInfo> present{{0, "Lenkrad", "aa", 16, 3, "", "usb-1"},
                                              {1, "Hebel", "bb", 24, 0, "S1", "usb-2"},
                                              {2, "Hebel", "bb", 24, 0, "S2", "usb-3"},
                                              {3, "Pedal", "cc", 4, 0, "", "usb-4"},
                                              {4, "Pedal", "cc", 4, 0, "", "usb-5"}};
    struct Row {
        const char* why;
        ControllerChoice choice;
        int found;
    };
    // The GUID must match first. A stored serial then decides alone: "S9" gives -1 although usb-2
    // fits device 1. Without a serial the path is tried, then the index, and last the first device
    // of that model: "bb" with index 0 gives 1, since device 0 is an "aa".
    for (const Row& r : {
             Row{"GUID alone", {"aa", "Lenkrad", 0}, 0},
             Row{"GUID, the index moved", {"aa", "Lenkrad", 5}, 0},
             Row{"old file: GUID and index", {"bb", "Hebel", 2}, 2},
             Row{"old file: index 1", {"bb", "Hebel", 1}, 1},
             Row{"old file: an index of another model", {"bb", "Hebel", 0}, 1},
             Row{"serial before index", {"bb", "Hebel", 1, "S2", ""}, 2},
             Row{"serial before path", {"bb", "Hebel", 1, "S2", "usb-2"}, 2},
             Row{"an unknown serial is another device", {"bb", "Hebel", 1, "S9", "usb-2"}, -1},
             Row{"path before index", {"cc", "Pedal", 3, "", "usb-5"}, 4},
             Row{"a path no longer used: index", {"cc", "Pedal", 4, "", "usb-9"}, 4},
             Row{"no such GUID", {"dd", "Hebel", 1}, -1},
             Row{"nothing", {"", "", 0}, -1},
         })
        EXPECT_EQ(findController(present, r.choice), r.found) << r.why;
    EXPECT_EQ(formatControllerList({}), "Keine Controller gefunden.\n");
}

}  // namespace
}  // namespace korvanta::platform
