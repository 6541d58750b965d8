// Time per Arduino shift: the shift action with only the Arduino method on, COM 1 at the slave
// of a pseudo-terminal, the real termios backend and the real clock. Each shift opens the port,
// sets 9600 8N1 raw, writes one byte, drains what comes back until the millisecond tick count has
// moved on by more than 10, and closes: the drain dominates, and the figure is the whole.
//
//   bench_serial_shift [shifts, default 300]
// Prints "name value" lines; nothing passes or fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/Percentile.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "platform/InputApi.h"
#include "platform/posix/PosixComm.h"
#include "tests/support/output/PtyPair.h"

namespace {

using namespace korvanta;
using Steady = std::chrono::steady_clock;

// No key method is on; nothing reaches this.
struct NoInput final : platform::InputApi {
    void keybd_event(std::uint8_t, std::uint8_t, std::uint32_t) override {}
    unsigned MapVirtualKeyW(unsigned) override { return 0; }
    bool GetKeyboardState(platform::KeyboardState&) override { return true; }
    bool SetKeyboardState(const platform::KeyboardState&) override { return true; }
    std::intptr_t SendMessageW(platform::WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    void Sleep(unsigned) override {}
};

using bench::percentile;

}  // namespace

int main(int argc, char** argv) {
    const int shifts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    test::PtyPair pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "bench_serial_shift: %s\n", pty.error().c_str());
        return 1;
    }
    const std::string slave = pty.slavePath();
    const auto comm = platform::createPosixComm(
        [slave](int n) { return n == 1 ? std::vector<std::string>{slave} : std::vector<std::string>{}; });
    DefaultEmulationSettings settings;
    settings.arduino = true;
    settings.dinput = settings.postKey = settings.keybd = settings.postMessage = false;
    settings.comPort = "1";
    NoInput input;
    ShiftActions actions(settings, input, *comm, platform::systemClock(), 0);

    std::vector<double> ms;
    std::size_t received = 0;
    std::size_t wrong = 0;
    for (int i = 0; i < shifts; ++i) {
        const bool up = i % 2 == 0;
        const auto t0 = Steady::now();
        if (up) actions.hoch_action();
        else actions.runter_action();
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
        for (const std::uint8_t byte : pty.readMaster(200, 0)) {
            if (byte != (up ? 'p' : 'm')) ++wrong;
            ++received;
        }
    }
    std::printf("serial_shifts %d\n", shifts);
    std::printf("serial_bytes_received %zu\n", received);
    std::printf("serial_bytes_wrong %zu\n", wrong);
    std::printf("serial_median_ms %.3f\n", percentile(ms, 0.5));
    std::printf("serial_p99_ms %.3f\n", percentile(ms, 0.99));
    std::printf("serial_max_ms %.3f\n", *std::max_element(ms.begin(), ms.end()));
    std::printf("serial_min_ms %.3f\n", *std::min_element(ms.begin(), ms.end()));
    return 0;
}
