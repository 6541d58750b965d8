// The window titles as a window manager shows them (_NET_WM_NAME): the real application on a
// private Xvfb, the settings window opened by the menu with XTest clicks and keys. Qt appends an
// application display name to every title that does not already end with it, so the settings
// window would read "Einstellungen — Korvanta".
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x11/XvfbServer.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct TopLevel {
    Window id;
    int x, y;
    std::string wmName;     // WM_NAME
    std::string netWmName;  // _NET_WM_NAME, what window managers show
};

class Desktop {
public:
    explicit Desktop(const std::string& name) : d_(XOpenDisplay(name.c_str())) {}
    ~Desktop() {
        if (d_) XCloseDisplay(d_);
    }
    Display* display() const { return d_; }

    // The viewable top-level window whose WM_NAME is `name`.
    std::optional<TopLevel> find(const char* name) {
        Window root = DefaultRootWindow(d_), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<TopLevel> found;
        if (!XQueryTree(d_, root, &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            char* wmName = nullptr;
            if (XGetWindowAttributes(d_, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(d_, children[i], &wmName) && wmName && std::strcmp(wmName, name) == 0) {
                TopLevel t{children[i], 0, 0, wmName, netWmName(children[i])};
                Window child = 0;
                XTranslateCoordinates(d_, children[i], root, 0, 0, &t.x, &t.y, &child);
                found = t;
            }
            if (wmName) XFree(wmName);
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
    std::string netWmName(Window w) {
        const Atom property = XInternAtom(d_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(d_, w, property, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
                Success && data) {
            if (type == utf8 && format == 8) text.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        return text;
    }
    Display* d_;
};

pid_t spawnKorvanta(const std::string& display, const std::string& log) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            env.emplace_back(*e);
    // Under AddressSanitizer: libxkbcommon-x11 hands strndup an unterminated buffer while Qt
    // connects to the X server, which strict string checks take for an overflow.
    if (const char* asan = getenv("ASAN_OPTIONS")) {
        std::string options = asan;
        for (auto at = options.find("strict_string_checks=1"); at != std::string::npos;
             at = options.find("strict_string_checks=1"))
            options.replace(at, 22, "strict_string_checks=0");
        env.push_back("ASAN_OPTIONS=" + options);
    }
    env.push_back("DISPLAY=" + display);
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

TEST(WindowTitles, AreTheWindowsOwnWithoutTheApplicationsName) {
    korvanta::test::XvfbServer xvfb;
    Desktop desk(xvfb.display());
    ASSERT_NE(desk.display(), nullptr);
    const pid_t pid = spawnKorvanta(xvfb.display(), ::testing::TempDir() + "korvanta-titles.log");
    ASSERT_GT(pid, 0);
    std::optional<TopLevel> main, settings;
    EXPECT_TRUE(eventually([&] { return (main = desk.find("Korvanta")).has_value(); })) << "no main window";

    // Programm → Einstellungen, by the menu bar and the keyboard.
    for (int attempt = 0; main && attempt < 3 && !settings; ++attempt) {
        desk.click(main->x + 20, main->y + 10);
        std::this_thread::sleep_for(300ms);
        for (KeySym k : {XK_Down, XK_Down, XK_Return}) desk.key(k);
        eventually([&] { return (settings = desk.find("Einstellungen")).has_value(); }, 3s);
        if (!settings) desk.key(XK_Escape);
    }
    kill(pid, SIGTERM);
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(main && settings) << "the settings window did not open";
    EXPECT_EQ(main->netWmName, "Korvanta");
    EXPECT_EQ(settings->netWmName, "Einstellungen");
}

}  // namespace
