// Korvanta.exe under Wine on a real kernel: a uinput wheel that Wine's bus driver turns into a
// DirectInput game controller, Korvanta.exe reading its lever, and the Win32 test game of
// tests/windows/game, focused, recording every key that reaches it. The session comes from
// tests/vm/wine-session; the prefix, the game and the application from scripts/test.d/40-vm
// (KORVANTA_VM_WINE_PREFIX, KORVANTA_VM_WINE_GAME, KORVANTA_VM_WINE_APP).
//
// Each one-step move of the lever must reach the game as one press of F4 or F3. How long that
// takes is printed as figures: read at the 10 ms poll alone, a move waits 0 to 10 ms more, evenly
// spread; read when the buttons change, it does not. Under an emulated CPU the path's own spread
// may be wider than that.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Percentile.h"
#include "tests/vm/VmDevices.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Follows the game's record as it grows: the lines written since the last look.
class RecordFollower {
public:
    explicit RecordFollower(const std::string& path) : path_(path) {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ >= 0) ::inotify_add_watch(inotify_, path.c_str(), IN_MODIFY);
        skipToEnd();
    }
    ~RecordFollower() {
        if (inotify_ >= 0) ::close(inotify_);
    }
    RecordFollower(const RecordFollower&) = delete;
    RecordFollower& operator=(const RecordFollower&) = delete;

    void skipToEnd() { fresh(); }
    int linesSoFar() const { return lines_; }

    // The first line for which `wanted` holds, within `timeout`, and when it was seen.
    template <class Wanted>
    std::optional<Clock::time_point> waitFor(Wanted wanted, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        for (;;) {
            const std::vector<std::string> lines = fresh();
            const auto seen = Clock::now();
            for (const std::string& line : lines)
                if (wanted(line)) return seen;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left <= 0ms) return std::nullopt;
            pollfd p{inotify_, POLLIN, 0};
            // A missed notification costs at most 5 ms.
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 5))) > 0) {
                char buffer[4096];
                while (::read(inotify_, buffer, sizeof buffer) > 0) {
                }
            }
        }
    }

private:
    // Whole lines added since the last call.
    std::vector<std::string> fresh() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // no newline yet: the game is still writing it
            offset_ += line.size() + 1;
            ++lines_;
            lines.push_back(line);
        }
        return lines;
    }
    std::string path_;
    std::size_t offset_ = 0;
    int lines_ = 0;
    int inotify_ = -1;
};

// A press of the key at any of the game's readers: F4 is vk 0x73 / dik 0x3e, F3 vk 0x72 / dik 0x3d.
bool pressOf(const std::string& line, bool up) {
    if (line.find(" down ") == std::string::npos) return false;
    return up ? (line.find("vk=0x73") != std::string::npos || line.find("dik=0x3e") != std::string::npos)
              : (line.find("vk=0x72") != std::string::npos || line.find("dik=0x3d") != std::string::npos);
}

using bench::percentile;

// User and system time of a process so far, in clock ticks; -1 when it is gone.
long long cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return -1;
    // The fields after the command name, which may hold spaces, begin behind its closing ')'.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// Korvanta.exe's share of one core over `span`, in percent; -1 when the process went away.
double idlePercent(int pid, std::chrono::seconds span) {
    const long long before = cpuTicks(pid);
    std::this_thread::sleep_for(span);
    const long long after = cpuTicks(pid);
    if (before < 0 || after < 0) return -1;
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
           static_cast<double>(span.count());
}

