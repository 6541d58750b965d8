// The simulated game (tests/support/simgame) proven before Korvanta uses it: on a private Xvfb,
// XTest keys reach its focused window, and the gear it publishes in the three formats (read with
// Korvanta's parsers) follows: shifts taken, shifts ignored while its own shift runs, its top and
// lowest gear, a held key, a restart to N, a pause with no packets.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/Formats.h"
#include "tests/support/x11/XDesk.h"
#include "tests/support/x11/XvfbServer.h"

extern char** environ;

namespace korvanta {
namespace {

using Wall = std::chrono::steady_clock;
using telemetry::Format;

// A UDP socket on 127.0.0.1 that receives one format's packets.
class Receiver {
public:
    explicit Receiver(Format f) : format_(f) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("receiver socket");
        port_ = ntohs(a.sin_port);
    }
    ~Receiver() { ::close(fd_); }
    std::uint16_t port() const { return port_; }
    Format format() const { return format_; }

    // Reads what has arrived; the last good gear, and how many datagrams there were.
    std::optional<GameGear> drain(int* count = nullptr) {
        std::optional<GameGear> last;
        std::uint8_t buf[2048];
        int n = 0;
        for (;;) {
            const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
            if (got < 0) break;
            ++n;
            const telemetry::Reading r = telemetry::parse(format_, telemetry::Packet(buf, static_cast<std::size_t>(got)));
            if (r.ok()) last = r.gear();
        }
        if (count) *count = n;
        if (last) last_ = last;
        return last;
    }
    // Waits until the game's newest packet shows `gear`.
    bool waitFor(GameGear gear, int timeoutMs = 3000) {
        const auto end = Wall::now() + std::chrono::milliseconds(timeoutMs);
        while (Wall::now() < end) {
            drain();
            if (last_ == gear) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    Format format_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::optional<GameGear> last_;
};

// The simulated game as a child process, its stdin and stdout on pipes.
class SimGame {
public:
    SimGame(const std::string& display, std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        env.push_back("DISPLAY=" + display);
        std::vector<char*> envp, argv;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        args.insert(args.begin(), KORVANTA_SIMGAME);
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, KORVANTA_SIMGAME, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (rc != 0) throw std::runtime_error("simgame does not start");
    }
    ~SimGame() {
        tell("quit");
        ::close(in_);
        int status = 0;
        const auto end = Wall::now() + std::chrono::seconds(3);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Wall::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(out_);
    }
    void tell(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(in_, line.data(), line.size()) < 0) {
        }
    }
    // The next line that starts with `prefix` (earlier lines are passed over); empty on timeout.
    std::string expect(const std::string& prefix, int timeoutMs = 5000) {
        const auto end = Wall::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                lines.push_back(line);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Wall::now()).count();
            if (left <= 0) return {};
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return {};
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
    std::vector<std::string> lines;

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

class SimGameTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> args) {
        for (Receiver* r : {&outGauge, &forza, &f1}) {
            const char* name = r->format() == Format::outGauge ? "outgauge" : r->format() == Format::forza ? "forza" : "f1";
            args.push_back("--send");
            args.push_back(std::string(name) + ":" + std::to_string(r->port()));
        }
        game.emplace(xvfb.display(), args);
        ASSERT_NE(game->expect("ready"), "") << "the simulated game did not start";
        desk.emplace(xvfb.display());
        ASSERT_TRUE(desk->ok());
        expectAll(GameGear::neutral());
    }
    void expectAll(GameGear g) {
        for (Receiver* r : {&outGauge, &forza, &f1})
            EXPECT_TRUE(r->waitFor(g)) << telemetry::infoOf(r->format()).name << " does not show " << g.text();
    }
    void key(const std::string& keysym, const std::string& outcome) {
        desk->key(keysym);
        EXPECT_NE(game->expect("key " + outcome), "") << keysym << ": expected " << outcome;
    }

    test::XvfbServer xvfb;
    Receiver outGauge{Format::outGauge}, forza{Format::forza}, f1{Format::f1};
    std::optional<SimGame> game;
    std::optional<test::XDesk> desk;
};

TEST_F(SimGameTest, ShiftKeysMoveTheGearItPublishesInEachFormat) {
    start({"--shift-ms", "100"});
    key("F4", "up taken");
    expectAll(GameGear(Gear::G1));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        key("F4", "up taken");
    }
    expectAll(GameGear(Gear::G4));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    key("F3", "down taken");
    expectAll(GameGear(Gear::G3));
}

TEST_F(SimGameTest, KeysWhileItsOwnShiftRunsAreIgnored) {
    start({"--shift-ms", "400"});
    key("F4", "up taken");
    key("F4", "up busy");
    key("F3", "down busy");
    expectAll(GameGear(Gear::G1));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    key("F4", "up taken");
    expectAll(GameGear(Gear::G2));
}

TEST_F(SimGameTest, ItStopsAtItsTopAndItsLowestGear) {
    start({"--shift-ms", "50", "--top", "5", "--lowest", "N"});
    for (int i = 0; i < 5; ++i) {
        key("F4", "up taken");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    key("F4", "up end");
    expectAll(GameGear(Gear::G5));
    for (int i = 0; i < 5; ++i) {
        key("F3", "down taken");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    key("F3", "down end");  // N is its lowest: no R by shifting down
    expectAll(GameGear::neutral());
}

TEST_F(SimGameTest, AHeldKeyIsOneShift) {
    start({"--shift-ms", "50"});
    Display* d = desk->display();
    const KeyCode f4 = XKeysymToKeycode(d, XStringToKeysym("F4"));
    XTestFakeKeyEvent(d, f4, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the server repeats the key meanwhile
    XTestFakeKeyEvent(d, f4, False, CurrentTime);
    XSync(d, False);
    game->tell("status");
    const std::string status = game->expect("status");
    EXPECT_NE(status.find("taken=1 "), std::string::npos) << status;
    EXPECT_EQ(status.find("repeats=0 "), std::string::npos) << status;  // the server did repeat it
    expectAll(GameGear(Gear::G1));
}

TEST_F(SimGameTest, ARestartPutsItInNeutral) {
    start({"--shift-ms", "50"});
    for (int i = 0; i < 3; ++i) {
        key("F4", "up taken");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    expectAll(GameGear(Gear::G3));
    game->tell("restart");
    EXPECT_NE(game->expect("gear N"), "");
    expectAll(GameGear::neutral());
}

TEST_F(SimGameTest, PausedItIgnoresKeysAndSendsNoPackets) {
    start({"--shift-ms", "50"});
    key("F4", "up taken");
    expectAll(GameGear(Gear::G1));
    game->tell("pause");
    game->tell("status");
    ASSERT_NE(game->expect("status"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (Receiver* r : {&outGauge, &forza, &f1}) r->drain();  // what was under way
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key("F4", "up paused");
    for (Receiver* r : {&outGauge, &forza, &f1}) {
        int count = -1;
        r->drain(&count);
        EXPECT_EQ(count, 0) << telemetry::infoOf(r->format()).name;
    }
    game->tell("resume");
    expectAll(GameGear(Gear::G1));
    int count = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    f1.drain(&count);
    EXPECT_GT(count, 10);  // 60 Hz, a car telemetry and a motion packet each
}

}  // namespace
}  // namespace korvanta
