// Lever-to-key latency: how long after the wheel's lever moves does the game see F4?
//
// One process, three threads:
//   main    the real shifter (core) on real Qt timers (QtTimerFactory, Qt::PreciseTimer), reading
//           an SDL virtual joystick through SdlJoystick; the shift action with only PostKeyEx32 on
//           presses and releases F4/F3 through the Linux XTest backend on a private Xvfb;
//   lever   moves the lever between gear 1 and 2 at a random phase of the 10 ms poll and notes
//           the moment it set the new gear's button;
//   client  an X client window with the input focus (the game) on its own connection, noting
//           the moment each KeyPress arrives.
// Prints one line per figure: "name value"; nothing passes or fails.
//
//   bench_e2e_latency [up-shifts, default 1000]
//   KORVANTA_BENCH_LOAD=N    N busy processes at normal priority beside it (a game's load)
//   KORVANTA_BENCH_RAISE=1   the main thread asks for the raised priority Korvanta asks for
#include <QCoreApplication>
#include <QMetaObject>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Percentile.h"
#include "core/Shifter.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "platform/OneKeyboard.h"
#include "platform/linux/LinuxInput.h"
#include "platform/posix/PosixComm.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/RaisedPriority.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace korvanta;

constexpr unsigned kF4 = 70;  // X keycodes on Xvfb
constexpr unsigned kF3 = 69;

// Key presses as the client saw them, with the moment each batch was read.
class Arrivals {
public:
    void add(unsigned keycode, Steady::time_point at) {
        {
            std::lock_guard lock(mutex_);
            presses_.push_back({keycode, at});
        }
        changed_.notify_all();
    }
    // The next press of `keycode`, dropping others before it; nullopt after the timeout.
    std::optional<Steady::time_point> next(unsigned keycode, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const auto deadline = Steady::now() + timeout;
        for (;;) {
            while (!presses_.empty()) {
                const auto [code, at] = presses_.front();
                presses_.pop_front();
                if (code == keycode) return at;
                ++others_;
            }
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && presses_.empty())
                return std::nullopt;
        }
    }
    int others() {
        std::lock_guard lock(mutex_);
        return others_;
    }

private:
    struct Press {
        unsigned keycode;
        Steady::time_point at;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Press> presses_;
    int others_ = 0;
};

// The game: a focused X window read on its own thread until stopped.
void runClient(const std::string& display, Arrivals& arrivals, std::promise<void>& ready,
               std::atomic<bool>& stop) {
    std::unique_ptr<test::FocusedKeyWindow> window;
    try {
        window = std::make_unique<test::FocusedKeyWindow>(display);
    } catch (...) {
        ready.set_exception(std::current_exception());
        return;
    }
    ready.set_value();
    std::size_t seen = 0;
    while (!stop.load()) {
        window->waitUntil([&] { return window->events().size() > seen; }, std::chrono::milliseconds(50));
        const auto now = Steady::now();
        const auto& events = window->events();
        for (; seen < events.size(); ++seen)
            if (events[seen].press) arrivals.add(events[seen].keycode, now);
        if (seen > 100000) {
            window->clear();
            seen = 0;
        }
    }
}

struct Settings final : EmulationSettings {
    bool Arduino() const override { return false; }
    bool DirectXInput() const override { return false; }
    bool PostKeyEx32() const override { return true; }  // press and release, no 100 ms wait
    bool Keybd() const override { return false; }
    bool PostMessage() const override { return false; }
    std::string COMPort() const override { return "1"; }
};

using bench::percentile;

}  // namespace

