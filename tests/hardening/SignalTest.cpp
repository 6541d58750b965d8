// SIGTERM and SIGINT while Korvanta holds a key: the real application on a private Xvfb with the
// XTest backend. The test drives it like a user (XTest clicks and keys): opens "Einstellungen",
// ticks "Benutzerdefiniert" and unticks "PostMessage", so nothing releases the F4 of an up shift,
// then presses "1" (gear 1 from N: one up shift). F4 is then down at the X server with its
// auto-repeat off. After the signal the process must exit with status 0, and the server must see
// F4 up with its auto-repeat back on. (Killed with SIGKILL instead, the process leaves both: F4
// down and its auto-repeat off.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/x11/SpawnOnDisplay.h"
#include "tests/support/x11/XDesk.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

constexpr unsigned kF4 = 70;
using Steady = std::chrono::steady_clock;
using korvanta::test::XDesk;

// Waits for something another process does; false after the timeout.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = Steady::now() + timeout;
    while (!done()) {
        if (Steady::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct SignalRow {
    const char* name;
    int signal;
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class HeldKeyOnSignal : public ::testing::TestWithParam<SignalRow> {};

TEST_P(HeldKeyOnSignal, TheKeyIsReleasedAndTheExitIsClean) {
    korvanta::test::XvfbServer xvfb;
    XDesk desk(xvfb.display());
    ASSERT_NE(desk.display(), nullptr);
    ASSERT_TRUE(korvanta::test::xKeyAutoRepeats(desk.display(), kF4));

    const std::string log = korvanta::test::freshLogFile("korvanta-signal");
    const pid_t pid = korvanta::test::spawnOnDisplay(KORVANTA_APP, xvfb.display(), log).pid;
    ASSERT_GT(pid, 0);
    const std::optional<XDesk::TopLevel> main = desk.find("Korvanta", 10000, 100);
    ASSERT_TRUE(main.has_value()) << "no main window";

    // Programm → Einstellungen, by the menu bar and the keyboard.
    std::optional<XDesk::TopLevel> settings;
    for (int attempt = 0; attempt < 3 && !settings; ++attempt) {
        desk.click(main->x + 20, main->y + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const char* k : {"Down", "Down", "Down", "Return"}) desk.key(k);
        settings = desk.find("Einstellungen", 3000, 100);
        if (!settings) desk.key("Escape");
    }
    ASSERT_TRUE(settings.has_value()) << "the settings window did not open";
    // Give the new window a moment to settle under load; each click then gets its own moment.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    settle();
    desk.click(settings->x + 210, settings->y + 240);  // "Benutzerdefiniert": unlocks the key methods
    settle();
    desk.click(settings->x + 28, settings->y + 208);   // "PostMessage" off: nothing releases the shift's keys
    settle();
    desk.key("1");                                      // gear 1: an up shift

    ASSERT_TRUE(eventually([&] { return korvanta::test::xKeyIsDown(desk.display(), kF4); })) << "F4 was never held";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // longer than PostMessage's release
    ASSERT_TRUE(korvanta::test::xKeyIsDown(desk.display(), kF4)) << "F4 should stay held";
    EXPECT_FALSE(korvanta::test::xKeyAutoRepeats(desk.display(), kF4)) << "no auto-repeat while held";

    ASSERT_EQ(kill(pid, GetParam().signal), 0);
    int status = 0;
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 10 s after the signal";
    EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    XSync(desk.display(), False);
    EXPECT_FALSE(korvanta::test::xKeyIsDown(desk.display(), kF4));
    EXPECT_TRUE(korvanta::test::xKeyAutoRepeats(desk.display(), kF4)) << "auto-repeat back on";
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldKeyOnSignal,
                         ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
