// Lever-to-key latency on a real kernel: how long after the lever moves does a reader of the
// keyboard's evdev node see F4? Runs in the VM of scripts/test.d/40-vm, beside the XTest
// measurement on the host (bench/e2e), built the same way so the two compare. Three rounds in
// one run, each the same lever moves:
//   poll    the real shifter (core) on real Qt timers, reading a uinput wheel through SdlJoystick
//           (SDL's Linux driver) at its 10 ms poll; the shift action with only PostKeyEx32 on
//           presses and releases F4/F3 through the uinput backend;
//   events  the same, and the wheel's evdev node watched by the event loop (DeviceEvents, as the
//           main window does), whose button events run the poll's read at once;
//   floor   no Korvanta: a thread that blocks on the wheel's evdev node and writes the key to a
//           uinput keyboard of its own, the least any evdev reader can do;
//   clutch  "Kupplung" on, the wheel's second pedal the clutch: the lever moves 1 → 2 with the
//           pedal up (nothing may go out), then the pedal goes down at a random phase; timed from
//           the pedal (at most 100 shifts, quiet only: the pedal is read by the poll alone);
// and the lever thread moves the lever between gear 1 and 2 at a random phase of the 10 ms
// poll, notes the moment it wrote the new gear's button and reads the keyboard's evdev node
// until the press arrives. Each shift is timed twice: by the kernel's stamp of the F4 press (the
// moment the key entered the input layer, which every reader then gets: Korvanta's whole part)
// and by the moment the lever thread read it (the reader's wake-up added).
// The main thread (Korvanta's UI thread) asks for the priority Korvanta asks for at start; the
// floor's thread has the same (KORVANTA_BENCH_RAISE=0: both stay at normal priority). With KORVANTA_BENCH_LOAD=N (default: twice the cores) the three
// rounds run again beside N busy processes at normal priority, as a game's load.
// Prints one line per figure: "name value"; nothing passes or fails.
//
//   bench_vm_latency [up-shifts per round, default 1000]
#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BusyLoad.h"
#include "bench/support/Percentile.h"
#include "core/Clutch.h"
#include "core/GameGear.h"
#include "core/Shifter.h"
#include "engine/Router.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "output/OneKeyboard.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "platform/posix/PosixComm.h"
#include "platform/qt/DeviceEvents.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/RaisedPriority.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/vm/VmDevices.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace korvanta;

struct Settings final : EmulationSettings {
    bool Arduino() const override { return false; }
    bool DirectXInput() const override { return false; }
    bool PostKeyEx32() const override { return true; }  // as bench/e2e: press and release, no wait
    bool Keybd() const override { return false; }
    bool PostMessage() const override { return false; }
    std::string COMPort() const override { return "1"; }
};

// The next press of `code`, or none within the timeout. The reader's clock is the monotonic one
// (EVIOCSCLOCKID), so its kernel stamps compare with steady_clock.
std::optional<test::KeyEvent> nextPress(test::EvdevReader& keys, unsigned code, std::chrono::milliseconds timeout) {
    const auto end = Steady::now() + timeout;
    while (Steady::now() < end) {
        const auto event = keys.next(std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()));
        if (!event) break;
        if (event->type == EV_KEY && event->code == code && event->value == 1) return event;
    }
    return std::nullopt;
}

void stampMonotonic(test::EvdevReader& keys) {
    if (libevdev_set_clock_id(keys.device(), CLOCK_MONOTONIC) != 0)
        throw std::runtime_error("the keyboard's node keeps its clock");
}

using bench::percentile;