// Busy processes that take every core they get, at the priority a game has; killed at exit.
class Load {
public:
    explicit Load(int processes) {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Load() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::vector<pid_t> pids_;
};

int main(int argc, char** argv) {
    const int shifts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const char* loadEnv = std::getenv("KORVANTA_BENCH_LOAD");
    const int busy = loadEnv ? std::max(0, std::atoi(loadEnv)) : 0;
    const char* raiseEnv = std::getenv("KORVANTA_BENCH_RAISE");
    const bool raise = raiseEnv && std::string(raiseEnv) == "1";
    XInitThreads();  // two X connections on two threads
    try {
        const platform::RaisedPriority priority = raise ? platform::raisePriority() : platform::RaisedPriority{};
        Load load(busy);
        test::XvfbServer xvfb;
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);

        // The wheel: an SDL virtual joystick, attached before SdlJoystick opens controller 1.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) throw std::runtime_error(SDL_GetError());
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 0, 16, 0);
        if (index < 0) throw std::runtime_error(SDL_GetError());
        SDL_Joystick* lever = SDL_JoystickOpen(index);
        if (!lever) throw std::runtime_error(SDL_GetError());

        Arrivals arrivals;
        std::atomic<bool> stop{false};
        std::promise<void> clientReady;
        std::thread client(runClient, xvfb.display(), std::ref(arrivals), std::ref(clientReady), std::ref(stop));
        clientReady.get_future().get();

        int errors = 0;
        platform::QtTimerFactory timers([&errors](const std::string& message) {
            ++errors;
            std::fprintf(stderr, "error: %s\n", message.c_str());
        });
        platform::SdlJoystick joystick;
        auto input = platform::createLinuxInput({.backend = platform::linux_keys::BackendChoice::XTest,
                                                 .display = xvfb.display(),
                                                 .keyTimer = timers.createTimer(platform::kKeyTimerMs, false)});
        if (input->backend() != platform::linux_keys::Backend::XTest)
            throw std::runtime_error("the XTest backend did not start");
        const auto comm = platform::createPosixComm();
        Settings settings;
        ShiftActions actions(settings, *input, *comm, platform::systemClock(), 0);
        Shifter shifter(timers, joystick, actions);

        std::vector<double> latencies;
        int lost = 0;
        std::thread driver([&] {
            std::mt19937 rng(20261215);
            std::uniform_int_distribution<int> phase(0, 9999);  // µs: anywhere in a 10 ms period
            auto set = [&](int button, bool held) { SDL_JoystickSetVirtualButton(lever, button - 1, held); };
            set(9, true);  // gear 1 from N: one up shift to start with
            if (!arrivals.next(kF4, std::chrono::seconds(5))) ++lost;
            auto lastF4 = Steady::now();
            for (int i = 0; i < shifts; ++i) {
                // A key pressed again goes out only once its last press has lasted the shortest
                // press and the gap after it has passed: faster moves would measure that wait.
                std::this_thread::sleep_until(lastF4 + std::chrono::milliseconds(platform::kSameKeyAgainMs));
                std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                set(9, false);
                const auto moved = Steady::now();
                set(10, true);  // gear 2: an up shift, F4
                if (const auto at = arrivals.next(kF4, std::chrono::seconds(2))) {
                    latencies.push_back(std::chrono::duration<double, std::milli>(*at - moved).count());
                    lastF4 = *at;
                } else {
                    ++lost;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                set(10, false);
                set(9, true);  // back to gear 1: a down shift, F3
                if (!arrivals.next(kF3, std::chrono::seconds(2))) ++lost;
            }
            QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        QCoreApplication::exec();
        driver.join();
        stop = true;
        client.join();
        SDL_JoystickClose(lever);
        SDL_JoystickDetachVirtual(index);

        if (latencies.empty()) throw std::runtime_error("no F4 press arrived");
        std::printf("e2e_client second thread in the same process (own X connection)\n");
        std::printf("e2e_busy_processes %d\n", busy);
        std::printf("e2e_priority %s\n", raise ? priority.how.c_str() : "normal");
        std::printf("e2e_shifts %zu\n", latencies.size());
        std::printf("e2e_lost %d\n", lost);
        std::printf("e2e_errors %d\n", errors);
        std::printf("e2e_median_ms %.3f\n", percentile(latencies, 0.5));
        std::printf("e2e_p99_ms %.3f\n", percentile(latencies, 0.99));
        std::printf("e2e_max_ms %.3f\n", *std::max_element(latencies.begin(), latencies.end()));
        std::printf("e2e_min_ms %.3f\n", *std::min_element(latencies.begin(), latencies.end()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_e2e_latency: %s\n", e.what());
        return 1;
    }
}
