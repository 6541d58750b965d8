#include "tests/support/x11/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace korvanta::test {

namespace {

constexpr int kChildDisplayFd = 3;
constexpr auto kStartTimeout = std::chrono::seconds(20);

std::string systemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Closes a descriptor on every path.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The descriptor moved to a number above 9, close-on-exec; the original is closed. -1 on failure.
int aboveStdio(int fd) {
    if (fd < 0) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() {
        if (posix_spawn_file_actions_init(&actions) != 0) throw std::runtime_error("posix_spawn_file_actions_init");
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

XvfbServer::XvfbServer() {
    try {
        start();
    } catch (...) {
        stop();
        if (!logPath_.empty()) ::unlink(logPath_.c_str());
        throw;
    }
}

void XvfbServer::start() {
    char logTemplate[] = "/tmp/korvanta-xvfb-XXXXXX.log";
    Fd log{aboveStdio(::mkstemps(logTemplate, 4))};
    if (log.fd < 0) throw std::runtime_error(systemError("mkstemps for the Xvfb log", errno));
    logPath_ = logTemplate;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error(systemError("pipe2", errno));
    Fd readEnd{pipeFds[0]};
    Fd writeEnd{aboveStdio(pipeFds[1])};
    if (writeEnd.fd < 0) throw std::runtime_error(systemError("fcntl F_DUPFD_CLOEXEC", errno));

    // In the child the write end becomes descriptor 3 (dup2 clears close-on-exec) and the log
    // takes stdout and stderr; everything else here is close-on-exec. Both sources sit above 9,
    // so no dup2 overwrites another's source.
    SpawnActions spawn;
    int rc = posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, kChildDisplayFd);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&spawn.actions, log.fd, STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&spawn.actions, log.fd, STDERR_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc != 0) throw std::runtime_error(systemError("posix_spawn_file_actions", rc));

    std::vector<std::string> args = {"Xvfb",    "-displayfd", std::to_string(kChildDisplayFd),
                                      "-screen", "0",          "640x480x24",
                                      "-nolisten", "tcp",      "-noreset"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    rc = posix_spawnp(&pid_, "Xvfb", &spawn.actions, nullptr, argv.data(), environ);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error(systemError("Xvfb cannot be started (package xvfb)", rc));
    }
    ::close(writeEnd.fd);  // EOF on the read end once Xvfb exits without telling its number
    writeEnd.fd = -1;

    // Xvfb writes its display number and a newline once it accepts connections.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stop();  // so the log is complete
            throw std::runtime_error("Xvfb did not report its display within 20 s:\n" + readFile(logPath_));
        }
        pollfd pfd{readEnd.fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw std::runtime_error(systemError("poll on the Xvfb display pipe", errno));
        if (ready == 0) continue;
        char buffer[32];
        const ssize_t n = ::read(readEnd.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            stop();  // reaps it; the log is complete
            throw std::runtime_error("Xvfb ended before it reported its display:\n" + readFile(logPath_));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    number_ = std::atoi(text.c_str());
    display_ = ":" + std::to_string(number_);
}

XvfbServer::~XvfbServer() {
    stop();
    if (!logPath_.empty()) ::unlink(logPath_.c_str());
}

void XvfbServer::stop() {
    if (pid_ <= 0) return;
    // kill fails only for a process already reaped; then waitpid below ends the wait at once.
    const bool signalled = ::kill(pid_, SIGTERM) == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(signalled ? 5 : 0);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            if (::kill(pid_, SIGKILL) != 0) break;  // gone after all, or not ours to kill
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

}  // namespace korvanta::test
