#include "tests/support/output/PtyPair.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace korvanta::test {

namespace {
std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        error_ = failure("posix_openpt");
        return;
    }
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = failure("grantpt/unlockpt/ptsname_r");
        return;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) error_ = failure("open slave");
}

PtyPair::~PtyPair() {
    // A failing close here means someone else closed our descriptor: a fault worth seeing.
    for (const int fd : {slave_, master_})
        if (fd >= 0 && ::close(fd) != 0) ADD_FAILURE() << failure("closing a pty descriptor");
}

termios PtyPair::slaveTermios() const {
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) std::memset(&t, 0, sizeof t);
    return t;
}

std::vector<std::uint8_t> PtyPair::readMaster(int firstMs, int settleMs) {
    std::vector<std::uint8_t> out;
    int wait = firstMs;
    for (;;) {
        pollfd p{.fd = master_, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        std::uint8_t buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
        wait = settleMs;
    }
    return out;
}

bool PtyPair::writeMaster(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t PtyPair::slaveInputWaiting() const {
    int n = 0;
    return ::ioctl(slave_, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
}

bool PtyPair::waitSlaveInput(std::size_t n, int timeoutMs) {
    // The kernel moves bytes from the master to the slave's queue on a work item; wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (slaveInputWaiting() < n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd p{.fd = slave_, .events = POLLIN, .revents = 0};
        if (::poll(&p, 1, 1) < 0 && errno != EINTR) return false;
    }
    return true;
}

std::size_t openDescriptorCount() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        static_cast<void>(entry);
        ++n;
    }
    return n;  // the iterator's own descriptor is counted every time alike
}

}  // namespace korvanta::test
