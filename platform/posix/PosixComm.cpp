#include "platform/posix/PosixComm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace korvanta::platform {

namespace {

// DCB flag word bits.
constexpr std::uint32_t fBinary = 0x1, fParity = 0x2, fOutxCtsFlow = 0x4, fOutX = 0x100,
                        fInX = 0x200;
constexpr std::uint32_t kDtrControlMask = 0x30, kDtrControlShift = 4;
constexpr std::uint32_t kRtsControlMask = 0x3000, kRtsControlShift = 12;
constexpr std::uint32_t DTR_CONTROL_ENABLE = 1, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2;
// Escape functions the seam does not name.
constexpr std::uint32_t SETXOFF = 1, SETXON = 2, SETBREAK = 8, CLRBREAK = 9;
constexpr std::uint32_t PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2;
constexpr std::uint32_t MAXDWORD = 0xFFFFFFFFu;

struct Speed {
    std::uint32_t baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},
    {150, B150},       {200, B200},       {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
};

std::optional<speed_t> speedCode(std::uint32_t baud) {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) return s.code;
    return std::nullopt;
}

std::uint32_t baudOf(speed_t code) {
    for (const Speed& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

wchar_t upperAscii(wchar_t ch) { return ch >= L'a' && ch <= L'z' ? ch - L'a' + L'A' : ch; }

// "\\.\COM<n>" or "COM<n>" (letters in any case), n >= 1 in decimal.
std::optional<int> parseComPath(const std::wstring& path) {
    std::wstring_view rest = path;
    if (rest.starts_with(L"\\\\.\\")) rest.remove_prefix(4);
    if (rest.size() < 4 || rest.size() > 3 + 6) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (upperAscii(rest[i]) != L"COM"[i]) return std::nullopt;
    int n = 0;
    for (const wchar_t ch : rest.substr(3)) {
        if (ch < L'0' || ch > L'9') return std::nullopt;
        n = n * 10 + (ch - L'0');
    }
    if (n < 1) return std::nullopt;
    return n;
}

using Steady = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll(): -1 without one, never negative otherwise.
int msUntil(const std::optional<Steady::time_point>& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Steady::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

std::optional<Steady::time_point> deadlineAfter(std::uint32_t multiplier, std::uint32_t constant,
                                               std::uint32_t count) {
    if (multiplier == 0 && constant == 0) return std::nullopt;
    const std::uint64_t ms = std::uint64_t{multiplier} * count + constant;
    return Steady::now() + std::chrono::milliseconds(ms);
}

class PosixComm final : public CommApi {
public:
    explicit PosixComm(ComDevicePaths devicePaths) : devicePaths_(std::move(devicePaths)) {}

    // Closes what is still open; an error goes where every error of this backend goes.
    ~PosixComm() override {
        for (auto& [handle, port] : ports_)
            if (const int error = closePort(port.fd); error != 0) lastError_ = static_cast<std::uint32_t>(error);
    }
    PosixComm(const PosixComm&) = delete;
    PosixComm& operator=(const PosixComm&) = delete;

    CommHandle CreateFileW(const std::wstring& path) override {
        const std::optional<int> comNo = parseComPath(path);
        if (!comNo) return failHandle(ENOENT);
        int fd = -1;
        int error = ENOENT;
        for (const std::string& device : devicePaths_(*comNo)) {
            fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) break;
            error = errno;
            if (error != ENOENT) break;  // the port is there but cannot be had: say why
        }
        if (fd < 0) return failHandle(error);
        if (!::isatty(fd)) return closeAndFail(fd, ENOTTY);
        // The lock first: a refused open must not touch the exclusive flag of the holder.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return closeAndFail(fd, errno == EWOULDBLOCK ? EBUSY : errno);
        if (::ioctl(fd, TIOCEXCL) != 0) return closeAndFail(fd, errno);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            const int closeError = closePort(fd);  // also ends the exclusive mode this open set
            return failHandle(error != 0 ? error : closeError);
        }
        Port port;
        port.fd = fd;
        port.dcb = initialDcb(fd);
        const CommHandle handle = nextHandle();
        ports_.emplace(handle, port);
        return handle;
    }

    bool GetCommState(CommHandle h, DCB& dcb) override {
        Port* port = find(h);
        if (!port) return false;
        termios t{};
        if (::tcgetattr(port->fd, &t) != 0) return fail(errno);
        DCB out = port->dcb;  // what termios has no place for
        out.DCBlength = sizeof(DCB);
        out.BaudRate = baudOf(::cfgetospeed(&t));
        switch (t.c_cflag & CSIZE) {
        case CS5: out.ByteSize = 5; break;
        case CS6: out.ByteSize = 6; break;
        case CS7: out.ByteSize = 7; break;
        default: out.ByteSize = 8; break;
        }
        out.Parity = 0;
        if (t.c_cflag & PARENB) {
            const bool odd = (t.c_cflag & PARODD) != 0;
#ifdef CMSPAR
            if (t.c_cflag & CMSPAR)
                out.Parity = odd ? 3 : 4;
            else
#endif
                out.Parity = odd ? 1 : 2;
        }
        out.StopBits = (t.c_cflag & CSTOPB) ? (out.ByteSize == 5 ? 1 : 2) : 0;
        // The flag word stays as remembered: a fresh tty's cooked-mode IXON is no port setting.
        out.XonChar = static_cast<char>(t.c_cc[VSTART]);
        out.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
        dcb = out;
        return true;
    }

    bool SetCommState(CommHandle h, const DCB& dcb) override {
        Port* port = find(h);
        if (!port) return false;
        const std::optional<speed_t> speed = speedCode(dcb.BaudRate);
        if (!speed) return fail(EINVAL);
        if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > 4 || dcb.StopBits > 2)
            return fail(EINVAL);
        // As on Windows: one and a half stop bits only with 5 data bits, two never with 5.
        if (dcb.StopBits == 1 && dcb.ByteSize != 5) return fail(EINVAL);
        if (dcb.StopBits == 2 && dcb.ByteSize == 5) return fail(EINVAL);
#ifndef CMSPAR
        if (dcb.Parity >= 3) return fail(EINVAL);
#endif
        termios t{};
        if (::tcgetattr(port->fd, &t) != 0) return fail(errno);
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                       IXANY | INPCK);
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
        t.c_cflag &= ~CMSPAR;
#endif
        static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        t.c_cflag |= kSizes[dcb.ByteSize - 5] | CREAD | CLOCAL;
        switch (dcb.Parity) {
        case 1: t.c_cflag |= PARENB | PARODD; break;
        case 2: t.c_cflag |= PARENB; break;
#ifdef CMSPAR
        case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 4: t.c_cflag |= PARENB | CMSPAR; break;
#endif
        default: break;
        }
        if (dcb.StopBits != 0) t.c_cflag |= CSTOPB;
        if ((dcb.Flags & fParity) && dcb.Parity != 0) t.c_iflag |= INPCK;
        const std::uint32_t rtsControl = (dcb.Flags & kRtsControlMask) >> kRtsControlShift;
        const std::uint32_t dtrControl = (dcb.Flags & kDtrControlMask) >> kDtrControlShift;
        if ((dcb.Flags & fOutxCtsFlow) || rtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
        if (dcb.Flags & fOutX) t.c_iflag |= IXON;
        if (dcb.Flags & fInX) t.c_iflag |= IXOFF;
        if (dcb.XonChar != 0) t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
        if (dcb.XoffChar != 0) t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
        t.c_cc[VMIN] = 0;  // reads return what is there; poll() does the waiting
        t.c_cc[VTIME] = 0;
        if (::cfsetospeed(&t, *speed) != 0 || ::cfsetispeed(&t, *speed) != 0) return fail(errno);
        if (::tcsetattr(port->fd, TCSANOW, &t) != 0) return fail(errno);

        // Disable lowers a line; enable and handshake raise it; RTS toggle is inactive while idle.
        int raise = 0, lower = 0;
        if (rtsControl == RTS_CONTROL_ENABLE || rtsControl == RTS_CONTROL_HANDSHAKE)
            raise |= TIOCM_RTS;
        else
            lower |= TIOCM_RTS;
        if (dtrControl == 0)
            lower |= TIOCM_DTR;
        else
            raise |= TIOCM_DTR;
        if (const int e = modemLines(port->fd, TIOCMBIS, raise); e != 0 && !noModemLines(e)) return fail(e);
        if (const int e = modemLines(port->fd, TIOCMBIC, lower); e != 0 && !noModemLines(e)) return fail(e);
        port->dcb = dcb;
        return true;
    }

    bool SetupComm(CommHandle h, std::uint32_t, std::uint32_t) override { return find(h) != nullptr; }

    bool SetCommTimeouts(CommHandle h, const COMMTIMEOUTS& timeouts) override {
        Port* port = find(h);
        if (!port) return false;
        port->timeouts = timeouts;
        return true;
    }

    bool ClearCommError(CommHandle h, std::uint32_t& errors, COMSTAT& stat) override {
        Port* port = find(h);
        if (!port) return false;
        int in = 0, out = 0;
        if (::ioctl(port->fd, FIONREAD, &in) != 0) return fail(errno);
        if (::ioctl(port->fd, TIOCOUTQ, &out) != 0) return fail(errno);
        errors = 0;
        stat = COMSTAT{.Flags = 0,
                       .cbInQue = static_cast<std::uint32_t>(in),
                       .cbOutQue = static_cast<std::uint32_t>(out)};
        return true;
    }

    bool GetCommModemStatus(CommHandle h, std::uint32_t& status) override {
        Port* port = find(h);
        if (!port) return false;
        int bits = 0;
        if (::ioctl(port->fd, TIOCMGET, &bits) != 0) return fail(errno);
        status = ((bits & TIOCM_CTS) ? MS_CTS_ON : 0) | ((bits & TIOCM_DSR) ? MS_DSR_ON : 0) |
                 ((bits & TIOCM_RI) ? MS_RING_ON : 0) | ((bits & TIOCM_CD) ? MS_RLSD_ON : 0);
        return true;
    }

    bool EscapeCommFunction(CommHandle h, std::uint32_t func) override {
        Port* port = find(h);
        if (!port) return false;
        int result = 0;
        switch (func) {
        case SETRTS: return lines(port->fd, TIOCMBIS, TIOCM_RTS);
        case CLRRTS: return lines(port->fd, TIOCMBIC, TIOCM_RTS);
        case SETDTR: return lines(port->fd, TIOCMBIS, TIOCM_DTR);
        case CLRDTR: return lines(port->fd, TIOCMBIC, TIOCM_DTR);
        case SETXOFF: result = ::tcflow(port->fd, TCOOFF); break;
        case SETXON: result = ::tcflow(port->fd, TCOON); break;
        case SETBREAK: result = ::ioctl(port->fd, TIOCSBRK); break;
        case CLRBREAK: result = ::ioctl(port->fd, TIOCCBRK); break;
        case RESETDEV: return fail(ENOTSUP);  // a tty cannot be reset from here
        default: return fail(EINVAL);
        }
        return result == 0 ? true : fail(errno);
    }

    bool PurgeComm(CommHandle h, std::uint32_t flags) override {
        Port* port = find(h);
        if (!port) return false;
        if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return fail(EINVAL);
        // Reads and writes are synchronous: nothing is pending to abort.
        const bool rx = (flags & PURGE_RXCLEAR) != 0, tx = (flags & PURGE_TXCLEAR) != 0;
        if (!rx && !tx) return true;
        const int queue = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
        return ::tcflush(port->fd, queue) == 0 ? true : fail(errno);
    }

    bool ReadFile(CommHandle h, void* buffer, std::uint32_t toRead, std::uint32_t& read) override {
        read = 0;
        Port* port = find(h);
        if (!port) return false;
        const COMMTIMEOUTS& to = port->timeouts;
        // Interval MAXDWORD and no totals: return at once with what is there.
        const bool immediate = to.ReadIntervalTimeout == MAXDWORD &&
                               to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
        // Interval and multiplier MAXDWORD: return as soon as anything is there, within the constant.
        const bool anyBytes = to.ReadIntervalTimeout == MAXDWORD &&
                              to.ReadTotalTimeoutMultiplier == MAXDWORD;
        const auto deadline = immediate ? std::nullopt
                              : anyBytes ? deadlineAfter(0, to.ReadTotalTimeoutConstant, 0)
                                         : deadlineAfter(to.ReadTotalTimeoutMultiplier,
                                                         to.ReadTotalTimeoutConstant, toRead);
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        while (read < toRead) {
            int wait = immediate ? 0 : msUntil(deadline);
            if (read > 0 && to.ReadIntervalTimeout != 0 && to.ReadIntervalTimeout != MAXDWORD) {
                const int interval = static_cast<int>(std::min<std::uint32_t>(
                    to.ReadIntervalTimeout, std::numeric_limits<int>::max()));
                wait = wait < 0 ? interval : std::min(wait, interval);
            }
            pollfd p{.fd = port->fd, .events = POLLIN, .revents = 0};
            const int ready = ::poll(&p, 1, wait);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            if (ready == 0) break;  // timed out: success with what arrived
            const ssize_t n = ::read(port->fd, bytes + read, toRead - read);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return fail(errno);
            }
            if (n == 0) break;  // hung up: nothing more will come
            read += static_cast<std::uint32_t>(n);
            if (anyBytes) break;
        }
        return true;
    }

    bool WriteFile(CommHandle h, const void* buffer, std::uint32_t toWrite,
                   std::uint32_t& written) override {
        written = 0;
        Port* port = find(h);
        if (!port) return false;
        const COMMTIMEOUTS& to = port->timeouts;
        const auto deadline =
            deadlineAfter(to.WriteTotalTimeoutMultiplier, to.WriteTotalTimeoutConstant, toWrite);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        while (written < toWrite) {
            // The timeouts bound the wait for room; a write on the blocking descriptor finishes.
            if (deadline) {
                pollfd p{.fd = port->fd, .events = POLLOUT, .revents = 0};
                const int ready = ::poll(&p, 1, msUntil(deadline));
                if (ready < 0) {
                    if (errno == EINTR) continue;
                    return fail(errno);
                }
                if (ready == 0) break;  // timed out: success with what went out
            }
            const ssize_t n = ::write(port->fd, bytes + written, toWrite - written);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return fail(errno);
            }
            if (n == 0) break;
            written += static_cast<std::uint32_t>(n);
        }
        return true;
    }

    bool CloseHandle(CommHandle h) override {
        // As on Windows, where this value is the process's own pseudo-handle: nothing to close,
        // and the last error stays, so a failed open keeps its cause.
        if (h == INVALID_HANDLE_VALUE) return true;
        Port* port = find(h);
        if (!port) return false;
        const int fd = port->fd;
        ports_.erase(h);
        const int exclusiveError = ::ioctl(fd, TIOCNXCL) == 0 ? 0 : errno;
        if (const int closeError = closeDescriptor(fd); closeError != 0) return fail(closeError);
        if (exclusiveError != 0) lastError_ = static_cast<std::uint32_t>(exclusiveError);
        return true;
    }

    std::uint32_t GetLastError() override { return lastError_; }
    void SetLastError(std::uint32_t code) override { lastError_ = code; }

