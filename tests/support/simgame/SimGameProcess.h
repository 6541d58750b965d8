#pragma once
// The simulated game (tests/support/simgame/SimGame.cpp) as a child process for the tests, and a
// UDP socket on 127.0.0.1 that receives one format's packets and reads them with Korvanta's
// parsers. Linux only.
//
//     test::Receiver f1(telemetry::Format::f1);
//     test::SimGameProcess game(KORVANTA_SIMGAME, xvfb.display(), {"--send", "f1:" + port, …});
//     game.expect("ready");
//     … XTest keys …
//     f1.waitFor(GameGear(Gear::G1));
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

extern char** environ;

namespace korvanta::test {

// A UDP socket on 127.0.0.1 that receives one format's packets.
class Receiver {
public:
    explicit Receiver(telemetry::Format f) : format_(f) {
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
    telemetry::Format format() const { return format_; }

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
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            drain();
            if (last_ == gear) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    telemetry::Format format_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::optional<GameGear> last_;
};

// The simulated game as a child process, its stdin and stdout on pipes.
class SimGameProcess {
public:
    SimGameProcess(const std::string& program, const std::string& display, std::vector<std::string> args) {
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
        args.insert(args.begin(), program);
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (rc != 0) throw std::runtime_error("simgame does not start");
    }
    ~SimGameProcess() {
        tell("quit");
        ::close(in_);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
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
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                lines.push_back(line);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return {};
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return {};
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // The gear the game's telemetry shows now, asked with "status"; empty when it does not answer.
    std::string gear() {
        tell("status");
        const std::string line = expect("status");
        const auto at = line.find("gear=");
        if (at == std::string::npos) return {};
        return line.substr(at + 5, line.find(' ', at) - at - 5);
    }
    // Every shift key press the game has seen, taken or ignored, asked with "status"; -1 when it
    // does not answer.
    int keyPresses() {
        tell("status");
        const std::string line = expect("status");
        const auto count = [&](const char* field) {
            const auto at = line.find(field);
            return at == std::string::npos ? -1 : std::stoi(line.substr(at + std::string(field).size()));
        };
        const int taken = count("taken="), ignored = count("ignored=");
        return taken < 0 || ignored < 0 ? -1 : taken + ignored;
    }
    std::vector<std::string> lines;

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

}  // namespace korvanta::test
