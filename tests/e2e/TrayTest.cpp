// The notification area with the real application on a private Xvfb: with a tray host running
// (trayer) and "Beim Minimieren in den Infobereich" stored, Qt embeds a 22×22 icon into the host;
// without the choice, or without a host (Qt then reports no notification area), there is none;
// a host that starts after Korvanta (a panel of the session's autostart) gets the icon too.
// Qt before Xlib: Xlib's macros (Bool, Status) break Qt's headers.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/x11/SpawnOnDisplay.h"
#include "tests/support/x11/XDesk.h"
#include "tests/support/x11/XvfbServer.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using korvanta::test::XDesk;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A process of the test, ended and reaped with it.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The icon: a window of class "korvanta" and 22×22 that a host has embedded (not a top-level
// window). Qt leaves its WM_NAME empty.
bool embeddedIcon(Display* d, Window w, int depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    XClassHint hint{};
    if (depth >= 2 && XGetClassHint(d, w, &hint)) {
        XWindowAttributes a{};
        found = hint.res_name && std::string(hint.res_name) == "korvanta" && XGetWindowAttributes(d, w, &a) &&
                a.width == 22 && a.height == 22;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (found || !XQueryTree(d, w, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i) found = embeddedIcon(d, children[i], depth + 1);
    if (children) XFree(children);
    return found;
}

struct TrayRow {
    const char* name;
    bool host;    // trayer runs
    bool late;    // and starts only after Korvanta's window shows
    bool chosen;  // the choice is stored
    bool icon;    // an icon is expected
};
void PrintTo(const TrayRow& row, std::ostream* os) { *os << row.name; }

class NotificationArea : public ::testing::TestWithParam<TrayRow> {};

TEST_P(NotificationArea, TheIconIsThereExactlyWhenChosenAndAHostRuns) {
    const TrayRow row = GetParam();
    korvanta::test::XvfbServer xvfb;
    XDesk desk(xvfb.display());
    ASSERT_TRUE(desk.ok());

    // Settings and runtime folders of the test's own.
    QTemporaryDir config, runtime;
    ASSERT_TRUE(QDir().mkpath(config.filePath("Korvanta")));
    std::ofstream(config.filePath("Korvanta/Korvanta.conf").toStdString())
        << "[General]\nformat=1\n[program]\ntray=" << (row.chosen ? "true" : "false") << "\n";
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);

    Child host;
    const auto startHost = [&] {
        const std::string display = "DISPLAY=" + xvfb.display();
        char* envp[] = {const_cast<char*>(display.c_str()), nullptr};
        char* argv[] = {const_cast<char*>("trayer"), const_cast<char*>("--edge"), const_cast<char*>("top"),
                        const_cast<char*>("--align"), const_cast<char*>("right"), const_cast<char*>("--height"),
                        const_cast<char*>("24"), const_cast<char*>("--SetDockType"), const_cast<char*>("false"),
                        nullptr};
        ASSERT_EQ(posix_spawnp(&host.pid, "trayer", nullptr, nullptr, argv, envp), 0) << "trayer missing";
        const Atom selection = XInternAtom(desk.display(), "_NET_SYSTEM_TRAY_S0", False);
        ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(desk.display(), selection) != None; }, 10s))
            << "trayer did not take the tray selection";
    };
    if (row.host && !row.late) ASSERT_NO_FATAL_FAILURE(startHost());
    Child app;
    app.pid = korvanta::test::spawnOnDisplay(KORVANTA_APP, xvfb.display(), korvanta::test::freshLogFile("korvanta-tray")).pid;
    ASSERT_GT(app.pid, 0);
    ASSERT_TRUE(desk.find("Korvanta", 10000, 100)) << "no main window";
    if (row.host && row.late) {
        std::this_thread::sleep_for(1s);
        ASSERT_NO_FATAL_FAILURE(startHost());
    }
    const auto icon = [&] { return embeddedIcon(desk.display(), DefaultRootWindow(desk.display()), 0); };
    if (row.icon)
        EXPECT_TRUE(eventually(icon, 5s)) << "no 22×22 icon in the tray host";
    else
        EXPECT_FALSE(eventually(icon, 2s)) << "an icon although " << row.name;
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
}

INSTANTIATE_TEST_SUITE_P(Cases, NotificationArea,
                         ::testing::Values(TrayRow{"ChosenWithAHost", true, false, true, true},
                                           TrayRow{"NotChosen", true, false, false, false},
                                           TrayRow{"NoHost", false, false, true, false},
                                           TrayRow{"HostStartsLater", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
