// Lever-to-key latency on a real kernel: how long after the lever moves does a reader of the
// keyboard's evdev node see F4? Runs in the VM of scripts/test.d/40-vm, beside the XTest
// measurement on the host (bench/e2e), built the same way so the two compare:
//   main    the real shifter (core) on real Qt timers, reading a uinput wheel through SdlJoystick
//           (SDL's Linux driver); the shift action with only PostKeyEx32 on presses and releases
//           F4/F3 through the uinput backend;
//   lever   moves the lever between gear 1 and 2 at a random phase of the 10 ms poll, notes the
//           moment it wrote the new gear's button and reads the keyboard's evdev node until the
//           press arrives.
// Prints one line per figure: "name value"; nothing passes or fails.
//
//   bench_vm_latency [up-shifts, default 1000]
#include <QCoreApplication>
#include <QMetaObject>

#include <linux/input.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Shifter.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "platform/linux/LinuxInput.h"
#include "platform/posix/PosixComm.h"
#include "platform/qt/QtTimer.h"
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

// The moment the next press of `code` was read, or none within the timeout.
std::optional<Steady::time_point> nextPress(test::EvdevReader& keys, unsigned code, std::chrono::milliseconds timeout) {
    const auto end = Steady::now() + timeout;
    while (Steady::now() < end) {
        const auto event = keys.next(std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()));
        if (!event) break;
        if (event->type == EV_KEY && event->code == code && event->value == 1) return event->at;
    }
    return std::nullopt;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    const int shifts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    try {
        if (const std::string why = test::notInVm(); !why.empty()) throw std::runtime_error(why);
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);

        test::UinputWheel wheel(16);
        wheel.engage("N");
        platform::SdlJoystick joystick;
        if (!joystick.active()) throw std::runtime_error("SDL did not open the uinput wheel");
        auto input = platform::createLinuxInput({.backend = platform::linux_keys::BackendChoice::Uinput});
        if (input->backend() != platform::linux_keys::Backend::Uinput)
            throw std::runtime_error("the uinput backend did not start: " + input->backendStatus());
        const std::string node = test::findInputNode("Korvanta virtual keyboard", std::chrono::seconds(5));
        test::EvdevReader keys(node);
        if (!keys.ok()) throw std::runtime_error("cannot read the keyboard's node '" + node + "'");

        const auto comm = platform::createPosixComm();
        Settings settings;
        ShiftActions actions(settings, *input, *comm, platform::systemClock(), 0);
        int errors = 0;
        platform::QtTimerFactory timers([&errors](const std::string& message) {
            ++errors;
            std::fprintf(stderr, "error: %s\n", message.c_str());
        });
        Shifter shifter(timers, joystick, actions);

        std::vector<double> latencies;
        int lost = 0;
        std::thread driver([&] {
            std::mt19937 rng(20261215);
            std::uniform_int_distribution<int> phase(0, 9999);  // µs: anywhere in a 10 ms period
            wheel.engage("1");  // gear 1 from N: one up shift to start with
            if (!nextPress(keys, KEY_F4, std::chrono::seconds(5))) ++lost;
            for (int i = 0; i < shifts; ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                wheel.set(9, false);
                const auto moved = Steady::now();
                wheel.set(10, true);  // gear 2: an up shift, F4
                if (const auto at = nextPress(keys, KEY_F4, std::chrono::seconds(2)))
                    latencies.push_back(std::chrono::duration<double, std::milli>(*at - moved).count());
                else
                    ++lost;
                std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                wheel.set(10, false);
                wheel.set(9, true);  // back to gear 1: a down shift, F3
                if (!nextPress(keys, KEY_F3, std::chrono::seconds(2))) ++lost;
            }
            QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        QCoreApplication::exec();
        driver.join();

        if (latencies.empty()) throw std::runtime_error("no F4 press arrived");
        std::printf("vm_reader the lever thread, reading the keyboard's evdev node\n");
        std::printf("vm_shifts %zu\n", latencies.size());
        std::printf("vm_lost %d\n", lost);
        std::printf("vm_errors %d\n", errors);
        std::printf("vm_median_ms %.3f\n", percentile(latencies, 0.5));
        std::printf("vm_p99_ms %.3f\n", percentile(latencies, 0.99));
        std::printf("vm_max_ms %.3f\n", *std::max_element(latencies.begin(), latencies.end()));
        std::printf("vm_min_ms %.3f\n", *std::min_element(latencies.begin(), latencies.end()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_vm_latency: %s\n", e.what());
        return 1;
    }
}