class WineKorvanta : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = notInVm(); !why.empty()) GTEST_SKIP() << why;
        prefix_ = env("KORVANTA_VM_WINE_PREFIX");
        game_ = env("KORVANTA_VM_WINE_GAME");
        app_ = env("KORVANTA_VM_WINE_APP");
        if (prefix_.empty() || game_.empty() || app_.empty())
            GTEST_SKIP() << "KORVANTA_VM_WINE_PREFIX, KORVANTA_VM_WINE_GAME and KORVANTA_VM_WINE_APP name the "
                            "Wine prefix, the test game and Korvanta.exe's folder (scripts/test.d/40-vm)";
        // A session folder of each test's own: a stopped session leaves its folder behind.
        dir_ = ::testing::TempDir() + "korvanta-wine-session-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The wheel is there before Wine starts, in neutral; Wine's bus driver finds it at start.
        wheel_ = std::make_unique<UinputWheel>(16);
        wheel_->engage("N");
        const auto begin = Clock::now();
        const std::string out = run(std::string(KORVANTA_SOURCE_DIR "/tests/vm/wine-session start ") + dir_ + " " +
                                    prefix_ + " " + game_ + " " + app_ + " 2>&1");
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (auto eq = line.find('='); eq != std::string::npos) vars_[line.substr(0, eq)] = line.substr(eq + 1);
        ASSERT_FALSE(vars_["GAME_RECORD"].empty()) << out;
        std::printf("wine session up in %lld s (Wine's own services: %s s)\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - begin).count()),
                    vars_["WINE_BOOT_S"].c_str());
    }
    void TearDown() override {
        if (!dir_.empty() && notInVm().empty()) {
            std::printf("Korvanta.exe's output:\n%s\n", run("tail -n 20 " + dir_ + "/korvanta.log").c_str());
            run(std::string(KORVANTA_SOURCE_DIR "/tests/vm/wine-session stop ") + dir_);
        }
    }

    // Moves the lever from neutral into first until the press reaches the game: Korvanta.exe
    // reads the gear the lever starts in first, which is no shift.
    std::optional<Clock::time_point> firstShift(RecordFollower& follower, int attempts) {
        std::optional<Clock::time_point> first;
        for (int attempt = 0; attempt < attempts && !first; ++attempt) {
            wheel_->engage("1");
            first = follower.waitFor([](const std::string& l) { return pressOf(l, true); }, 10s);
            if (!first) wheel_->engage("N");
            std::this_thread::sleep_for(1s);
        }
        return first;
    }

    std::string prefix_, game_, app_, dir_;
    std::map<std::string, std::string> vars_;
    std::unique_ptr<UinputWheel> wheel_;
};

