#pragma once
// Shared by the termios tests: a comm backend whose COM n is the slave of a pseudo-terminal, and
// the descriptors this process holds on a path.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/PosixComm.h"
#include "tests/support/output/PtyPair.h"

namespace korvanta::test {

// COM `comNo` is the pty's slave; every other number is a file that does not exist.
inline std::unique_ptr<platform::CommApi> commOnPty(const PtyPair& pty, int comNo) {
    const std::string slave = pty.slavePath();
    return platform::createPosixComm([slave, comNo](int n) -> std::vector<std::string> {
        if (n == comNo) return {slave};
        return {"/nonexistent/korvanta/ttyACM" + std::to_string(n - 1)};
    });
}

// The descriptors of this process that are open on `path`.
inline std::vector<int> descriptorsOn(const std::string& path) {
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == path) fds.push_back(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

}  // namespace korvanta::test
