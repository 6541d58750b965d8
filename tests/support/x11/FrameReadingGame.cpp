#include "tests/support/x11/FrameReadingGame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace korvanta::test {

namespace {

using Wall = std::chrono::steady_clock;
const auto kFrame = std::chrono::duration_cast<Wall::duration>(std::chrono::duration<double, std::milli>(
    FrameReadingGame::kFrameMs));
constexpr auto kStartTimeout = std::chrono::seconds(10);

double msBetween(Wall::time_point from, Wall::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Pumps SDL's events until `done` or the timeout; true when done.
template <typename Done>
bool pumpUntil(Done done) {
    const auto deadline = Wall::now() + kStartTimeout;
    while (!done()) {
        if (Wall::now() > deadline) return false;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

FrameReadingGame::FrameReadingGame(const std::string& display) {
    ::setenv("DISPLAY", display.c_str(), 1);  // SDL's X11 driver opens $DISPLAY
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    thread_ = std::thread([this, display] { run(display); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
    if (!error_.empty()) {
        lock.unlock();
        thread_.join();
        throw std::runtime_error("frame reading game: " + error_);
    }
}

FrameReadingGame::~FrameReadingGame() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    thread_.join();
}

void FrameReadingGame::run(std::string display) {
    const auto fail = [this](const std::string& why) {
        const std::lock_guard lock(mutex_);
        error_ = why;
        ready_ = true;
        changed_.notify_all();
    };
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL_Init on ") + display + ": " + SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("Frame reading game", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        fail(std::string("no X11 window: ") + SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return;
    }
    Display* x = info.info.x11.display;
    const Window xWindow = info.info.x11.window;
    const bool viewable = pumpUntil([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(x, xWindow, &attributes) && attributes.map_state == IsViewable;
    });
    // No window manager: the game takes the focus itself, and SDL learns of it from FocusIn.
    if (viewable) {
        XSetInputFocus(x, xWindow, RevertToPointerRoot, CurrentTime);
        XSync(x, False);
    }
    if (!viewable || !pumpUntil([&] { return SDL_GetKeyboardFocus() == window; })) {
        fail("the window was not mapped and focused within 10 s");
        SDL_DestroyWindow(window);
        SDL_Quit();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        xWindow_ = xWindow;
        ready_ = true;
        changed_.notify_all();
    }

    auto due = Wall::now() + kFrame;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stop_) break;
            if (restartGrid_) {
                std::mt19937 random(seed_);
                const auto phase = std::chrono::duration_cast<Wall::duration>(
                    std::chrono::duration<double, std::milli>(std::uniform_real_distribution<double>(0, kFrameMs)(random)));
                recordStart_ = Wall::now();
                due = recordStart_ + phase;
                record_ = {};
                recording_ = true;
                restartGrid_ = false;
            }
        }
        std::this_thread::sleep_until(due);
        frame(due);
        due += kFrame;
        while (due < Wall::now()) due += kFrame;  // a frame that came too late is not made up
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

void FrameReadingGame::frame(Wall::time_point due) {
    const auto now = Wall::now();
    SDL_PumpEvents();
    SDL_Event events[64];
    std::vector<KeyEvent> keyEvents;
    for (int n; (n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP)) > 0;)
        for (int i = 0; i < n; ++i)
            keyEvents.push_back({{events[i].key.keysym.sym, events[i].key.keysym.scancode},
                                 events[i].type == SDL_KEYDOWN,
                                 events[i].key.repeat != 0,
                                 0});
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the rest matters not; keep the queue short
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    std::vector<Key> down;
    for (int scancode = 0; scancode < count; ++scancode)
        if (state[scancode])
            down.push_back({SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)), scancode});

    const std::lock_guard lock(mutex_);
    ++frames_;
    if (recording_) {
        const int look = static_cast<int>(record_.looks.size());
        for (KeyEvent& e : keyEvents) {
            e.look = look;
            record_.events.push_back(e);
        }
        record_.looks.push_back({msBetween(recordStart_, now), msBetween(due, now), std::move(down)});
    }
    changed_.notify_all();
}

void FrameReadingGame::startRecording(std::uint32_t seed) {
    std::unique_lock lock(mutex_);
    seed_ = seed;
    restartGrid_ = true;
    changed_.wait(lock, [this] { return !restartGrid_; });
}

FrameReadingGame::Record FrameReadingGame::stopRecording(int frames) {
    std::unique_lock lock(mutex_);
    const long until = frames_ + frames;
    changed_.wait(lock, [&] { return frames_ >= until; });
    recording_ = false;
    return std::move(record_);
}

void FrameReadingGame::waitFrames(int frames) {
    std::unique_lock lock(mutex_);
    const long until = frames_ + frames;
    changed_.wait(lock, [&] { return frames_ >= until; });
}

}  // namespace korvanta::test
