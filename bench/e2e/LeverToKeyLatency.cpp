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
// Each shift is also split where Korvanta's part ends: lever → the shift action starts (the
// poll's wake-up and read), lever → the action returned with the press written to the X server
// (all of Korvanta's part), and shift action → KeyPress at the client (XTest, Xvfb, the client).
// A quiet round runs first; with KORVANTA_BENCH_LOAD a loaded round follows in the same run, and
// both are printed side by side, with each thread's run delay (schedstat: time runnable but
// waiting for a core) per shift: Korvanta's main thread, the client, the lever thread, Xvfb.
// Prints one line per figure: "name value", then the table; nothing passes or fails.
//
//   bench_e2e_latency [up-shifts per round, default 1000]
//   KORVANTA_BENCH_LOAD=N    a second round with N busy processes at normal priority (a game's load)
//   KORVANTA_BENCH_RAISE=1   the main thread asks for the raised priority Korvanta asks for
//   KORVANTA_BENCH_RAISE_LISTENER=1  Xvfb and the client thread at nice -10 as well: what the
//                            measuring chain adds under load is then no longer the load's
//   KORVANTA_BENCH_CLUTCH=1  "Kupplung": the lever moves 1 → 2 with the clutch pedal up (the
//                            virtual wheel's axis 1), which sends nothing, and then the pedal goes
//                            down at a random phase; timed from the pedal, not the lever
//   KORVANTA_BENCH_SLICE_US=N  the main thread asks the fair scheduler for a time slice of N µs
//                            (sched_setattr's sched_runtime, Linux 6.12 and later): a shorter
//                            slice gives a woken thread an earlier deadline, so it runs sooner
#include <QCoreApplication>
#include <QMetaObject>

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <cerrno>
#include <exception>
#include <fstream>
#include <future>
#include <mutex>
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
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "output/OneKeyboard.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "platform/posix/PosixComm.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/RaisedPriority.h"
#include "platform/sdl/SdlJoystick.h"
#include "core/Shift.h"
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
               std::atomic<bool>& stop, std::atomic<pid_t>& tid, bool raise) {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    // A thread starts at its creator's nice level: the raised main thread's, unless set here.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid.load()), raise ? -10 : 0);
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

// The shift actions, noting when an up shift's action starts: the end of Korvanta's wake-up.
class NotedRouter final : public ShiftRouter {
public:
    explicit NotedRouter(ShiftSink& actions) : actions_(actions) {}
    void route(const Shift& shift) override {
        if (!shift.up()) return actions_.send(shift);
        upAt.store(Steady::now().time_since_epoch().count());
        actions_.send(shift);
        sentAt.store(Steady::now().time_since_epoch().count());  // the press is written to the X server
    }
    std::atomic<Steady::rep> upAt{0}, sentAt{0};

private:
    ShiftSink& actions_;
};

// Run delay (ns runnable but not running) and time slices of a thread, from its schedstat.
struct RunDelay {
    long long waitNs = 0, slices = 0;
};
RunDelay runDelay(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    long long run = 0;
    RunDelay d;
    in >> run >> d.waitNs >> d.slices;
    return d;
}
// All threads of a process.
RunDelay runDelay(pid_t pid) {
    RunDelay sum;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const RunDelay t = runDelay(pid, static_cast<pid_t>(std::atoi(e->d_name)));
            sum.waitNs += t.waitNs;
            sum.slices += t.slices;
        }
        closedir(d);
    }
    return sum;
}

struct Round {
    int busy = 0;
    std::vector<double> latencies, korvanta, sent, chain;  // lever → client; → action; → key sent; action → client
    int lost = 0;
    RunDelay main, client, lever, xvfb;               // run delay during the round
};

}  // namespace

