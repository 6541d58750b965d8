// Korvanta end to end on a real kernel with nothing faked: the real binary on a private Xvfb,
// a uinput wheel read by SDL's Linux driver, Korvanta's own uinput keyboard read back from its
// evdev node, and a pseudo-terminal at /dev/ttyACM0 (COM port 1) as the Arduino. The test
// moves the lever and clicks the settings like a user.
#include <gtest/gtest.h>

#include <SDL.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/output/PtyPair.h"
#include "tests/support/x11/SpawnOnDisplay.h"
#include "tests/support/x11/XDesk.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
using Trace = std::vector<std::string>;

// Every key event is its own report: MSC_SCAN, the key, SYN_REPORT.
bool eachKeyIsReported(const std::vector<KeyEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].type != EV_KEY) continue;
        if (i == 0 || events[i - 1].type != EV_MSC || events[i - 1].code != MSC_SCAN) return false;
        if (i + 1 >= events.size() || events[i + 1].type != EV_SYN || events[i + 1].code != SYN_REPORT) return false;
    }
    return true;
}

// Whether process `pid` holds `node` open, waiting up to `timeout`; how long that took.
std::optional<std::chrono::milliseconds> holdsOpen(pid_t pid, const std::string& node, std::chrono::milliseconds timeout) {
    const auto begin = std::chrono::steady_clock::now();
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    do {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
            if (std::filesystem::read_symlink(entry.path(), error) == node)
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() - begin < timeout);
    return std::nullopt;
}

