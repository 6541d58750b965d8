// The game's gear, per format: what a packet costs to parse, and over virtual time with the closed
// loop (GameSync) at a simulated sequential game, how long from a desync to in step (median, p99)
// and how many correcting shifts that took; the settle time swept against games with 100 … 300 ms
// shifts (needless corrections: the loop fighting the game's own shift). With Qt: the CPU the listener and the loop cost at
// rest while a game sends 60 packets a second, beside the same event loop without them, and with
// "Automatisch" listening on every port and no game. Prints "key value" lines and tables; nothing
// passes or fails.
//   KORVANTA_BENCH_TELEMETRY_TRIALS   desyncs per format and kind (default 400)
//   KORVANTA_BENCH_TELEMETRY_REST_S   seconds of the CPU-at-rest measurement (default 10)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Percentile.h"
#include "telemetry/Formats.h"
#include "tests/support/telemetry/GamePackets.h"
#include "tests/support/telemetry/SyncRig.h"

#ifdef KORVANTA_BENCH_WITH_QT
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/GameSync.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/UdpTelemetry.h"
#endif

namespace {

using namespace korvanta;
namespace p = test::packets;
using telemetry::Format;
using Wall = std::chrono::steady_clock;

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

p::Kind kindOf(Format f) { return p::kKinds[static_cast<int>(f)]; }  // Kind follows the table's order

// ---- Parse cost -------------------------------------------------------------------------------
double nsPerPacket(Format f, const std::vector<p::Bytes>& packets, int rounds) {
    volatile int sink = 0;
    for (int r = 0; r < rounds / 10; ++r)  // warm up: caches, branch predictors, clock speed
        for (const p::Bytes& b : packets) sink = sink + telemetry::parse(f, b).ok();
    const auto start = Wall::now();
    for (int r = 0; r < rounds; ++r)
        for (const p::Bytes& b : packets) {
            const telemetry::Reading reading = telemetry::parse(f, b);
            sink = sink + (reading.ok() ? reading.gear().place() : 100 + static_cast<int>(reading.reason()));
        }
    const double ns = std::chrono::duration<double, std::nano>(Wall::now() - start).count();
    return ns / (static_cast<double>(rounds) * static_cast<double>(packets.size()));
}

void parseCost() {
    std::printf("# parse cost per packet (ns), this machine, one core\n");
    std::printf("%-16s %10s %10s\n", "format", "good", "bad mix");
    for (const telemetry::FormatInfo& info : telemetry::formats()) {
        const Format f = info.format;
        std::vector<p::Bytes> good;
        for (int place = 0; place <= 7; ++place) good.push_back(p::gearPacket(kindOf(f), place));
        std::vector<p::Bytes> bad{p::Bytes(7, 1), p::Bytes(1200, 0), p::outGauge(99), p::forza(p::ForzaLayout::sled, 0),
                                  p::forza(p::ForzaLayout::horizon, 3, 0), p::f1Other(2024, 0, 1349),
                                  p::f1CarTelemetry(2024, 40, 3), p::f1CarTelemetry(2018, 3, 3),
                                  p::codemasters(2.5f), p::eaWrc(3, 6, 0, 0), p::projectCars(0x62, false, 3),
                                  p::assettoCorsaHandshakeReply()};
        const double g = nsPerPacket(f, good, 200000);
        const double b = nsPerPacket(f, bad, 200000);
        std::printf("%-16s %10.1f %10.1f\n", telemetry::infoOf(f).name, g, b);
        std::printf("parse_ns_%s %.1f\n", telemetry::infoOf(f).key, g);
    }
}

// ---- Desync to in step over virtual time -----------------------------------------------------------
struct Setup {
    const char* name;
    Format format;
    int packetMs;
};

enum class Desync { missedShift, restart, jump };
const char* nameOf(Desync d) {
    switch (d) {
    case Desync::missedShift: return "missed shift";
    case Desync::restart: return "restart to N";
    case Desync::jump: return "gear jump 1-3";
    }
    return "?";
}

struct Outcome {
    std::vector<double> ms;
    long corrections = 0;
    int never = 0;
};

Outcome desyncs(const Setup& s, Desync kind, int trials, int shiftMs) {
    test::VirtualGame::Options o;
    o.packetMs = s.packetMs;
    o.shiftMs = shiftMs;
    o.report = test::VirtualGame::Report::atEnd;
    test::SyncRig rig(o, s.format);
    rig.sync.setEnabled(true);
    std::mt19937 random(11);
    Outcome out;
    for (int t = 0; t < trials; ++t) {
        // In step somewhere in 1st … 6th, everything settled.
        const Gear goal = static_cast<Gear>(2 + random() % 6);
        while (rig.leverGear() != goal) {
            const int l = static_cast<int>(rig.leverGear());
            rig.lever(static_cast<Gear>(l + (static_cast<int>(goal) > l ? 1 : -1)));
            rig.time.advance(shiftMs + 60);
        }
        rig.time.advance(3000);
        if (rig.game.place() != static_cast<int>(rig.leverGear())) {
            ++out.never;
            continue;
        }
        const int before = rig.corrections();
        const std::int64_t start = rig.time.now();
        switch (kind) {
        case Desync::missedShift: {
            rig.game.dropNext(1);
            const int l = static_cast<int>(rig.leverGear());
            rig.lever(static_cast<Gear>(l < 7 && (l == 2 || random() % 2) ? l + 1 : l - 1));
            break;
        }
        case Desync::restart: rig.game.restart(); break;
        case Desync::jump: {
            const int by = 1 + static_cast<int>(random() % 3);
            const int from = rig.game.place();
            const bool up = from + by <= 7 && (from - by < 0 || random() % 2);
            rig.game.force(up ? from + by : from - by);
            break;
        }
        }
        const int want = static_cast<int>(rig.leverGear());
        bool reached = false;
        for (int ms = 0; ms < 20000; ++ms) {
            rig.time.advance(1);
            if (rig.game.place() == want && !rig.game.shifting()) {
                out.ms.push_back(static_cast<double>(rig.time.now() - start));
                reached = true;
                break;
            }
        }
        if (!reached) ++out.never;
        rig.time.advance(2000);
        out.corrections += rig.corrections() - before;
    }
    return out;
}

void desyncTable(int trials) {
    const Setup setups[] = {{"OutGauge 60 Hz", Format::outGauge, 16},
                            {"Forza 60 Hz", Format::forza, 16},
                            {"F1 20 Hz", Format::f1, 50},
                            {"F1 60 Hz", Format::f1, 16},
                            {"Codemasters 100", Format::codemasters, 10},  // delay="1": 100 packets/s
                            {"EA WRC 60 Hz", Format::eaWrc, 16},
                            {"PCars 60 Hz", Format::projectCars, 16},
                            {"AC 60 Hz", Format::assettoCorsa, 16}};
    for (int shiftMs : {100, 300}) {
        std::printf("\n# desync to in step, virtual time: game shift %d ms, one key per 16 ms frame, "
                    "settle %d ms; %d trials each\n",
                    shiftMs, kSettleMs, trials);
        std::printf("%-16s %-14s %10s %10s %12s %6s\n", "format", "desync", "median ms", "p99 ms",
                    "shifts/trial", "never");
        for (const Setup& s : setups)
            for (Desync d : {Desync::missedShift, Desync::restart, Desync::jump}) {
                const Outcome o = desyncs(s, d, trials, shiftMs);
                const double median = o.ms.empty() ? -1 : bench::percentile(o.ms, 0.5);
                const double p99 = o.ms.empty() ? -1 : bench::percentile(o.ms, 0.99);
                std::printf("%-16s %-14s %10.0f %10.0f %12.2f %6d\n", s.name, nameOf(d), median, p99,
                            static_cast<double>(o.corrections) / trials, o.never);
            }
    }
}

// ---- The pace of corrections ----------------------------------------------------------------------
// A restart from 3rd and from 6th (the game back in N, the lever where it was): from the restart
// to the game in the lever's gear with its shift ended. The least any loop can do: the settle
// time (the restart must be told from a shift under way), then per gear the game's shift time and
// one packet interval (the report of the gear that ends it). Random phases of packets and frames.
void paceTable(int trials) {
    using Report = test::VirtualGame::Report;
    struct Row {
        const char* report;
        Report r;
        int shiftMs, packetMs;
    };
    const Row rows[] = {{"at its end", Report::atEnd, 100, 16}, {"at its end", Report::atEnd, 200, 16},
                        {"at its end", Report::atEnd, 300, 16}, {"at its end", Report::atEnd, 200, 50},
                        {"N mid-shift", Report::neutralWhileShifting, 200, 16},
                        {"at its start", Report::atStart, 200, 16}};
    std::printf("\n# corrections at the game's pace: restart to N, virtual time, %d trials each; least = settle %d ms "
                "+ n x (shift + packet)\n",
                trials, kSettleMs);
    std::printf("%-13s %6s %7s %5s %9s %10s %8s %8s %7s %6s\n", "report", "shift", "packet", "from", "least ms",
                "median ms", "p99 ms", "median/", "p99/", "never");
    for (const Row& row : rows)
        for (Gear from : {Gear::G3, Gear::G6}) {
            std::mt19937 random(5);
            std::vector<double> ms;
            int never = 0;
            const int n = static_cast<int>(from) - static_cast<int>(Gear::N);
            for (int t = 0; t < trials; ++t) {
                test::VirtualGame::Options o;
                o.report = row.r;
                o.shiftMs = row.shiftMs;
                o.packetMs = row.packetMs;
                test::SyncRig rig(o, Format::f1);
                rig.time.advance(static_cast<int>(random() % 50));  // the phase of frames and packets
                rig.sync.setEnabled(true);
                while (rig.leverGear() != from) {
                    rig.lever(static_cast<Gear>(static_cast<int>(rig.leverGear()) + 1));
                    rig.time.advance(row.shiftMs + 100);
                }
                rig.time.advance(2000 + static_cast<int>(random() % 50));
                rig.game.restart();
                const std::int64_t start = rig.time.now();
                bool reached = false;
                for (int i = 0; i < 20000 && !reached; ++i) {
                    rig.time.advance(1);
                    reached = rig.game.place() == static_cast<int>(from) && !rig.game.shifting();
                }
                if (reached) ms.push_back(static_cast<double>(rig.time.now() - start));
                else ++never;
            }
            const double least = kSettleMs + n * (row.shiftMs + row.packetMs);
            const double median = ms.empty() ? -1 : bench::percentile(ms, 0.5);
            const double p99 = ms.empty() ? -1 : bench::percentile(ms, 0.99);
            std::printf("%-13s %6d %7d %5s %9.0f %10.0f %8.0f %8.2f %7.2f %6d\n", row.report, row.shiftMs,
                        row.packetMs, textOf(from).c_str(), least, median, p99, median / least, p99 / least, never);
        }
}

// ---- The settle time, measured -------------------------------------------------------------------
// A game that takes every shift: the lever moves one gear and rests, 300 times. Any correction
// the loop sends is one too many: it came while the game's own shift was still running or not yet
// reported (wasted at a busy game, or taken: one gear too far, then one back). The game reads the
// keyboard at 30 Hz and reports the new gear when its shift ends. Beside it, how long a missed
// shift takes to be made up with that settle time.
struct SweepResult {
    long needless = 0;
    int outOfStep = 0;
};

SweepResult sweep(int settleMs, int shiftMs, int packetMs) {
    test::VirtualGame::Options o;
    o.shiftMs = shiftMs;
    o.packetMs = packetMs;
    o.frameMs = 33;
    test::SyncRig rig(o, Format::f1, settleMs);
    rig.sync.setEnabled(true);
    std::mt19937 random(5);
    rig.lever(Gear::G1);
    rig.time.advance(2000);
    SweepResult r;
    for (int move = 0; move < 300; ++move) {
        const int l = static_cast<int>(rig.leverGear());
        rig.lever(static_cast<Gear>(l == 2 ? 3 : l == 7 ? 6 : l + (random() % 2 ? 1 : -1)));
        rig.time.advance(1500 + random() % 101);  // every phase of the game's frames and packets
        r.outOfStep += rig.game.place() != static_cast<int>(rig.leverGear());
    }
    r.needless = rig.corrections();
    return r;
}

void settleSweep() {
    std::printf("\n# settle time: needless corrections per 300 one-gear moves at a game that takes every shift\n"
                "# (game reads keys at 30 Hz, reports its gear when its shift ends); and a missed shift made up\n");
    std::printf("%-8s %14s %14s %14s %14s %16s\n", "settle", "shift 100/60Hz", "shift 200/60Hz", "shift 300/60Hz",
                "shift 300/20Hz", "missed->in step");
    for (int settle : {200, 250, 300, 350, 375, 400, 450, 500}) {
        std::printf("%-8d", settle);
        for (auto [shift, packet] : {std::pair{100, 16}, std::pair{200, 16}, std::pair{300, 16}, std::pair{300, 50}}) {
            const SweepResult r = sweep(settle, shift, packet);
            std::printf(" %14ld", r.needless);
        }
        // A missed shift at a 300 ms game, 60 Hz: the time to in step with this settle time.
        test::VirtualGame::Options o;
        o.shiftMs = 300;
        o.frameMs = 33;
        test::SyncRig rig(o, Format::f1, settle);
        rig.sync.setEnabled(true);
        rig.lever(Gear::G1);
        rig.time.advance(2000);
        rig.game.dropNext(1);
        rig.lever(Gear::G2);
        const std::int64_t start = rig.time.now();
        while (rig.game.place() != static_cast<int>(Gear::G2) && rig.time.now() - start < 10000) rig.time.advance(1);
        std::printf(" %13lld ms\n", static_cast<long long>(rig.time.now() - start));
    }
}

#ifdef KORVANTA_BENCH_WITH_QT
// ---- CPU at rest ---------------------------------------------------------------------------------
// CPU time of every thread of this process: the scheduler's nanoseconds (/proc/self/task/*/schedstat,
// as bench/idle reads them); getrusage where that is missing.
double cpuMs() {
    double ns = 0;
    bool any = false;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/schedstat");
            double onCpu = 0;
            if (in >> onCpu) {
                ns += onCpu;
                any = true;
            }
        }
        ::closedir(dir);
    }
    if (any) return ns / 1e6;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// A game in a child process: 60 packets a second of `f` to 127.0.0.1:port until killed.
