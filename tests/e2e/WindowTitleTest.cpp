// The window titles as a window manager shows them (_NET_WM_NAME): the real application on a
// private Xvfb, the settings window opened by the menu with XTest clicks and keys. Qt appends an
// application display name to every title that does not already end with it, so the settings
// window would read "Einstellungen — Korvanta".
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/x11/SpawnOnDisplay.h"
#include "tests/support/x11/XDesk.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
using korvanta::test::XDesk;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(WindowTitles, AreTheWindowsOwnWithoutTheApplicationsName) {
    korvanta::test::XvfbServer xvfb;
    XDesk desk(xvfb.display());
    ASSERT_NE(desk.display(), nullptr);
    const pid_t pid =
        korvanta::test::spawnOnDisplay(KORVANTA_APP, xvfb.display(), korvanta::test::freshLogFile("korvanta-titles")).pid;
    ASSERT_GT(pid, 0);
    // Their _NET_WM_NAME, what window managers show, read while the windows are open.
    std::string mainTitle, settingsTitle;
    const std::optional<XDesk::TopLevel> main = desk.find("Korvanta", 10000);
    EXPECT_TRUE(main.has_value()) << "no main window";
    if (main) mainTitle = desk.netWmName(main->id);

    // Programm → Einstellungen, by the menu bar and the keyboard.
    std::optional<XDesk::TopLevel> settings;
    for (int attempt = 0; main && attempt < 3 && !settings; ++attempt) {
        desk.click(main->x + 20, main->y + 10);
        std::this_thread::sleep_for(300ms);
        for (const char* k : {"Down", "Down", "Down", "Return"}) desk.key(k);
        settings = desk.find("Einstellungen", 3000);
        if (!settings) desk.key("Escape");
    }
    if (settings) settingsTitle = desk.netWmName(settings->id);
    kill(pid, SIGTERM);
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(main && settings) << "the settings window did not open";
    EXPECT_EQ(mainTitle, "Korvanta");
    EXPECT_EQ(settingsTitle, "Einstellungen");
}

}  // namespace
