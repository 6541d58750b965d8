// The start-up choice of the key sink, every combination of request and probe.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/KeySink.h"

namespace korvanta::platform::linux_keys {
namespace {

using C = BackendChoice;
using B = Backend;

struct ChoiceCase {
    BackendChoice choice;
    bool uinputOpens;
    bool displayOpens;
    Backend expected;
};

class BackendChooser : public ::testing::TestWithParam<ChoiceCase> {};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    static const char* choices[] = {"automatic", "uinput", "XTest", "disabled"};
    *os << choices[static_cast<int>(c.choice)] << (c.uinputOpens ? ", uinput opens" : ", no uinput")
        << (c.displayOpens ? ", display opens" : ", no display");
}

TEST_P(BackendChooser, Chooses) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(chooseBackend(c.choice, {c.uinputOpens, c.displayOpens}), c.expected)
        << "choice " << static_cast<int>(c.choice) << ", uinput " << c.uinputOpens << ", display " << c.displayOpens;
}

INSTANTIATE_TEST_SUITE_P(Table, BackendChooser,
                         ::testing::Values(
                             // The application's choice: uinput first, then XTest, then none.
                             ChoiceCase{C::Automatic, true, true, B::Uinput},
                             ChoiceCase{C::Automatic, true, false, B::Uinput},
                             ChoiceCase{C::Automatic, false, true, B::XTest},
                             ChoiceCase{C::Automatic, false, false, B::Disabled},
                             // Forced by a test: that backend or none, never the other one.
                             ChoiceCase{C::Uinput, true, true, B::Uinput},
                             ChoiceCase{C::Uinput, true, false, B::Uinput},
                             ChoiceCase{C::Uinput, false, true, B::Disabled},
                             ChoiceCase{C::Uinput, false, false, B::Disabled},
                             ChoiceCase{C::XTest, true, true, B::XTest},
                             ChoiceCase{C::XTest, true, false, B::Disabled},
                             ChoiceCase{C::XTest, false, true, B::XTest},
                             ChoiceCase{C::XTest, false, false, B::Disabled},
                             ChoiceCase{C::Disabled, true, true, B::Disabled},
                             ChoiceCase{C::Disabled, true, false, B::Disabled},
                             ChoiceCase{C::Disabled, false, true, B::Disabled},
                             ChoiceCase{C::Disabled, false, false, B::Disabled}));

TEST(BackendNames, AreTheWindowsWords) {
    EXPECT_EQ(backendName(B::Uinput), "uinput");
    EXPECT_EQ(backendName(B::XTest), "XTest");
    EXPECT_EQ(backendName(B::Disabled), "keine");
}

TEST(UinputNotice, IsGermanAndNamesTheRuleFileAndItsLine) {
    const std::string notice = uinputNotice();
    EXPECT_NE(notice.find("/dev/uinput"), std::string::npos);
    EXPECT_NE(notice.find("60-korvanta-uinput.rules"), std::string::npos);
    EXPECT_NE(notice.find(R"(KERNEL=="uinput", SUBSYSTEM=="misc", TAG+="uaccess", OPTIONS+="static_node=uinput")"),
              std::string::npos);
    EXPECT_NE(notice.find("Tastendrücke"), std::string::npos);
}

// In a Wayland session the notice says that without uinput only X11 games get the keys.
TEST(UinputNotice, InAWaylandSessionSaysThatOnlyX11GamesGetTheKeys) {
    const char* before = std::getenv("WAYLAND_DISPLAY");
    const std::string saved = before ? before : "";
    unsetenv("WAYLAND_DISPLAY");
    const std::string onX = uinputNotice();
    setenv("WAYLAND_DISPLAY", "wayland-1", 1);
    const std::string onWayland = uinputNotice();
    if (before) setenv("WAYLAND_DISPLAY", saved.c_str(), 1); else unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(onX.find("Wayland"), std::string::npos);
    EXPECT_NE(onWayland.find("nur X11-Spiele"), std::string::npos);
    EXPECT_NE(onWayland.find("keine nativen Wayland-Spiele"), std::string::npos);
    EXPECT_NE(onWayland.find("60-korvanta-uinput.rules"), std::string::npos);  // and how to allow uinput
}

TEST(OpenKeySink, AnXTestDisplayThatDoesNotExistGivesNoBackendAndSaysWhy) {
    const auto sink = openKeySink(C::XTest, ":59999");
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->backend(), B::Disabled);
    EXPECT_EQ(sink->status(), "keine (X-Display :59999 lässt sich nicht öffnen)");
}

TEST(OpenKeySink, DisabledTriesNothing) {
    const auto sink = openKeySink(C::Disabled, "");
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->backend(), B::Disabled);
    EXPECT_EQ(sink->status(), "keine");
}

}  // namespace
}  // namespace korvanta::platform::linux_keys