pid_t sender(Format f, std::uint16_t port) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const p::Bytes b = p::gearPacket(kindOf(f), 4);
    auto next = Wall::now();
    for (;;) {
        if (::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) _exit(1);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}

double restCpu(int seconds, const std::function<void()>& during) {
    QElapsedTimer clock;
    clock.start();
    const double before = cpuMs();
    QTimer done;
    done.setSingleShot(true);
    QObject::connect(&done, &QTimer::timeout, [] { QCoreApplication::quit(); });
    done.start(seconds * 1000);
    if (during) during();
    QCoreApplication::exec();
    return (cpuMs() - before) / (static_cast<double>(clock.elapsed()) / 1000.0);
}

void restCost(int seconds) {
    std::printf("\n# CPU at rest, %d s each: the event loop alone, and with the listener and the closed loop "
                "while a game sends 60 packets/s (ms CPU per s)\n",
                seconds);
    const double idle = restCpu(seconds, {});
    std::printf("rest_cpu_ms_per_s_event_loop %.3f\n", idle);
    {
        // "Automatisch" with no game: every port open (mapped to free ones beside whatever holds the
        // real ports here), the look at Assetto Corsa's port every 2 s.
        platform::UdpTelemetry udp([](GameGear) {}, [](const std::string&) {});
        platform::UdpTelemetry::PortMap free;
        for (std::uint16_t port : telemetry::automaticPorts()) free.emplace_back(port, 0);
        free.emplace_back(telemetry::infoOf(Format::assettoCorsa).defaultPort, 0);
        udp.setAutomaticPorts(free);
        const std::string problem = udp.startAutomatic();
        const double cpu = restCpu(seconds, {});
        std::printf("rest_cpu_ms_per_s_automatic_no_game %.3f  (wake-ups %llu%s%s)\n", cpu,
                    static_cast<unsigned long long>(udp.stats().wakeUps), problem.empty() ? "" : ", ",
                    problem.c_str());
    }
    for (const telemetry::FormatInfo& info : telemetry::formats())
        for (bool withLoop : {false, true}) {
            const Format f = info.format;
            if (info.transport != telemetry::Transport::listen) continue;  // the game is asked: no sender here
            platform::QtTimerFactory timers([](const std::string&) {});
            struct Quiet final : ShiftRouter {
                void route(const Shift&) override {}
            } router;
            GameSync sync(timers, router);
            sync.setEnabled(withLoop);
            sync.leverGear(Gear::G3);  // the sender's gear: in step
            platform::UdpTelemetry udp([&](GameGear g) { sync.gameGear(g); }, [](const std::string&) {});
            if (!udp.start(f, 0).empty()) continue;
            const pid_t child = sender(f, udp.port());
            const double cpu = restCpu(seconds, {});
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            const auto& s = udp.stats();
            std::printf("rest_cpu_ms_per_s_%s%s %.3f  (packets %llu, wake-ups %llu%s)\n", telemetry::infoOf(f).key,
                        withLoop ? "_with_loop" : "_listener_only", cpu,
                        static_cast<unsigned long long>(s.packets.gears), static_cast<unsigned long long>(s.wakeUps),
                        !withLoop ? ""
                        : sync.status().state == GameSyncStatus::State::inStep ? ", loop in step"
                                                                                : ", loop NOT in step");
        }
}
#endif

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    parseCost();
    desyncTable(envInt("KORVANTA_BENCH_TELEMETRY_TRIALS", 400));
    paceTable(envInt("KORVANTA_BENCH_TELEMETRY_TRIALS", 400));
    settleSweep();
#ifdef KORVANTA_BENCH_WITH_QT
    QCoreApplication app(argc, argv);
    restCost(envInt("KORVANTA_BENCH_TELEMETRY_REST_S", 10));
#endif
    return 0;
}