private:
    struct Port {
        int fd = -1;
        DCB dcb{};                // the last state set, for what termios cannot hold
        COMMTIMEOUTS timeouts{};  // zero: reads and writes wait without limit, as on Windows
    };

    bool fail(int error) {
        lastError_ = static_cast<std::uint32_t>(error);
        return false;
    }
    CommHandle failHandle(int error) {
        fail(error);
        return INVALID_HANDLE_VALUE;
    }
    // Gives up a descriptor that was never handed out: the open's error is the one to report,
    // the close's only if the open somehow had none.
    CommHandle closeAndFail(int fd, int error) {
        const int closeError = closeDescriptor(fd);
        return failHandle(error != 0 ? error : closeError);
    }
    // 0 or close's errno; Linux frees the descriptor even when close reports EINTR.
    static int closeDescriptor(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }
    // Ends the exclusive mode, then closes: 0, or close's errno, else that of TIOCNXCL.
    static int closePort(int fd) {
        const int exclusiveError = ::ioctl(fd, TIOCNXCL) == 0 ? 0 : errno;
        const int closeError = closeDescriptor(fd);
        return closeError != 0 ? closeError : exclusiveError;
    }

    Port* find(CommHandle h) {
        const auto it = ports_.find(h);
        if (it == ports_.end()) {
            fail(EBADF);
            return nullptr;
        }
        return &it->second;
    }

    CommHandle nextHandle() {
        while (next_ == 0 || next_ == INVALID_HANDLE_VALUE || ports_.contains(next_)) ++next_;
        return next_++;
    }

    // What a port reports before anything was set: binary, no software flow control, DTR and RTS
    // enabled (Linux raised both when it opened), CTS handshake when the tty has CRTSCTS on.
    static DCB initialDcb(int fd) {
        DCB dcb{};
        dcb.DCBlength = sizeof(DCB);
        dcb.Flags = fBinary | (DTR_CONTROL_ENABLE << kDtrControlShift);
        termios t{};
        const bool handshake = ::tcgetattr(fd, &t) == 0 && (t.c_cflag & CRTSCTS);
        dcb.Flags |= handshake ? (fOutxCtsFlow | (RTS_CONTROL_HANDSHAKE << kRtsControlShift))
                               : (RTS_CONTROL_ENABLE << kRtsControlShift);
        return dcb;
    }

    // errno of a TIOCMBIS/TIOCMBIC for `bits`, 0 on success or when there is nothing to change.
    static int modemLines(int fd, unsigned long request, int bits) {
        if (bits == 0) return 0;
        return ::ioctl(fd, request, &bits) == 0 ? 0 : errno;
    }
    // The device has no modem control lines (a pseudo-terminal answers ENOTTY).
    static bool noModemLines(int error) { return error == ENOTTY || error == EINVAL; }

    bool lines(int fd, unsigned long request, int bits) {
        const int e = modemLines(fd, request, bits);
        return e == 0 ? true : fail(e);
    }

    ComDevicePaths devicePaths_;
    std::map<CommHandle, Port> ports_;
    CommHandle next_ = 1;
    std::uint32_t lastError_ = 0;
};

}  // namespace

std::vector<std::string> defaultComDevicePaths(int comNo) {
    if (comNo < 1) return {};
    const std::string index = std::to_string(comNo - 1);
    return {"/dev/ttyACM" + index, "/dev/ttyUSB" + index};
}

std::unique_ptr<CommApi> createPosixComm() { return createPosixComm(defaultComDevicePaths); }

std::unique_ptr<CommApi> createPosixComm(ComDevicePaths devicePaths) {
    return std::make_unique<PosixComm>(std::move(devicePaths));
}

}  // namespace korvanta::platform