int main(int argc, char** argv) {
    const int shifts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const char* loadEnv = std::getenv("KORVANTA_BENCH_LOAD");
    const int busy = loadEnv ? std::max(0, std::atoi(loadEnv)) : 0;
    const char* raiseEnv = std::getenv("KORVANTA_BENCH_RAISE");
    const bool raise = raiseEnv && std::string(raiseEnv) == "1";
    const char* listenerEnv = std::getenv("KORVANTA_BENCH_RAISE_LISTENER");
    const bool raiseListener = listenerEnv && std::string(listenerEnv) == "1";
    const char* clutchEnv = std::getenv("KORVANTA_BENCH_CLUTCH");
    const bool clutch = clutchEnv && std::string(clutchEnv) == "1";
    XInitThreads();  // two X connections on two threads
    try {
        const platform::RaisedPriority priority = raise ? platform::raisePriority() : platform::RaisedPriority{};
        std::string slice = "default";
        if (const char* sliceEnv = std::getenv("KORVANTA_BENCH_SLICE_US")) {
            struct {  // struct sched_attr of the kernel's uapi, whose header clashes with glibc's
                std::uint32_t size, sched_policy;
                std::uint64_t sched_flags;
                std::int32_t sched_nice;
                std::uint32_t sched_priority;
                std::uint64_t sched_runtime, sched_deadline, sched_period;
            } attr{};
            attr.size = sizeof attr;
            attr.sched_policy = 0;  // SCHED_NORMAL
            attr.sched_nice = getpriority(PRIO_PROCESS, 0);
            attr.sched_runtime = static_cast<std::uint64_t>(std::atoll(sliceEnv)) * 1000u;
            slice = syscall(SYS_sched_setattr, 0, &attr, 0) == 0 ? std::string(sliceEnv) + " µs"
                                                                 : std::string("refused: ") + std::strerror(errno);
        }
        const pid_t self = getpid();
        const pid_t mainTid = static_cast<pid_t>(syscall(SYS_gettid));
        test::XvfbServer xvfb;
        // Xvfb was started by the raised main thread and would keep its level.
        setpriority(PRIO_PROCESS, static_cast<id_t>(xvfb.pid()), raiseListener ? -10 : 0);
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);

        // The wheel: an SDL virtual joystick, attached before SdlJoystick opens controller 1.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) throw std::runtime_error(SDL_GetError());
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, clutch ? 1 : 0, 16, 0);
        if (index < 0) throw std::runtime_error(SDL_GetError());
        SDL_Joystick* lever = SDL_JoystickOpen(index);
        if (!lever) throw std::runtime_error(SDL_GetError());

        Arrivals arrivals;
        std::atomic<bool> stop{false};
        std::atomic<pid_t> clientTid{0};
        std::promise<void> clientReady;
        std::thread client(runClient, xvfb.display(), std::ref(arrivals), std::ref(clientReady), std::ref(stop),
                           std::ref(clientTid), raiseListener);
        clientReady.get_future().get();

        int errors = 0;
        platform::QtTimerFactory timers([&errors](const std::string& message) {
            ++errors;
            std::fprintf(stderr, "error: %s\n", message.c_str());
        });
        platform::SdlJoystick joystick;
        auto input = platform::createShapedLinuxInput({.backend = platform::linux_keys::BackendChoice::XTest,
                                                 .display = xvfb.display(),
                                                 .keyTimer = timers.createTimer(kKeyTimerMs, false)});
        if (input->backend() != platform::linux_keys::Backend::XTest)
            throw std::runtime_error("the XTest backend did not start");
        const auto comm = platform::createPosixComm();
        Settings settings;
        ShiftActions actions(settings, *input, *comm, platform::systemClock(), 0);
        NotedRouter router(actions);
        // The lever as the engine reads it: through the gearbox, with the clutch on when asked.
        Shifter* shown = nullptr;
        LeverGate gate(joystick, [&shown] { return *gearOfText(shown->model.state().akt_Gang); });
        if (clutch) gate.setClutch(true, ClutchPedal{1, kAxisMin, kAxisMax, 50}, nullptr);
        Shifter shifter(timers, gate, router);
        shown = &shifter;

        auto set = [&](int button, bool held) { SDL_JoystickSetVirtualButton(lever, button - 1, held); };
        auto pedal = [&](bool down) { SDL_JoystickSetVirtualAxis(lever, 0, down ? kAxisMax : kAxisMin); };
        if (clutch) pedal(true);
        std::mt19937 rng(20261215);
        std::uniform_int_distribution<int> phase(0, 9999);  // µs: anywhere in a 10 ms period
        bool inFirst = false;
        auto runRound = [&](int processes) {
            Round round;
            round.busy = processes;
            bench::BusyLoad load(processes);
            pid_t driverTid = 0;
            RunDelay main0, client0, lever0, xvfb0;
            std::thread driver([&] {
                driverTid = static_cast<pid_t>(syscall(SYS_gettid));
                main0 = runDelay(self, mainTid);
                client0 = runDelay(self, clientTid.load());
                lever0 = runDelay(self, driverTid);
                xvfb0 = runDelay(xvfb.pid());
                if (!inFirst) {
                    inFirst = true;
                    set(9, true);  // gear 1 from N: one up shift to start with
                    if (!arrivals.next(kF4, std::chrono::seconds(5))) ++round.lost;
                }
                auto lastF4 = Steady::now();
                for (int i = 0; i < shifts; ++i) {
                    // A key pressed again goes out only once its last press has lasted the shortest
                    // press and the gap after it has passed: faster moves would measure that wait.
                    std::this_thread::sleep_until(lastF4 + std::chrono::milliseconds(kSameKeyAgainMs));
                    std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                    set(9, false);
                    auto moved = Steady::now();
                    if (clutch) {
                        pedal(false);
                        set(10, true);  // gear 2 without the clutch: nothing may go out
                        if (arrivals.next(kF4, std::chrono::milliseconds(40))) ++round.lost;
                        std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                        moved = Steady::now();
                        pedal(true);  // now the up shift, F4
                    } else {
                        set(10, true);  // gear 2: an up shift, F4
                    }
                    if (const auto at = arrivals.next(kF4, std::chrono::seconds(2))) {
                        const auto acted = Steady::time_point(Steady::duration(router.upAt.load()));
                        auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
                        round.latencies.push_back(ms(*at - moved));
                        round.korvanta.push_back(ms(acted - moved));
                        round.sent.push_back(ms(Steady::time_point(Steady::duration(router.sentAt.load())) - moved));
                        round.chain.push_back(ms(*at - acted));
                        lastF4 = *at;
                    } else {
                        ++round.lost;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                    set(10, false);
                    set(9, true);  // back to gear 1: a down shift, F3
                    if (!arrivals.next(kF3, std::chrono::seconds(2))) ++round.lost;
                }
                auto since = [](RunDelay b, RunDelay a) { return RunDelay{b.waitNs - a.waitNs, b.slices - a.slices}; };
                round.main = since(runDelay(self, mainTid), main0);
                round.client = since(runDelay(self, clientTid.load()), client0);
                round.lever = since(runDelay(self, driverTid), lever0);
                round.xvfb = since(runDelay(xvfb.pid()), xvfb0);
                QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            });
            QCoreApplication::exec();
            driver.join();
            if (round.latencies.empty()) throw std::runtime_error("no F4 press arrived");
            return round;
        };
        std::vector<Round> rounds{runRound(0)};
        if (busy > 0) rounds.push_back(runRound(busy));
        stop = true;
        client.join();
        SDL_JoystickClose(lever);
        SDL_JoystickDetachVirtual(index);

        std::printf("e2e_client second thread in the same process (own X connection)\n");
        std::printf("e2e_busy_processes %d\n", busy);
        std::printf("e2e_cores %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
        std::printf("e2e_priority %s\n", raise ? priority.how.c_str() : "normal");
        std::printf("e2e_main_slice %s\n", slice.c_str());
        std::printf("e2e_listener_priority %s\n", raiseListener ? "nice -10 (Xvfb and the client)" : "normal");
        std::printf("e2e_errors %d\n", errors);
        auto niceOf = [](pid_t pid, pid_t tid) {
            errno = 0;
            const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(tid ? tid : pid));
            return errno ? 99 : n;
        };
        std::printf("e2e_nice main %d, client %d, Xvfb %d\n", niceOf(self, mainTid), raiseListener ? -10 : 0,
                    niceOf(xvfb.pid(), 0));
        for (const Round& r : rounds) {
            const std::string p = std::string(clutch ? "e2e_clutch_" : "e2e_") + (r.busy ? "loaded_" : "");
            const double n = static_cast<double>(r.latencies.size());
            std::printf("%sshifts %zu\n", p.c_str(), r.latencies.size());
            std::printf("%slost %d\n", p.c_str(), r.lost);
            std::printf("%smedian_ms %.3f\n", p.c_str(), percentile(r.latencies, 0.5));
            std::printf("%sp99_ms %.3f\n", p.c_str(), percentile(r.latencies, 0.99));
            std::printf("%smax_ms %.3f\n", p.c_str(), *std::max_element(r.latencies.begin(), r.latencies.end()));
            std::printf("%smin_ms %.3f\n", p.c_str(), *std::min_element(r.latencies.begin(), r.latencies.end()));
            std::printf("%skorvanta_p99_ms %.3f\n", p.c_str(), percentile(r.korvanta, 0.99));
            std::printf("%ssent_p99_ms %.3f\n", p.c_str(), percentile(r.sent, 0.99));
            std::printf("%schain_p99_ms %.3f\n", p.c_str(), percentile(r.chain, 0.99));
            std::printf("%srun_delay_main_ms_per_shift %.3f\n", p.c_str(), r.main.waitNs / 1e6 / n);
            std::printf("%srun_delay_client_ms_per_shift %.3f\n", p.c_str(), r.client.waitNs / 1e6 / n);
            std::printf("%srun_delay_xvfb_ms_per_shift %.3f\n", p.c_str(), r.xvfb.waitNs / 1e6 / n);
        }
        // Side by side, for a reader.
        std::printf("\n%-44s", clutch ? "clutch pedal down → F4, ms" : "lever → F4, ms");
        for (const Round& r : rounds) std::printf(" %20s", r.busy ? ("loaded (" + std::to_string(r.busy) + " busy)").c_str() : "quiet");
        std::printf("\n");
        auto row = [&](const char* name, auto figure) {
            std::printf("%-44s", name);
            for (const Round& r : rounds) std::printf(" %20.3f", figure(r));
            std::printf("\n");
        };
        row("at the client: median", [](const Round& r) { return percentile(r.latencies, 0.5); });
        row("at the client: p99", [](const Round& r) { return percentile(r.latencies, 0.99); });
        row("at the client: max", [](const Round& r) { return *std::max_element(r.latencies.begin(), r.latencies.end()); });
        row("Korvanta: lever → shift action, median", [](const Round& r) { return percentile(r.korvanta, 0.5); });
        row("Korvanta: lever → shift action, p99", [](const Round& r) { return percentile(r.korvanta, 0.99); });
        row("Korvanta: lever → key sent to the X server, p99", [](const Round& r) { return percentile(r.sent, 0.99); });
        row("chain: shift action → client, median", [](const Round& r) { return percentile(r.chain, 0.5); });
        row("chain: shift action → client, p99", [](const Round& r) { return percentile(r.chain, 0.99); });
        auto perShift = [](const RunDelay& d, const Round& r) { return d.waitNs / 1e6 / static_cast<double>(r.latencies.size()); };
        row("run delay per shift: Korvanta's main thread", [&](const Round& r) { return perShift(r.main, r); });
        row("run delay per shift: the client (the game)", [&](const Round& r) { return perShift(r.client, r); });
        row("run delay per shift: Xvfb", [&](const Round& r) { return perShift(r.xvfb, r); });
        row("run delay per shift: the lever thread", [&](const Round& r) { return perShift(r.lever, r); });
        row("lost", [](const Round& r) { return static_cast<double>(r.lost); });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_e2e_latency: %s\n", e.what());
        return 1;
    }
}
