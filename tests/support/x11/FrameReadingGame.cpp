#include "tests/support/x11/FrameReadingGame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <stdexcept>

namespace korvanta::test {

namespace {

using Wall = std::chrono::steady_clock;
const auto kFrame = std::chrono::duration_cast<Wall::duration>(std::chrono::duration<double, std::milli>(
    FrameReadingGame::kFrameMs));
constexpr auto kStartTimeout = std::chrono::seconds(10);
// An X event the server made just before it answered the clock may still be on its way to SDL's
// connection: looks end this much before the last answer.
constexpr double kDeliveryMarginMs = 2;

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

// Milliseconds from one X server time to a later one (the 32-bit clock wraps after 49 days).
double xMsSince(unsigned long from, unsigned long to) {
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(to - from)));
}

}  // namespace

// The X server's time now: a property change on a window of this connection, and the time of
// the PropertyNotify that answers it.
struct FrameReadingGame::ServerClock {
    Display* x = nullptr;
    Window window = 0;
    Atom atom = 0;

    explicit ServerClock(const std::string& display) : x(XOpenDisplay(display.c_str())) {
        if (!x) return;
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window = XCreateWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                               &attributes);
        atom = XInternAtom(x, "KORVANTA_FRAME_CLOCK", False);
    }
    ~ServerClock() {
        if (x) XCloseDisplay(x);
    }
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    unsigned long now() {
        XChangeProperty(x, window, atom, XA_INTEGER, 32, PropModeReplace, nullptr, 0);
        XEvent event;
        XWindowEvent(x, window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }
};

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
    ServerClock clock(display);
    if (!clock.x) return fail("cannot open X display " + display + " for the server's clock");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL_Init on ") + display + ": " + SDL_GetError());
    // Every X event also as SDL_SYSWMEVENT, just before the SDL events made from it: the key
    // events' X times.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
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
                phaseMs_ = std::uniform_real_distribution<double>(0, kFrameMs)(random);
                recordStart_ = Wall::now();
                recordStartX_ = clock.now();
                due = recordStart_ + std::chrono::duration_cast<Wall::duration>(
                                         std::chrono::duration<double, std::milli>(phaseMs_));
                record_ = {};
                pumpedToMs_ = 0;
                downAtStart_.clear();
                int count = 0;
                const Uint8* state = SDL_GetKeyboardState(&count);
                for (int scancode = 0; scancode < count; ++scancode)
                    if (state[scancode])
                        downAtStart_.push_back({SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)), scancode});
                recording_ = true;
                restartGrid_ = false;
            }
        }
        std::chrono::milliseconds stall{0};
        {
            const std::lock_guard lock(mutex_);
            std::swap(stall, stall_);
        }
        std::this_thread::sleep_until(due + stall);
        frame(due, clock);
        due += kFrame;
        while (due < Wall::now()) due += kFrame;  // a frame that came too late is not made up
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

void FrameReadingGame::frame(Wall::time_point due, ServerClock& clock) {
    const double lateMs = msBetween(due, Wall::now());
    // Every X event the server made up to this time is in SDL's queue after the pump (the server
    // writes it before it answers the clock's request), less a margin for the two connections.
    const unsigned long pumpedToX = clock.now();
    SDL_PumpEvents();
    SDL_Event events[64];
    std::vector<KeyEvent> keyEvents;
    unsigned long lastKeyX = pumpedToX;  // for a key event SDL makes of no key event (a reset)
    for (int n; (n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;)
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = events[i];
            if (e.type == SDL_SYSWMEVENT && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                if (x.type == KeyPress || x.type == KeyRelease) lastKeyX = x.xkey.time;
            } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
                keyEvents.push_back({{e.key.keysym.sym, e.key.keysym.scancode},
                                     e.type == SDL_KEYDOWN,
                                     e.key.repeat != 0,
                                     xMsSince(recordStartX_, lastKeyX)});
            }
        }

    const std::lock_guard lock(mutex_);
    ++frames_;
    if (recording_) {
        record_.events.insert(record_.events.end(), keyEvents.begin(), keyEvents.end());
        record_.pumpLateMs.push_back(lateMs);
        pumpedToMs_ = std::max(pumpedToMs_, xMsSince(recordStartX_, pumpedToX) - kDeliveryMarginMs);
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
    Record record = std::move(record_);
    // SDL's state at each due time: the state at the start, then every key event of SDL's up to
    // that time on the server's clock, in the order SDL made them. Only up to where every event
    // is known to be pumped.
    const auto keyOrder = [](const Key& a, const Key& b) { return a.scancode < b.scancode; };
    std::set<Key, decltype(keyOrder)> down(downAtStart_.begin(), downAtStart_.end(), keyOrder);
    std::size_t next = 0;
    for (double t = phaseMs_; t <= pumpedToMs_; t += kFrameMs) {
        for (; next < record.events.size() && record.events[next].ms <= t; ++next) {
            const KeyEvent& e = record.events[next];
            if (e.down)
                down.insert(e.key);
            else
                down.erase(e.key);
        }
        record.looks.push_back({t, {down.begin(), down.end()}});
    }
    return record;
}

void FrameReadingGame::stallNextFrame(std::chrono::milliseconds stall) {
    const std::lock_guard lock(mutex_);
    stall_ = stall;
}

void FrameReadingGame::waitFrames(int frames) {
    std::unique_lock lock(mutex_);
    const long until = frames_ + frames;
    changed_.wait(lock, [&] { return frames_ >= until; });
}

}  // namespace korvanta::test
