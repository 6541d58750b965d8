// Korvanta in a Wayland session on a real kernel: sway takes its input from the kernel through
// libinput (tests/vm/wayland-session), wev is the native Wayland client with the focus, and the
// real korvanta, run as the session's user, reads a uinput wheel and types on its own uinput
// keyboard. Every lever step must reach wev as exactly one press of F4 or F3, whether Korvanta's
// window runs natively on Wayland or through Xwayland.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/vm/VmDevices.h"

extern char** environ;

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Under TCG a process start takes seconds: every wait is a deadline, never a loop count.
bool before(std::chrono::seconds deadline, const std::function<bool()>& done) {
    const auto until = Steady::now() + deadline;
    while (!done()) {
        if (Steady::now() > until) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// wev's line of a key event: evdev code + 8 (XKB keycodes); F4 is 70, F3 is 69.
std::string pressOf(int xkb) { return "key: " + std::to_string(xkb) + "; state: 1 (pressed)"; }
std::string releaseOf(int xkb) { return "key: " + std::to_string(xkb) + "; state: 0 (released)"; }
constexpr int kF4 = KEY_F4 + 8, kF3 = KEY_F3 + 8;

class WaylandSession : public ::testing::TestWithParam<const char*> {
protected:
    static inline std::string dir_ = "/tmp/korvanta-wayland";
    static inline std::map<std::string, std::string> env_;
    static inline std::string startError_;

    static void SetUpTestSuite() {
        if (!notInVm().empty()) return;
        const auto t0 = Steady::now();
        const std::string out =
            run(std::string(KORVANTA_SOURCE_DIR "/tests/vm/wayland-session start ") + dir_ + " 2>&1");
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (const auto eq = line.find('='); eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
        if (!env_.count("WAYLAND_DISPLAY") || !env_.count("SWAYSOCK")) startError_ = out;
        std::printf("the Wayland session started in %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count()));
    }
    static void TearDownTestSuite() {
        if (notInVm().empty()) run(std::string(KORVANTA_SOURCE_DIR "/tests/vm/wayland-session stop ") + dir_);
    }

    void SetUp() override {
        if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(startError_.empty()) << "the Wayland session did not start:\n" << startError_;
        wheel_ = std::make_unique<UinputWheel>(16);
        wheel_->engage("2");
        // The session's user reads the wheel and makes its keyboard, as the package's udev rule
        // allows the user at the seat; after udev has set the node up, or it sets its own mode.
        run("SYSTEMD_IGNORE_CHROOT=1 udevadm settle --timeout=30");
        ASSERT_EQ(::chmod(wheel_->node().c_str(), 0666), 0) << wheel_->node();
        ASSERT_EQ(::chmod("/dev/uinput", 0666), 0);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!before(10s, [&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            std::printf("korvanta's output:\n%s\n", fileText(log_).c_str());
        }
    }

    std::string sway(const std::string& args) {
        return run("SWAYSOCK=" + env_["SWAYSOCK"] + " swaymsg " + args + " 2>&1");
    }

    // The real korvanta as the session's user, with Qt's platform `platform`.
    void startKorvanta(const std::string& platform) {
        log_ = dir_ + "/korvanta-" + platform + ".log";
        // A copy the session's user can reach wherever the tree lies: a clone under /root is
        // closed to other users.
        const std::string app = ::testing::TempDir() + "korvanta-for-the-session-user";
        ASSERT_EQ(run("install -D -m 0755 " KORVANTA_APP " " + app + "/korvanta && chmod 0755 " + app +
                      " && echo copied"),
                  "copied\n");
        std::vector<std::string> args{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                      "env", "-i", "PATH=/usr/bin:/bin", "HOME=/tmp", "LANG=C.UTF-8",
                                      "SDL_JOYSTICK_DISABLE_UDEV=1",
                                      "XDG_RUNTIME_DIR=" + env_["XDG_RUNTIME_DIR"],
                                      "WAYLAND_DISPLAY=" + env_["WAYLAND_DISPLAY"],
                                      // sway's Xwayland, started when the first X client comes.
                                      "DISPLAY=:0", "QT_QPA_PLATFORM=" + platform, app + "/korvanta"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error = posix_spawnp(&pid_, "setpriv", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(error, 0);
    }

    std::unique_ptr<UinputWheel> wheel_;
    pid_t pid_ = -1;
    std::string log_;
};

TEST_P(WaylandSession, EveryLeverStepIsOnePressAtTheFocusedWaylandClient) {
    const std::string platform = GetParam();
    const auto started = Steady::now();
    startKorvanta(platform);
    // Its window in sway's tree: app_id "korvanta" natively, class "korvanta" through Xwayland.
    const std::string id = platform == "wayland" ? "\"app_id\": \"korvanta\"" : "\"class\": \"korvanta\"";
    ASSERT_TRUE(before(120s, [&] { return sway("-t get_tree").find(id) != std::string::npos; }))
        << "no Korvanta window in sway\n" << fileText(log_);
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started);
    std::printf("Korvanta's window (%s) in sway after %lld ms\n", platform.c_str(),
                static_cast<long long>(shown.count()));
    // Korvanta's keyboard reaches sway through udev and libinput.
    ASSERT_TRUE(before(60s, [&] { return sway("-t get_inputs").find("Korvanta virtual keyboard") != std::string::npos; }))
        << sway("-t get_inputs");
    // New windows take the focus: give it back to the listener.
    sway("'[app_id=\"wev\"] focus'");
    const std::string wev = dir_ + "/wev.txt";
    ASSERT_TRUE(before(30s, [&] {
        const std::string t = fileText(wev);
        const auto enter = t.rfind("wl_keyboard] enter"), leave = t.rfind("wl_keyboard] leave");
        return enter != std::string::npos && (leave == std::string::npos || enter > leave);
    })) << "wev did not get the keyboard focus\n" << sway("-t get_tree");

    const std::size_t from = fileText(wev).size();
    const auto since = [&] { return fileText(wev).substr(from); };
    constexpr int kSteps = 5;
    for (int i = 1; i <= kSteps; ++i) {
        wheel_->engage("3");  // 2 → 3: up
        ASSERT_TRUE(before(15s, [&] { return count(since(), releaseOf(kF4)) >= i; }))
            << "up shift " << i << "\n" << since() << run("ls -l /dev/input/; SWAYSOCK=" + env_["SWAYSOCK"] + " swaymsg -t get_inputs");
        wheel_->engage("2");  // 3 → 2: down
        ASSERT_TRUE(before(15s, [&] { return count(since(), releaseOf(kF3)) >= i; })) << "down shift " << i << "\n" << since();
    }
    std::this_thread::sleep_for(1s);  // anything late, a repeat or a second press, shows now
    const std::string heard = since();
    EXPECT_EQ(count(heard, pressOf(kF4)), kSteps) << heard;
    EXPECT_EQ(count(heard, pressOf(kF3)), kSteps) << heard;
    EXPECT_EQ(count(heard, "(pressed)"), 2 * kSteps) << "keys other than F4 and F3\n" << heard;
    EXPECT_EQ(count(heard, "(released)"), 2 * kSteps) << heard;
}

INSTANTIATE_TEST_SUITE_P(KorvantasWindow, WaylandSession, ::testing::Values("wayland", "xcb"),
                         [](const auto& info) { return std::string(info.param) == "xcb" ? "Xwayland" : "Native"; });

}  // namespace
}  // namespace korvanta::test
