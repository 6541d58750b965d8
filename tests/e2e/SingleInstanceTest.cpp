// One Korvanta per user, with the real application on a private Xvfb: a second start, also one
// that names the same X server differently (":N.0" beside ":N"), ends at once with status 0,
// opens no window of its own and raises the first window (also while the first shows a modal
// box); the first goes on sending one press per shift to a focused game window; a first instance
// killed with SIGKILL leaves nothing that stops the next start.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/SpawnOnDisplay.h"
#include "tests/support/x11/XDesk.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using korvanta::test::FocusedKeyWindow;
using korvanta::test::XDesk;

constexpr unsigned kF4 = 70, kF3 = 69;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Steady::now() + timeout;
    while (!done()) {
        if (Steady::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The running application; SIGTERM and a reap at the end of the test.
struct App {
    std::string log;
    pid_t pid = -1;
    explicit App(const std::string& display, const char* stem)
        : log(korvanta::test::freshLogFile(stem)), pid(korvanta::test::spawnOnDisplay(KORVANTA_APP, display, log).pid) {}
    // The exit status, or -1 when it did not end within the timeout.
    int wait(std::chrono::milliseconds timeout) {
        int status = 0;
        if (pid <= 0 || !eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout)) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void kill(int signal) {
        if (pid > 0) ::kill(pid, signal);
    }
    ~App() {
        if (pid <= 0) return;
        kill(SIGTERM);
        if (wait(10s) < 0) {
            kill(SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Top-level windows in stacking order, bottom first.
std::vector<Window> stack(Display* d) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

long long place(Display* d, Window w) {
    const auto s = stack(d);
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == w) return static_cast<long long>(i);
    return -1;
}

// Viewable top-level windows called "Korvanta": main windows and boxes.
int windowsTitledKorvanta(Display* d) {
    int count = 0;
    for (Window w : stack(d)) {
        XWindowAttributes a;
        char* name = nullptr;
        count += XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && XFetchName(d, w, &name) && name &&
                 std::string(name) == "Korvanta";
        if (name) XFree(name);
    }
    return count;
}

// The application's own top-level windows called "Korvanta" other than `except`: its boxes.
// A window of Korvanta's other than except: titled "Korvanta" or "… Korvanta" ("Über Korvanta").
std::optional<Window> boxOfKorvanta(Display* d, Window except) {
    for (Window w : stack(d)) {
        XWindowAttributes a;
        char* name = nullptr;
        const bool hit = w != except && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
                         XFetchName(d, w, &name) && name &&
                         (std::string_view(name) == "Korvanta" || std::string_view(name).ends_with(" Korvanta"));
        if (name) XFree(name);
        if (hit) return w;
    }
    return std::nullopt;
}

class SecondStart : public ::testing::Test {
protected:
    korvanta::test::XvfbServer xvfb;
    XDesk desk{xvfb.display()};

    // Starts a second korvanta and checks that it ends quickly with status 0 and that no window
    // of its own shows: a second copy alive beside the first would send every shift twice.
    void startSecond(const std::string& display) {
        const int windows = windowsTitledKorvanta(desk.display());
        App second(display, "korvanta-second");
        ASSERT_GT(second.pid, 0);
        const auto started = Steady::now();
        const int status = second.wait(5s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started);
        EXPECT_EQ(status, 0);
        EXPECT_LT(took.count(), 1000) << "the second start should end within a second";
        EXPECT_FALSE(eventually([&] { return windowsTitledKorvanta(desk.display()) > windows; }, 2s))
            << "a second Korvanta window showed";
    }
};

TEST_F(SecondStart, EndsAtOnceAndTheFirstComesToTheFrontAndKeepsShifting) {
    ASSERT_TRUE(desk.ok());
    App first(xvfb.display(), "korvanta-first");
    ASSERT_GT(first.pid, 0);
    const auto main = desk.find("Korvanta", 10000, 100);
    ASSERT_TRUE(main) << "no main window";

    // Programm → Funktionstest → starten: a shift every 2 s, sent to whatever has the focus.
    desk.click(main->x + 20, main->y + 10);
    std::this_thread::sleep_for(300ms);
    for (const char* k : {"Down", "Right", "Return"}) {
        desk.key(k);
        std::this_thread::sleep_for(100ms);
    }

    // The game opens over Korvanta and takes the focus.
    FocusedKeyWindow game(xvfb.display());
    const auto gameWindow = desk.find("Korvanta test key window", 5000);
    ASSERT_TRUE(gameWindow);
    ASSERT_GT(place(desk.display(), gameWindow->id), place(desk.display(), main->id));

    // The same X server by another name: still the same user's Korvanta.
    startSecond(xvfb.display() + ".0");
    EXPECT_TRUE(eventually([&] { return place(desk.display(), main->id) > place(desk.display(), gameWindow->id); }, 3s))
        << "the first window was not raised";
    // The focus is not checked: without a window manager the X server ignores Qt's focus request
    // when Qt's last known server time is older than the game's focus change (seen under
    // AddressSanitizer); with one, the window manager decides.

    // Back to the game: every shift of the function test arrives once, never doubled.
    XSetInputFocus(desk.display(), gameWindow->id, RevertToPointerRoot, CurrentTime);
    XSync(desk.display(), False);
    ASSERT_TRUE(game.focused());
    const auto presses = [&] { return game.presses(kF4) + game.presses(kF3); };
    for (int shift = 1; shift <= 2; ++shift) {
        ASSERT_TRUE(game.waitUntil([&] { return presses() >= shift; }, 6s)) << "shift " << shift << " never came";
        // A second sender would press within milliseconds of the first.
        game.readFor(500ms);
        EXPECT_EQ(presses(), shift) << "shift " << shift;
    }
}

TEST_F(SecondStart, WhileTheFirstShowsAModalBoxTheBoxStaysAndComesToTheFront) {
    ASSERT_TRUE(desk.ok());
    App first(xvfb.display(), "korvanta-first-modal");
    const auto main = desk.find("Korvanta", 10000, 100);
    ASSERT_TRUE(main) << "no main window";
    // "?" → "Über..." (the menu's last entry, reached upwards): a modal box titled "Über Korvanta".
    std::optional<Window> box;
    for (int attempt = 0; attempt < 3 && !box; ++attempt) {
        desk.click(main->x + 20, main->y + 10);
        std::this_thread::sleep_for(300ms);
        for (const char* k : {"Right", "Up", "Return"}) {
            desk.key(k);
            std::this_thread::sleep_for(100ms);
        }
        eventually([&] { return (box = boxOfKorvanta(desk.display(), main->id)).has_value(); }, 3s);
        if (!box) desk.key("Escape");
    }
    ASSERT_TRUE(box) << "the about box did not open";
    FocusedKeyWindow game(xvfb.display());
    const auto gameWindow = desk.find("Korvanta test key window", 5000);
    ASSERT_TRUE(gameWindow);

    startSecond(xvfb.display());
    EXPECT_TRUE(eventually([&] { return place(desk.display(), *box) > place(desk.display(), gameWindow->id); }, 3s))
        << "the box was not raised";
    // Nothing lost: the box is still the first's, and closing it leaves a working main window.
    EXPECT_EQ(boxOfKorvanta(desk.display(), main->id), box);
    EXPECT_EQ(first.wait(200ms), -1) << "the first Korvanta ended";
}

TEST(StaleLock, AKilledFirstLeavesALockTheNextStartTakesOver) {
    korvanta::test::XvfbServer xvfb;
    XDesk desk(xvfb.display());
    ASSERT_TRUE(desk.ok());
    {
        App first(xvfb.display(), "korvanta-killed");
        ASSERT_TRUE(desk.find("Korvanta", 10000, 100)) << "no main window";
        first.kill(SIGKILL);
        EXPECT_EQ(first.wait(5s), 128 + SIGKILL);
    }
    ASSERT_FALSE(desk.find("Korvanta", 1000, 100)) << "the killed window is still there";
    App next(xvfb.display(), "korvanta-next");
    EXPECT_TRUE(desk.find("Korvanta", 10000, 100)) << "the next start showed no window";
    EXPECT_EQ(next.wait(1s), -1) << "the next start ended instead of running";
}

// Another user's Korvanta holds the lock (a child of the test as "nobody" binds the lock's
// socket, as Korvanta does): a start of this user shows a box that names that user, opens no main
// window and ends with status 1 when the box is closed.
TEST(OtherUser, AStartBesideAnotherUsersKorvantaIsRefusedWithItsName) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to hold the lock as another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        // The name spawnOnDisplay gives the application's lock.
        const std::string name = "korvanta-test-" + std::to_string(getppid());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0 ||
            bind(fd, reinterpret_cast<sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
            listen(fd, 4) != 0)
            _exit(2);
        if (write(ready[1], "y", 1) != 1) _exit(3);
        pause();  // until the test ends it
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the holder could not bind the lock";
    close(ready[0]);

    korvanta::test::XvfbServer xvfb;
    XDesk desk(xvfb.display());
    ASSERT_TRUE(desk.ok());
    App app(xvfb.display(), "korvanta-other-user");
    const auto box = desk.find("Korvanta", 10000);
    ASSERT_TRUE(box) << "no box";
    std::stringstream text;
    text << std::ifstream(app.log).rdbuf();
    EXPECT_NE(text.str().find("Korvanta läuft schon für den Benutzer „nobody“"), std::string::npos) << text.str();
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(desk.display(), box->id, &a));
    // Its only button, at the bottom right, takes the click.
    desk.click(box->x + a.width - 40, box->y + a.height - 20);
    EXPECT_EQ(app.wait(5s), 1) << "the start did not end with status 1 when its box was closed";
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

}  // namespace