double msOf(Steady::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

struct Round {
    std::vector<double> ms;      // lever → F4 press of each up-shift, by the kernel's stamp
    std::vector<double> reader;  // lever → the lever thread read that press
    int lost = 0;
};

// `shifts` up-shifts 1 → 2, each followed by the down-shift back, at random phases; the lever
// is in gear 1 before and after.
Round measure(test::UinputWheel& wheel, test::EvdevReader& keys, int shifts, std::mt19937& rng) {
    std::uniform_int_distribution<int> phase(0, 9999);  // µs: anywhere in a 10 ms period
    Round round;
    auto lastF4 = Steady::now();
    for (int i = 0; i < shifts; ++i) {
        // A key pressed again goes out only once its last press has lasted the shortest press
        // and the gap after it has passed: lever moves faster than that would measure the wait.
        std::this_thread::sleep_until(lastF4 + std::chrono::milliseconds(kSameKeyAgainMs));
        std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
        wheel.set(9, false);
        const auto moved = Steady::now();
        wheel.set(10, true);  // gear 2: an up shift, F4
        if (const auto press = nextPress(keys, KEY_F4, std::chrono::seconds(2))) {
            round.ms.push_back(press->kernelMs - msOf(moved));
            round.reader.push_back(std::chrono::duration<double, std::milli>(press->at - moved).count());
            lastF4 = press->at;
        } else {
            ++round.lost;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
        wheel.set(10, false);
        wheel.set(9, true);  // back to gear 1: a down shift, F3
        if (!nextPress(keys, KEY_F3, std::chrono::seconds(2))) ++round.lost;
    }
    return round;
}

// The same with the clutch: 1 → 2 with the pedal up sends nothing (a press then counts as lost),
// then the pedal goes down; timed from the pedal. Back to 1 with it down.
Round measureClutch(test::UinputWheel& wheel, test::EvdevReader& keys, int shifts, std::mt19937& rng) {
    std::uniform_int_distribution<int> phase(0, 9999);
    Round round;
    auto lastF4 = Steady::now();
    for (int i = 0; i < shifts; ++i) {
        std::this_thread::sleep_until(lastF4 + std::chrono::milliseconds(kSameKeyAgainMs));
        wheel.clutch(0);
        wheel.set(9, false);
        wheel.set(10, true);
        if (nextPress(keys, KEY_F4, std::chrono::milliseconds(40))) ++round.lost;
        std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
        const auto pressed = Steady::now();
        wheel.clutch(255);
        if (const auto press = nextPress(keys, KEY_F4, std::chrono::seconds(2))) {
            round.ms.push_back(press->kernelMs - msOf(pressed));
            round.reader.push_back(std::chrono::duration<double, std::milli>(press->at - pressed).count());
            lastF4 = press->at;
        } else {
            ++round.lost;
        }
        wheel.set(10, false);
        wheel.set(9, true);
        if (!nextPress(keys, KEY_F3, std::chrono::seconds(2))) ++round.lost;
    }
    return round;
}

void print(const char* prefix, const Round& r) {
    if (r.ms.empty()) {
        std::printf("%sshifts 0\n%slost %d\n", prefix, prefix, r.lost);
        return;
    }
    std::printf("%sshifts %zu\n", prefix, r.ms.size());
    std::printf("%slost %d\n", prefix, r.lost);
    std::printf("%smedian_ms %.3f\n", prefix, percentile(r.ms, 0.5));
    std::printf("%sp99_ms %.3f\n", prefix, percentile(r.ms, 0.99));
    std::printf("%smax_ms %.3f\n", prefix, *std::max_element(r.ms.begin(), r.ms.end()));
    std::printf("%smin_ms %.3f\n", prefix, *std::min_element(r.ms.begin(), r.ms.end()));
    std::printf("%sreader_median_ms %.3f\n", prefix, percentile(r.reader, 0.5));
    std::printf("%sreader_p99_ms %.3f\n", prefix, percentile(r.reader, 0.99));
}

// The floor: blocks on the wheel's node and types F4 for button 10 going down, F3 for button 9,
// on a uinput keyboard of its own. Runs until stop().
class FloorRelay {
public:
    explicit FloorRelay(const std::string& wheelNode) {
        libevdev* description = libevdev_new();
        libevdev_set_name(description, "Korvanta floor keyboard");
        libevdev_enable_event_type(description, EV_KEY);
        libevdev_enable_event_code(description, EV_KEY, KEY_F4, nullptr);
        libevdev_enable_event_code(description, EV_KEY, KEY_F3, nullptr);
        const int rc = libevdev_uinput_create_from_device(description, LIBEVDEV_UINPUT_OPEN_MANAGED, &keyboard_);
        libevdev_free(description);
        if (rc < 0) throw std::runtime_error(std::string("floor keyboard: ") + std::strerror(-rc));
        wheel_ = ::open(wheelNode.c_str(), O_RDONLY | O_CLOEXEC);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (wheel_ < 0 || stop_ < 0) throw std::runtime_error("floor: cannot open " + wheelNode);
        thread_ = std::thread([this] { run(); });
    }
    ~FloorRelay() {
        const std::uint64_t one = 1;
        if (::write(stop_, &one, sizeof one) != sizeof one) std::fprintf(stderr, "floor: no stop\n");
        thread_.join();
        ::close(wheel_);
        ::close(stop_);
        libevdev_uinput_destroy(keyboard_);
    }

private:
    void key(unsigned code) {
        libevdev_uinput_write_event(keyboard_, EV_KEY, code, 1);
        libevdev_uinput_write_event(keyboard_, EV_SYN, SYN_REPORT, 0);
        libevdev_uinput_write_event(keyboard_, EV_KEY, code, 0);
        libevdev_uinput_write_event(keyboard_, EV_SYN, SYN_REPORT, 0);
    }
    void run() {
        pollfd fds[2] = {{wheel_, POLLIN, 0}, {stop_, POLLIN, 0}};
        input_event events[64];
        while (::poll(fds, 2, -1) >= 0 && !(fds[1].revents & POLLIN)) {
            const ssize_t n = ::read(wheel_, events, sizeof events);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i) {
                if (events[i].type != EV_KEY || events[i].value != 1) continue;
                if (events[i].code == BTN_TRIGGER + 9) key(KEY_F4);
                if (events[i].code == BTN_TRIGGER + 8) key(KEY_F3);
            }
        }
    }
    libevdev_uinput* keyboard_ = nullptr;
    int wheel_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const int shifts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const char* loadEnv = std::getenv("KORVANTA_BENCH_LOAD");
    const int busy = loadEnv ? std::max(0, std::atoi(loadEnv)) : 2 * static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    try {
        if (const std::string why = test::notInVm(); !why.empty()) throw std::runtime_error(why);
        // As Korvanta's start does (KORVANTA_BENCH_RAISE=0: not, to see what it buys); the threads
        // made from here on start at this level too.
        const char* raiseEnv = std::getenv("KORVANTA_BENCH_RAISE");
        const platform::RaisedPriority priority = raiseEnv && std::string(raiseEnv) == "0"
                                                      ? platform::RaisedPriority{false, "normal (not asked)"}
                                                      : platform::raisePriority();
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);

        test::UinputWheel wheel(16);
        wheel.engage("N");
        platform::SdlJoystick joystick;
        if (!joystick.active()) throw std::runtime_error("SDL did not open the uinput wheel");
        auto input = platform::createShapedLinuxInput({.backend = platform::linux_keys::BackendChoice::Uinput});
        if (input->backend() != platform::linux_keys::Backend::Uinput)
            throw std::runtime_error("the uinput backend did not start: " + input->backendStatus());
        const std::string node = test::findInputNode("Korvanta virtual keyboard", std::chrono::seconds(5));
        test::EvdevReader keys(node);
        if (!keys.ok()) throw std::runtime_error("cannot read the keyboard's node '" + node + "'");
        stampMonotonic(keys);

        const auto comm = platform::createPosixComm();
        Settings settings;
        ShiftActions actions(settings, *input, *comm, platform::systemClock(), 0);
        int errors = 0;
        platform::QtTimerFactory timers([&errors](const std::string& message) {
            ++errors;
            std::fprintf(stderr, "error: %s\n", message.c_str());
        });
        Router router(actions, [] { return Gear::N; });  // no policy: every shift goes out
        // The lever through the gearbox, as the engine reads it; the clutch only in its round.
        Shifter* model = nullptr;
        LeverGate gate(joystick, [&model] { return *gearOfText(model->model.state().akt_Gang); });
        Shifter shifter(timers, gate, router);
        model = &shifter;
        platform::DeviceEvents events([&](bool gone) {
            if (!gone) shifter.lever.DXCheckTimer();
        });
        const auto onUiThread = [&app](const std::function<void()>& f) {
            QMetaObject::invokeMethod(&app, f, Qt::BlockingQueuedConnection);
        };

        struct Rounds {
            Round poll, evented, floor, clutch;
        } quiet, loaded;
        bool watched = false;
        std::thread driver([&] {
            std::mt19937 rng(20261215);
            wheel.engage("1");  // gear 1 from N: one up shift to start with
            if (!nextPress(keys, KEY_F4, std::chrono::seconds(5))) ++quiet.poll.lost;
            auto korvanta = [&](Rounds& r) {
                r.poll = measure(wheel, keys, shifts, rng);
                onUiThread([&] { watched = events.watch(joystick.eventNode()); });
                r.evented = measure(wheel, keys, shifts, rng);
                onUiThread([&] { events.watch({}); });
            };
            korvanta(quiet);
            wheel.clutch(255);
            onUiThread([&] { gate.setClutch(true, ClutchPedal{3, kAxisMin, kAxisMax, 50}, nullptr); });
            quiet.clutch = measureClutch(wheel, keys, std::min(shifts, 100), rng);
            onUiThread([&] { gate.setClutch(false, ClutchPedal{}, nullptr); });
            if (busy > 0) {
                bench::BusyLoad load(busy);
                korvanta(loaded);
            }
            onUiThread([&] {
                shifter.DXCheck->setEnabled(false);
                shifter.check_GangDrinnen->setEnabled(false);
                shifter.Wait4Leerlauf->setEnabled(false);
            });
            try {
                FloorRelay relay(wheel.node());
                const std::string floorNode = test::findInputNode("Korvanta floor keyboard", std::chrono::seconds(5));
                test::EvdevReader floorKeys(floorNode);
                if (floorKeys.ok()) {
                    stampMonotonic(floorKeys);
                    quiet.floor = measure(wheel, floorKeys, shifts, rng);
                    if (busy > 0) {
                        bench::BusyLoad load(busy);
                        loaded.floor = measure(wheel, floorKeys, shifts, rng);
                    }
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench_vm_latency: %s\n", e.what());
            }
            QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        QCoreApplication::exec();
        driver.join();

        if (quiet.poll.ms.empty()) throw std::runtime_error("no F4 press arrived");
        std::printf("vm_reader the lever thread, reading the keyboard's evdev node; times by the kernel's stamp of the press\n");
        std::printf("vm_priority %s\n", priority.how.c_str());
        std::printf("vm_busy_processes %d\n", busy);
        std::printf("vm_cores %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
        std::printf("vm_errors %d\n", errors);
        print("vm_", quiet.poll);
        std::printf("vm_events_watched %s\n", watched ? "yes" : "no");
        print("vm_events_", quiet.evented);
        print("vm_floor_", quiet.floor);
        print("vm_clutch_", quiet.clutch);
        if (busy > 0) {
            print("vm_loaded_", loaded.poll);
            print("vm_loaded_events_", loaded.evented);
            print("vm_loaded_floor_", loaded.floor);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_vm_latency: %s\n", e.what());
        return 1;
    }
}
