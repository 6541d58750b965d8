// The virtual controller at real listeners: udev's classification of its node, SDL's view of it
// (a joystick, not a game controller), one SDL button press per shift, and readers that look once
// per frame at 60 and 30 Hz: a game's loop reading SDL, and every phase of such a reader replayed
// from the kernel's time stamps. Then a crash: a process that dies with a button down leaves it
// down nowhere. These need /dev/uinput (the VM of scripts/test.d/40-vm has it) and skip visibly
// without it; a joystick reaches no desktop, so they may run on any machine that has it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include "bench/support/PolledTimer.h"
#include "output/OneKeyboard.h"
#include "output/ShapedButtons.h"
#include "platform/uinput/UinputAccess.h"
#include "platform/uinput/UinputController.h"
#include "platform/uinput/UinputSink.h"
#include "tests/platform/linux/FrameCases.h"
#include "tests/support/VirtualTime.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
namespace lk = platform::linux_keys;
using Wall = std::chrono::steady_clock;

TEST(ControllerWithoutUinput, SaysWhyAndHowToAllowItAsTheKeysDo) {
    VirtualTime time;
    auto sink = std::make_unique<ShapedButtons>(lk::openUinputController("/nonexistent/uinput"), time,
                                                time.createTimer(kKeyTimerMs, false));
    EXPECT_FALSE(sink->active());
    EXPECT_EQ(sink->status(), "keine (/nonexistent/uinput: No such file or directory)");
    const std::string notice = sink->notice();
    EXPECT_EQ(notice.rfind("Korvanta kann keine Controller-Tasten senden", 0), 0u) << notice;
    // The general steps, or in their place the one step this system is missing: as the keys say.
    const std::string remedy = platform::uinput::withMissingStep(lk::uinputSteps());
    EXPECT_NE(notice.find(remedy), std::string::npos) << "the remedy differs from the keys' one";
    sink->shiftUp();  // goes nowhere, harmlessly
    sink->releaseAll();
}

// SDL's joystick layer; in the VM without udev (SDL_JOYSTICK_DISABLE_UDEV), so SDL's own guess
// from the capability bits decides.
class SdlJoysticks {
public:
    SdlJoysticks() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ok_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    }
    ~SdlJoysticks() {
        if (joystick_) SDL_JoystickClose(joystick_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    bool ok() const { return ok_; }
    // The device index of the joystick with this name, waiting for it; -1 if none came.
    int find(std::string_view name, std::chrono::milliseconds timeout) {
        for (const auto until = Wall::now() + timeout; Wall::now() < until; std::this_thread::sleep_for(10ms)) {
            SDL_JoystickUpdate();  // finds new devices
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (const char* n = SDL_JoystickNameForIndex(i); n && name == n) return i;
        }
        return -1;
    }
    SDL_Joystick* open(int index) { return joystick_ = SDL_JoystickOpen(index); }

private:
    bool ok_ = false;
    SDL_Joystick* joystick_ = nullptr;
};

std::string buttonName(int sdlButton) { return "B" + std::to_string(sdlButton); }

class ControllerAtListeners : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why; !lk::uinputOpens(&why)) GTEST_SKIP() << why << ": no virtual controller here";
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
    }
    SdlJoysticks sdl_;
};