// The lever walks N → 1 … 6 → 1 … and back; every one-step move is one press at the game,
// F4 up and F3 down, in order (checked afterwards by tests/windows/app/check_shifts.py).
TEST_F(WineKorvanta, LeverShiftsReachTheGame) {
    const std::string record = vars_["GAME_RECORD"];
    RecordFollower follower(record);

    // Under an emulated CPU Korvanta.exe may open the wheel a while after its window shows.
    std::srand(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    ASSERT_TRUE(firstShift(follower, 6).has_value()) << "N → 1 never reached the game";
    std::this_thread::sleep_for(2s);

    const int shifts = std::max(1, std::atoi(env("KORVANTA_VM_WINE_SHIFTS").empty() ? "50"
                                                                                     : env("KORVANTA_VM_WINE_SHIFTS").c_str()));
    std::vector<double> ms;
    follower.skipToEnd();
    const int from = follower.linesSoFar() + 1;
    std::string expect;
    int gear = 1, step = 1, lost = 0;
    for (int i = 0; i < shifts; ++i) {
        if (gear + step < 1 || gear + step > 6) step = -step;
        gear += step;
        // A random phase against the poll, as a player's hand has.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + std::rand() % 23));
        // The readers of the game that saw the last shift late have written it by now; only
        // what comes after the move counts.
        follower.skipToEnd();
        const auto moved = Clock::now();
        wheel_->engage(std::to_string(gear));
        const bool up = step > 0;
        expect += std::string(expect.empty() ? "" : ",") + (up ? "0x73" : "0x72");
        const auto seen = follower.waitFor([up](const std::string& l) { return pressOf(l, up); }, 5s);
        if (!seen) {
            ++lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(*seen - moved).count());
    }
    std::this_thread::sleep_for(1s);  // the last releases

    ASSERT_FALSE(ms.empty()) << "no shift reached the game";
    std::printf("wine_lever_shifts %d\n", shifts);
    std::printf("wine_lever_lost %d\n", lost);
    std::printf("wine_lever_min_ms %.2f\n", percentile(ms, 0));
    std::printf("wine_lever_p10_ms %.2f\n", percentile(ms, 0.1));
    std::printf("wine_lever_median_ms %.2f\n", percentile(ms, 0.5));
    std::printf("wine_lever_p90_ms %.2f\n", percentile(ms, 0.9));
    std::printf("wine_lever_p99_ms %.2f\n", percentile(ms, 0.99));
    std::printf("wine_lever_max_ms %.2f\n", percentile(ms, 1));
    std::printf("wine_lever_spread_p90_p10_ms %.2f (the 10 ms poll alone: about 8 ms more than the floor's)\n",
                percentile(ms, 0.9) - percentile(ms, 0.1));
    EXPECT_EQ(lost, 0) << "moves that did not reach the game within 5 s";

    // Each shift one press of its key at every reader of the game, nothing else, in order.
    const std::string check = std::string("python3 " KORVANTA_SOURCE_DIR "/tests/windows/app/check_shifts.py ") +
                              record + " --from " + std::to_string(from) + " --keys 0x73/0x3e,0x72/0x3d --expect " +
                              expect + " 2>&1; echo status=$?";
    const std::string verdict = run(check);
    std::printf("%s", verdict.c_str());
    EXPECT_NE(verdict.find("status=0"), std::string::npos) << "the game's record does not show one press per shift";
}

// The wheel unplugged while Korvanta.exe runs and plugged back in: Wine's bus driver drops the
// DirectInput device and lists it again, and Korvanta.exe reads the lever again. Korvanta.exe's
// idle CPU is printed with the wheel read (the poll and the button reader), with none, and
// with the wheel read again: what reading the wheel costs at rest; after the rest the lever still
// reaches the game.
TEST_F(WineKorvanta, AWheelPluggedBackInIsReadAgain) {
    RecordFollower follower(vars_["GAME_RECORD"]);
    ASSERT_TRUE(firstShift(follower, 6).has_value()) << "N → 1 never reached the game";
    // Wine names the process after the program; the launcher's pid is the same process.
    const int pid = std::atoi(run("pgrep -x Korvanta.exe || cat " + dir_ + "/korvanta.pid").c_str());
    ASSERT_GT(pid, 0) << "Korvanta.exe's process not found";
    std::this_thread::sleep_for(3s);
    const double plugged = idlePercent(pid, 20s);

    wheel_.reset();
    std::this_thread::sleep_for(5s);
    const double unplugged = idlePercent(pid, 20s);

    const auto replugged = Clock::now();
    wheel_ = std::make_unique<UinputWheel>(16);
    wheel_->engage("N");
    follower.skipToEnd();
    const auto first = firstShift(follower, 6);
    ASSERT_TRUE(first.has_value()) << "after the replug, N → 1 never reached the game";
    std::printf("wine_replug_first_shift_s %.1f\n", std::chrono::duration<double>(*first - replugged).count());
    std::this_thread::sleep_for(3s);
    const double again = idlePercent(pid, 20s);

    std::printf("wine_idle_wheel_read_pct %.2f\n", plugged);
    std::printf("wine_idle_no_wheel_pct %.2f\n", unplugged);
    std::printf("wine_idle_wheel_read_again_pct %.2f\n", again);
    EXPECT_GE(std::min({plugged, unplugged, again}), 0) << "Korvanta.exe ended while it was measured";

    // After the rest the lever still shifts: one move each way reaches the game as its key.
    for (const auto& [gear, up] : {std::pair{"2", true}, std::pair{"1", false}}) {
        follower.skipToEnd();
        wheel_->engage(gear);
        EXPECT_TRUE(follower.waitFor([up](const std::string& l) { return pressOf(l, up); }, 5s).has_value())
            << "after the rest, the move into " << gear << " never reached the game";
        std::this_thread::sleep_for(1s);
    }
}

}  // namespace
}  // namespace korvanta::test
