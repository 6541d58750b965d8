// Does a game that samples the keyboard once per frame see a shift? An SDL window on a private
// Xvfb has the focus and, like a game, pumps its events and reads SDL's keyboard state once per
// 60 Hz frame. Shifts with only the "PostKeyEx32" method on, whose press and release the
// routine makes microseconds apart, come at random phases of the frame, through the XTest
// backend: once with the release held back until the key has been down one frame's worth (the
// application's release timer), once with the release sent when the shift ends.
// Prints how many shifts a frame saw, as "key value" lines; nothing passes or fails.
//   KORVANTA_BENCH_FRAME_SHIFTS   shifts per variant (default 120)
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "bench/support/PolledTimer.h"
#include "output/ShiftActions.h"
#include "platform/linux/LinuxInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

using namespace korvanta;
using bench::PolledTimer;
using Wall = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);  // 60 Hz

struct Result {
    int shifts = 0;
    int seen = 0;
};

Result run(const std::string& display, bool holdOneFrame, int shifts) {
    PolledTimer* timer = nullptr;
    platform::LinuxInputOptions options;
    options.backend = platform::linux_keys::BackendChoice::XTest;
    options.display = display;
    if (holdOneFrame) {
        auto owned = std::make_unique<PolledTimer>(platform::kReleaseTimerMs);
        timer = owned.get();
        options.releaseTimer = std::move(owned);
    }
    auto input = platform::createLinuxInput(std::move(options));
    if (input->backend() != platform::linux_keys::Backend::XTest) throw std::runtime_error("no XTest backend");

    DefaultEmulationSettings settings;
    settings.dinput = settings.keybd = settings.postMessage = false;  // only PostKeyEx32
    test::ScriptedComm comm;
    ShiftActions actions(settings, *input, comm, platform::systemClock(), 0);

    std::mt19937 random(holdOneFrame ? 1 : 2);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(kFrame.count()) - 1);
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    Result result;
    auto frame = Wall::now();
    for (int shift = 0; shift < shifts; ++shift) {
        // Six frames a shift: the shift at a random moment of the first, a frame after it that
        // sees F4 down counts it, and the key is up again before the next one.
        const auto shiftAt = frame + std::chrono::microseconds(phase(random));
        bool shifted = false, seen = false;
        for (int f = 0; f < 6; ++f) {
            frame += kFrame;
            while (Wall::now() < frame) {
                if (!shifted && Wall::now() >= shiftAt) {
                    actions.hoch_action();
                    shifted = true;
                }
                if (timer) timer->poll();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            SDL_PumpEvents();
            if (keys[SDL_SCANCODE_F4]) seen = true;
        }
        ++result.shifts;
        result.seen += seen ? 1 : 0;
    }
    return result;
}

}  // namespace

int main() {
    try {
        const char* env = std::getenv("KORVANTA_BENCH_FRAME_SHIFTS");
        const int shifts = env ? std::max(1, std::atoi(env)) : 120;
        test::XvfbServer xvfb;
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
        SDL_Window* window = SDL_CreateWindow("game", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
        if (!window) throw std::runtime_error(SDL_GetError());
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info)) throw std::runtime_error(SDL_GetError());
        // No window manager: the game takes the focus itself.
        for (int i = 0; i < 50; ++i) {
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XSetInputFocus(info.info.x11.display, info.info.x11.window, RevertToPointerRoot, CurrentTime);
        XSync(info.info.x11.display, False);
        for (int i = 0; i < 20; ++i) {
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }

        const Result held = run(xvfb.display(), true, shifts);
        const Result bare = run(xvfb.display(), false, shifts);
        std::printf("frames_hold_ms %u\nframes_shifts %d\nframes_seen_held %d\nframes_seen_bare %d\n",
                    platform::kShortestPressMs, held.shifts, held.seen, bare.seen);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frames_seen: %s\n", e.what());
        return 1;
    }
}