class RealKorvanta : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(pty_.ok()) << pty_.error();
        ::unlink(kPort);
        ASSERT_EQ(::symlink(pty_.slavePath().c_str(), kPort), 0) << std::strerror(errno);
        xvfb_ = std::make_unique<XvfbServer>();
        wheel_ = std::make_unique<UinputWheel>(16);
        wheel_->engage("2");  // in gear before Korvanta opens the wheel
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            std::ifstream log(log_);
            std::stringstream text;
            text << log.rdbuf();
            std::printf("korvanta's output:\n%s\n", text.str().c_str());
        }
        ::unlink(kPort);
    }

    void start() {
        log_ = ::testing::TempDir() + "korvanta-vm.log";
        const Spawned app = spawnOnDisplay(KORVANTA_APP, xvfb_->display(), log_);
        pid_ = app.pid;
        ASSERT_EQ(app.error, 0) << std::strerror(app.error);

        const std::string node = findInputNode("Korvanta virtual keyboard", 60s);
        ASSERT_FALSE(node.empty()) << "Korvanta's uinput keyboard did not appear";
        keys_ = std::make_unique<EvdevReader>(node);
        ASSERT_TRUE(keys_->ok()) << node;
        EXPECT_FALSE(libevdev_has_event_type(keys_->device(), EV_REP)) << "the kernel must not repeat its keys";
        desk_ = std::make_unique<XDesk>(xvfb_->display());
        ASSERT_TRUE(desk_->ok());
        const std::optional<XDesk::TopLevel> main = desk_->find("Korvanta", 60000);
        ASSERT_TRUE(main.has_value()) << "no main window";
        main_ = *main;
        // The lever must not move before Korvanta has read the gear it starts in: a gear read
        // first is a start, not a shift. It reads at its first poll after opening the wheel.
        ASSERT_TRUE(holdsOpen(pid_, wheel_->node(), 60s)) << "Korvanta did not open the wheel";
        std::this_thread::sleep_for(300ms);
    }

    // The lever into a gear; then what Korvanta's keyboard sends, from the first event until
    // nothing more came for 500 ms (nothing, when no event comes within firstWithin).
    std::vector<KeyEvent> move(const std::string& gear, std::chrono::milliseconds firstWithin = 2s) {
        moved_ = std::chrono::steady_clock::now();
        wheel_->engage(gear);
        std::vector<KeyEvent> events;
        if (auto first = keys_->next(firstWithin)) {
            events.push_back(*first);
            for (const KeyEvent& e : keys_->drain(500ms)) events.push_back(e);
        }
        return events;
    }
    long long msSinceMove(const KeyEvent& e) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(e.at - moved_).count();
    }

    // "Programm" → "Einstellungen", by the menu bar and the keyboard; the window's position.
    void openSettings() {
        std::optional<XDesk::TopLevel> settings;
        for (int attempt = 0; attempt < 3 && !settings; ++attempt) {
            desk_->click(main_.x + 20, main_.y + 10);
            std::this_thread::sleep_for(500ms);
            for (const char* k : {"Down", "Down", "Down", "Return"}) desk_->key(k);
            settings = desk_->find("Einstellungen", 5000);
            if (!settings) desk_->key("Escape");
        }
        ASSERT_TRUE(settings.has_value()) << "the settings window did not open";
        settings_ = *settings;
        std::this_thread::sleep_for(500ms);
    }
    // A check box of the settings window, by the position of its box.
    void tick(int x, int y) {
        desk_->click(settings_.x + x, settings_.y + y);
        std::this_thread::sleep_for(400ms);
    }

    // Sends the signal (0: none, only waits); the exit status, or -1 when Korvanta did not end
    // within 20 s or did not end by exiting.
    int stop(int signal) {
        if (signal != 0) ::kill(pid_, signal);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(20ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static constexpr const char* kPort = "/dev/ttyACM0";
    PtyPair pty_;
    std::unique_ptr<XvfbServer> xvfb_;
    std::unique_ptr<UinputWheel> wheel_;
    std::unique_ptr<EvdevReader> keys_;
    std::unique_ptr<XDesk> desk_;
    pid_t pid_ = -1;
    std::string log_;
    XDesk::TopLevel main_, settings_;
    std::chrono::steady_clock::time_point moved_;
};

// Default settings: one press per one-step move, none for a skipped gear, the down shift of
// 1 → N at the neutral watch's tick; then with the Arduino ticked, "p" and "m" at COM port 1
// and no keys.
TEST_F(RealKorvanta, DefaultMethodsThenArduino) {
    start();
    EXPECT_EQ(keyTrace(keys_->drain(1000ms)), Trace{}) << "lever in 2 at start: no shift";

    auto events = move("3");
    EXPECT_EQ(keyTrace(events), (Trace{"F4+", "F4-"})) << "2 → 3";
    EXPECT_TRUE(eachKeyIsReported(events));
    events = move("2");
    EXPECT_EQ(keyTrace(events), (Trace{"F3+", "F3-"})) << "3 → 2";
    EXPECT_TRUE(eachKeyIsReported(events));
    EXPECT_EQ(keyTrace(move("4", 1000ms)), Trace{}) << "2 → 4 skips a gear";
    for (const char* gear : {"3", "2", "1"}) EXPECT_EQ(keyTrace(move(gear)), (Trace{"F3+", "F3-"})) << "→ " << gear;

    events = move("N", 4s);
    ASSERT_FALSE(events.empty()) << "1 → N: no down shift";
    EXPECT_EQ(keyTrace(events), (Trace{"F3+", "F3-"})) << "1 → N";
    const long long neutralMs = msSinceMove(events.front());
    std::printf("1 -> N: F3 %lld ms after the lever left gear 1\n", neutralMs);
    // One tick of the neutral timer (2000 ms) after the watch (20 ms) saw neutral, with room for
    // an emulated machine; a missed tick would make it 4 s.
    EXPECT_LE(neutralMs, 3000) << "the neutral watch registers N at its first tick";

    for (const char* gear : {"1", "2"}) EXPECT_EQ(keyTrace(move(gear)), (Trace{"F4+", "F4-"})) << "→ " << gear;

    openSettings();
    tick(28, 240);  // "Arduino micro / Leonardo": the key methods go off
    EXPECT_EQ(keyTrace(move("3", 1000ms)), Trace{});
    EXPECT_EQ(pty_.readMaster(3000, 100), std::vector<std::uint8_t>{'p'}) << "2 → 3";
    EXPECT_EQ(keyTrace(move("2", 1000ms)), Trace{});
    EXPECT_EQ(pty_.readMaster(3000, 100), std::vector<std::uint8_t>{'m'}) << "3 → 2";

    EXPECT_EQ(stop(SIGTERM), 0);
}

// The wheel unplugged while Korvanta runs and plugged in again: Korvanta opens it again and a
// shift after the replug reaches the keyboard's node, as before the unplug.
TEST_F(RealKorvanta, AWheelPluggedBackInIsReadAgain) {
    start();
    EXPECT_EQ(keyTrace(move("3")), (Trace{"F4+", "F4-"})) << "2 → 3 before the unplug";
    wheel_->unplug();
    // Neutral is registered after up to 2 s; from 3 that is no shift.
    EXPECT_EQ(keyTrace(keys_->drain(2500ms)), Trace{}) << "an unplug in gear 3 sends nothing";
    wheel_ = std::make_unique<UinputWheel>(16);
    wheel_->engage("N");
    const auto plugged = std::chrono::steady_clock::now();
    // Korvanta looks for it on its reads, at most 250 ms apart, and opens it within 1 s.
    const auto opened = holdsOpen(pid_, wheel_->node(), 10s);
    ASSERT_TRUE(opened.has_value()) << "the wheel plugged back in was not opened again";
    std::printf("the wheel plugged back in was opened after %lld ms\n", static_cast<long long>(opened->count()));
    EXPECT_LE(opened->count(), 1000);
    std::this_thread::sleep_for(std::max(1000ms - *opened, 300ms));  // its first read: N, no shift
    const auto events = move("1", 3s);
    ASSERT_FALSE(events.empty()) << "N → 1 after the replug: no up shift";
    EXPECT_EQ(keyTrace(events), (Trace{"F4+", "F4-"})) << "N → 1 after the replug";
    const auto since = [&](auto at) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(at - plugged).count());
    };
    std::printf("replugged at 0 ms, lever moved at %lld ms, F4 at %lld ms\n", since(moved_), since(events.front().at));
    EXPECT_EQ(stop(SIGTERM), 0);
}

