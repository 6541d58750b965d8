// SIGTERM and SIGINT while Korvanta holds a key: the real application on a private Xvfb with the
// XTest backend. The test drives it like a user (XTest clicks and keys): opens "Einstellungen",
// ticks "Benutzerdefiniert" and unticks "PostMessage", so nothing releases the F4 of an up shift,
// then presses "1" (gear 1 from N: one up shift). F4 is then down at the X server with its
// auto-repeat off. After the signal the process must exit with status 0, and the server must see
// F4 up with its auto-repeat back on. (Killed with SIGKILL instead, the process leaves both: F4
// down and its auto-repeat off.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"

extern char** environ;

namespace {

constexpr unsigned kF4 = 70;
using Steady = std::chrono::steady_clock;

// Waits for something another process does; false after the timeout.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = Steady::now() + timeout;
    while (!done()) {
        if (Steady::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A top-level window can vanish between listing the tree and asking about it (the application's
// own start-up windows come and go). Xlib's default handler ends the process on that BadWindow;
// this one lets the failing call answer 0, which the walk below treats as "not this window".
int ignoreVanishedWindows(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) return 0;
    std::fprintf(stderr, "X error %d on request %d\n", error->error_code, error->request_code);
    return 0;
}

class Desktop {
public:
    explicit Desktop(const std::string& name)
        : d_(XOpenDisplay(name.c_str())), previous_(XSetErrorHandler(ignoreVanishedWindows)) {}
    ~Desktop() {
        if (d_) XCloseDisplay(d_);
        XSetErrorHandler(previous_);
    }
    Display* display() const { return d_; }

    // A viewable top-level window with this title: its screen position, or none.
    bool find(const char* title, int& x, int& y) {
        Window root = DefaultRootWindow(d_), parent = 0, *children = nullptr;
        unsigned count = 0;
        bool found = false;
        if (!XQueryTree(d_, root, &root, &parent, &children, &count)) return false;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            if (XGetWindowAttributes(d_, children[i], &a) && a.map_state == IsViewable && a.width > 100 &&
                XFetchName(d_, children[i], &name) && name) {
                found = std::strcmp(name, title) == 0;
                if (found) {
                    Window child = 0;
                    XTranslateCoordinates(d_, children[i], root, 0, 0, &x, &y, &child);
                }
            }
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return found;
    }
    void click(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d_, 1, True, CurrentTime);
        XTestFakeButtonEvent(d_, 1, False, CurrentTime);
        XSync(d_, False);
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(d_, sym);
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        XSync(d_, False);
    }

private:
    Display* d_;
    XErrorHandler previous_;
};

pid_t spawnKorvanta(const std::string& display, const std::string& log) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
            env.emplace_back(*e);
    // Under AddressSanitizer: libxkbcommon-x11 hands strndup a buffer without a terminating NUL
    // while Qt connects to the X server, which strict string checks take for an overflow.
    if (const char* asan = getenv("ASAN_OPTIONS")) {
        std::string options = asan;
        for (auto at = options.find("strict_string_checks=1"); at != std::string::npos;
             at = options.find("strict_string_checks=1"))
            options.replace(at, 22, "strict_string_checks=0");
        env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; }),
                  env.end());
        env.push_back(std::string("ASAN_OPTIONS=").append(options));
    }
    env.push_back(std::string("DISPLAY=").append(display));
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char path[] = KORVANTA_APP;
    char* argv[] = {path, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

struct SignalRow {
    const char* name;
    int signal;
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class HeldKeyOnSignal : public ::testing::TestWithParam<SignalRow> {};

TEST_P(HeldKeyOnSignal, TheKeyIsReleasedAndTheExitIsClean) {
    korvanta::test::XvfbServer xvfb;
    Desktop desk(xvfb.display());
    ASSERT_NE(desk.display(), nullptr);
    ASSERT_TRUE(korvanta::test::xKeyAutoRepeats(desk.display(), kF4));

    const std::string log = ::testing::TempDir() + "korvanta-signal.log";
    const pid_t pid = spawnKorvanta(xvfb.display(), log);
    ASSERT_GT(pid, 0);
    int mainX = 0, mainY = 0, setX = 0, setY = 0;
    ASSERT_TRUE(eventually([&] { return desk.find("Korvanta", mainX, mainY); })) << "no main window";

    // Programm → Einstellungen, by the menu bar and the keyboard.
    bool settings = false;
    for (int attempt = 0; attempt < 3 && !settings; ++attempt) {
        desk.click(mainX + 20, mainY + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (KeySym k : {XK_Down, XK_Down, XK_Return}) desk.key(k);
        settings = eventually([&] { return desk.find("Einstellungen", setX, setY); }, std::chrono::seconds(3));
        if (!settings) desk.key(XK_Escape);
    }
    ASSERT_TRUE(settings) << "the settings window did not open";
    // Give the new window a moment to settle under load; each click then gets its own moment.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    settle();
    desk.click(setX + 210, setY + 240);  // "Benutzerdefiniert": unlocks the key methods
    settle();
    desk.click(setX + 28, setY + 208);   // "PostMessage" off: nothing releases the shift's keys
    settle();
    desk.key(XK_1);                      // gear 1: an up shift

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