TEST_F(ControllerAtListeners, UdevAndSdlTakeItForAJoystickNotAGamepad) {
    VirtualTime time;
    auto sink = std::make_unique<ShapedButtons>(lk::openUinputController(), time, time.createTimer(kKeyTimerMs, false));
    ASSERT_TRUE(sink->active()) << sink->status();
    const std::string node = findInputNode(std::string(lk::kVirtualControllerName), 5s);
    ASSERT_FALSE(node.empty());
    EXPECT_EQ(sink->status(), "uinput (" + node + ")");

    // udev's own classification, run on the device's sysfs entry.
    const std::string sys = "/sys/class/input/" + node.substr(node.rfind('/') + 1);
    const std::string ids = run("SYSTEMD_IGNORE_CHROOT=1 udevadm test-builtin input_id " + sys + " 2>/dev/null");
    std::cout << "udev input_id:";
    std::istringstream lines(ids);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ID_INPUT", 0) == 0) std::cout << " " << line;
    std::cout << "\n";
    EXPECT_NE(ids.find("ID_INPUT_JOYSTICK=1"), std::string::npos) << ids;
    for (const char* not_ : {"ID_INPUT_KEY=", "ID_INPUT_KEYBOARD=", "ID_INPUT_MOUSE=", "ID_INPUT_ACCELEROMETER="})
        EXPECT_EQ(ids.find(not_), std::string::npos) << not_ << " in\n" << ids;
    // Its rules hand a joystick to the user at the seat: the player's games may open it.
    const std::string rules = run("SYSTEMD_IGNORE_CHROOT=1 udevadm test --action=add " + sys + " 2>/dev/null");
    EXPECT_NE(rules.find("uaccess"), std::string::npos) << rules;

    const int index = sdl_.find(lk::kVirtualControllerName, 5s);
    ASSERT_GE(index, 0) << "SDL lists no joystick named " << lk::kVirtualControllerName;
    EXPECT_FALSE(SDL_IsGameController(index)) << "SDL maps it as a gamepad";
    EXPECT_EQ(SDL_JoystickGetDeviceVendor(index), lk::kVirtualControllerVendor);
    EXPECT_EQ(SDL_JoystickGetDeviceProduct(index), lk::kVirtualControllerProduct);
    SDL_Joystick* joystick = sdl_.open(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    EXPECT_EQ(SDL_JoystickNumButtons(joystick), 2);
    EXPECT_EQ(SDL_JoystickNumAxes(joystick), 2);
    EXPECT_EQ(SDL_JoystickGetAxis(joystick, 0), 0);
    EXPECT_EQ(SDL_JoystickGetAxis(joystick, 1), 0);
    std::cout << "SDL: joystick " << index << " '" << SDL_JoystickName(joystick) << "', "
              << SDL_JoystickNumButtons(joystick) << " buttons, " << SDL_JoystickNumAxes(joystick)
              << " axes, game controller: " << (SDL_IsGameController(index) ? "yes" : "no") << "\n";
}

// Shifts as a player's lever makes them: single steps, six to one at once (the skipped gears
// come in one burst), a quick turn back and forth. 'U' up, 'D' down. The readers start
// kLeverStartMs before the first shift.
struct TimedShift {
    int atMs;
    char shift;
};
constexpr int kLeverStartMs = 100;
const std::vector<TimedShift> kLever = {{0, 'U'},   {200, 'U'},  {400, 'D'},  {600, 'D'},  {600, 'D'}, {600, 'D'},
                                        {600, 'D'}, {600, 'D'},  {1300, 'U'}, {1310, 'D'}, {1320, 'U'}};

class FrameReaders : public ControllerAtListeners, public ::testing::WithParamInterface<int> {};

TEST_P(FrameReaders, EveryShiftIsOnePressForEveryReader) {
    const double period = 1000.0 / GetParam();
    auto timer = std::make_unique<bench::PolledTimer>(kKeyTimerMs);
    bench::PolledTimer* presses = timer.get();
    auto sink = std::make_unique<ShapedButtons>(lk::openUinputController(), platform::systemClock(), std::move(timer));
    ASSERT_TRUE(sink->active()) << sink->status();
    const std::string node = findInputNode(std::string(lk::kVirtualControllerName), 5s);
    EvdevReader evdev(node);
    ASSERT_TRUE(evdev.ok()) << "cannot read '" << node << "'";
    const int index = sdl_.find(lk::kVirtualControllerName, 5s);
    ASSERT_GE(index, 0);
    SDL_Joystick* joystick = sdl_.open(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (SDL_Event e; SDL_PollEvent(&e);) {
    }

    std::vector<Heard> sdlEvents;  // SDL's button events, as a game's event loop gets them
    std::vector<Look> looks;       // the buttons a game's frame loop finds down
    std::vector<KeyEvent> kernel;  // the node's events with the kernel's stamps
    const auto start = Wall::now();
    const auto ms = [&start] { return std::chrono::duration<double, std::milli>(Wall::now() - start).count(); };
    std::size_t next = 0;
    double nextFrame = 0;
    const double end = kLeverStartMs + kLever.back().atMs + 600.0;
    while (ms() < end) {
        for (; next < kLever.size() && kLeverStartMs + kLever[next].atMs <= ms(); ++next)
            kLever[next].shift == 'U' ? sink->shiftUp() : sink->shiftDown();
        presses->poll();
        while (auto e = evdev.next(0ms)) kernel.push_back(*e);
        if (ms() >= nextFrame) {
            nextFrame += period;
            for (SDL_Event e; SDL_PollEvent(&e);)
                if ((e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP) && e.jbutton.which == id)
                    sdlEvents.push_back({buttonName(e.jbutton.button), e.type == SDL_JOYBUTTONDOWN});
            Look look{ms(), {}};
            for (int b = 0; b < 2; ++b)
                if (SDL_JoystickGetButton(joystick, b)) look.down.push_back(buttonName(b));
            looks.push_back(look);
        }
        std::this_thread::sleep_for(200us);
    }
    for (const KeyEvent& e : evdev.drain(50ms)) kernel.push_back(e);

    std::vector<std::string> expected;
    for (const TimedShift& s : kLever) expected.push_back(buttonName(s.shift == 'U' ? 0 : 1));
    EXPECT_EQ(pressFaults(sdlEvents, expected), std::vector<std::string>{}) << describe(sdlEvents);
    EXPECT_EQ(lookFaults(looks, expected), std::vector<std::string>{})
        << "SDL read once per " << period << " ms frame";

    std::vector<TimedKey> timed;
    for (const KeyEvent& e : kernel)
        if (e.type == EV_KEY)
            timed.push_back({buttonName(e.code == lk::controllerButtonCode(ShiftButton::Up) ? 0 : 1),
                             e.value != 0, e.kernelMs});
    const PressLengths lengths = pressLengths(timed);
    std::ostringstream figures;
    figures << "presses";
    for (double v : lengths.pressMs) figures << " " << v;
    figures << " ms; gaps before a re-press";
    for (double v : lengths.gapMs) figures << " " << v;
    figures << " ms (kernel time stamps)";
    std::cout << figures.str() << "\n";
    for (const double hz : {60.0, 30.0}) {
        const double p = 1000.0 / hz;
        int phases = 0, blind = 0;
        std::string first;
        for (double phase = 0; phase < p; phase += 0.25, ++phases) {
            const auto faults = lookFaults(replay(timed, p, phase), expected);
            if (faults.empty()) continue;
            if (blind++ == 0) first = "phase " + std::to_string(phase) + " ms: " + describe(faults);
        }
        EXPECT_EQ(blind, 0) << "a " << hz << " Hz reader of the node missed a shift at " << blind << " of " << phases
                            << " phases; " << first << "\n    " << figures.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Hz, FrameReaders, ::testing::Values(60, 30),
                         [](const auto& info) { return "At" + std::to_string(info.param) + "Hz"; });

// A crash in the middle of a press: a child process makes the controller, presses up and dies
// by SIGKILL before any release. SDL must report the button released and the device gone.
TEST_F(ControllerAtListeners, ACrashMidPressLeavesNoButtonDown) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // Its release timer is never polled: the release never comes.
        auto sink = std::make_unique<ShapedButtons>(lk::openUinputController(), platform::systemClock(),
                                                    std::make_unique<bench::PolledTimer>(kKeyTimerMs));
        sink->shiftUp();
        const char byte = sink->active() ? 'd' : 'x';
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    const bool told = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    const auto killChild = [child] {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    };
    if (!told || byte != 'd') {
        killChild();
        FAIL() << "the child could not make the controller";
    }
    const int index = sdl_.find(lk::kVirtualControllerName, 5s);
    SDL_Joystick* joystick = index >= 0 ? sdl_.open(index) : nullptr;
    if (!joystick) {
        killChild();
        FAIL() << "SDL did not open the controller: " << SDL_GetError();
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickUpdate();
    EXPECT_TRUE(SDL_JoystickGetButton(joystick, 0)) << "the up button is not down before the crash";
    for (SDL_Event e; SDL_PollEvent(&e);) {
    }

    killChild();
    bool released = false, removed = false;
    for (const auto until = Wall::now() + 5s; !removed && Wall::now() < until; std::this_thread::sleep_for(5ms))
        for (SDL_Event e; SDL_PollEvent(&e);) {
            if (e.type == SDL_JOYBUTTONUP && e.jbutton.which == id && e.jbutton.button == 0) released = true;
            if (e.type == SDL_JOYDEVICEREMOVED && e.jdevice.which == id) removed = true;
        }
    EXPECT_TRUE(removed) << "SDL still lists the dead process's controller";
    EXPECT_TRUE(released) << "SDL reported no release of the button held at the crash";
}

}  // namespace
}  // namespace korvanta::test