// Only "Pascal Keybd Event": the key stays held between shifts, with the X server's auto-repeat
// for it off, and each shift is a new press. On SIGTERM Korvanta releases it and gives the
// auto-repeat back, and exits with 0. (A reader of the node may miss that release: the device
// goes right after it, and a node whose device is gone reads nothing more; the kernel itself
// releases the keys of a vanishing device in any case.)
TEST_F(RealKorvanta, OnlyKeybdHoldsAndIsReleasedOnSigterm) {
    start();
    constexpr unsigned kXF4 = KEY_F4 + 8;
    ASSERT_TRUE(xKeyAutoRepeats(desk_->display(), kXF4));
    openSettings();
    tick(210, 240);  // "Benutzerdefiniert": the methods may be chosen
    tick(28, 114);   // "DirectX Input" off
    tick(28, 145);   // "PostKeyEx32" off
    tick(28, 208);   // "PostMessage" off

    EXPECT_EQ(keyTrace(move("3")), Trace{"F4+"}) << "2 → 3: held";
    EXPECT_EQ(keyTrace(keys_->drain(500ms)), Trace{}) << "no release, no repeat";
    EXPECT_FALSE(xKeyAutoRepeats(desk_->display(), kXF4)) << "no auto-repeat while held";
    EXPECT_EQ(keyTrace(move("4")), (Trace{"F4-", "F4+"})) << "3 → 4: a new press";

    ::kill(pid_, SIGTERM);
    const auto events = keys_->drain(1000ms, 20s);
    std::printf("after SIGTERM the node read: %s\n", keyTrace(events).empty() ? "nothing" : keyTrace(events)[0].c_str());
    EXPECT_EQ(stop(0), 0);
    EXPECT_TRUE(xKeyAutoRepeats(desk_->display(), kXF4)) << "auto-repeat back: the held key was released";
    EXPECT_TRUE(keyTrace(events).empty() || keyTrace(events) == Trace{"F4-"}) << "only a release may come";
}

// "Controller-Tasten" stored by an earlier run: the real binary makes its virtual controller at
// start, and SDL sees one press of its button per shift of the function test (up: button 0, down:
// button 1), as many as the keys at Korvanta's keyboard.
TEST_F(RealKorvanta, StoredControllerButtonsGiveOneSdlButtonPressPerFunctionTestShift) {
    const std::filesystem::path config = std::filesystem::path(::testing::TempDir()) / "korvanta-vm-config";
    std::filesystem::create_directories(config / "Korvanta");
    std::ofstream(config / "Korvanta" / "Korvanta.conf") << "[General]\nformat=1\n\n[outputs]\ncontroller=true\n";
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> earlier = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);  // Korvanta reads its choices from there
    start();
    if (earlier) ::setenv("XDG_CONFIG_HOME", earlier->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_Joystick* joystick = nullptr;
    for (const auto until = std::chrono::steady_clock::now() + 30s; !joystick && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms)) {
        SDL_JoystickUpdate();
        for (int i = 0; i < SDL_NumJoysticks() && !joystick; ++i)
            if (const char* n = SDL_JoystickNameForIndex(i); n && std::string(n) == "Korvanta virtual controller")
                joystick = SDL_JoystickOpen(i);
    }
    ASSERT_NE(joystick, nullptr) << "SDL did not find Korvanta's virtual controller: " << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (SDL_Event e; SDL_PollEvent(&e);) {
    }

    // "Programm" → "Funktionstest" → "starten": a shift every 2 s.
    desk_->click(main_.x + 20, main_.y + 10);
    std::this_thread::sleep_for(500ms);
    for (const char* k : {"Down", "Right", "Return"}) desk_->key(k);
    int buttonDowns[2] = {0, 0};
    for (const auto until = std::chrono::steady_clock::now() + 9s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms))
        for (SDL_Event e; SDL_PollEvent(&e);)
            if (e.type == SDL_JOYBUTTONDOWN && e.jbutton.which == id && e.jbutton.button < 2) ++buttonDowns[e.jbutton.button];
    int keyDowns[2] = {0, 0};  // F4, F3
    for (const KeyEvent& e : keys_->drain(500ms))
        if (e.type == EV_KEY && e.value == 1) ++keyDowns[e.code == KEY_F4 ? 0 : 1];
    std::printf("function test: %d up and %d down shifts at the keyboard; SDL button 0: %d, button 1: %d presses\n",
                keyDowns[0], keyDowns[1], buttonDowns[0], buttonDowns[1]);
    EXPECT_GE(keyDowns[0] + keyDowns[1], 3) << "the function test did not run";
    EXPECT_EQ(buttonDowns[0], keyDowns[0]) << "up shifts";
    EXPECT_EQ(buttonDowns[1], keyDowns[1]) << "down shifts";

    EXPECT_EQ(stop(SIGTERM), 0);
    SDL_JoystickClose(joystick);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace korvanta::test
