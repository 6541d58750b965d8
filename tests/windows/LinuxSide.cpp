/*
 * Talks to the pty helper over a loopback TCP socket, one newline-ended request and one
 * newline-ended answer at a time. The static connect() opens the socket or says why it could not;
 * reset, attr, read and write each pass a request through command() and report an answer that is
 * not OK as a test failure. Bytes received past an answer's newline wait in pending_ for the next
 * call, so requests must not overlap. PtyComPort::SetUp connects and resets the line before the
 * test body runs.
 */
#include "tests/windows/LinuxSide.h"

#include <cstdlib>
#include <sstream>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace korvanta::wintest {

namespace {

// The static's initialiser runs once per process, so later calls return the first result, a
// failure included.
bool startWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Two lower-case digits per byte, high nibble first: 0x70, 0x6D gives "706d".
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace

std::unique_ptr<LinuxSide> LinuxSide::connect(std::string& why) {
    const char* comText = std::getenv("KORVANTA_PTY_COM");
    const char* portText = std::getenv("KORVANTA_PTY_PORT");
    if (!comText || !portText) {
        why = "KORVANTA_PTY_COM and KORVANTA_PTY_PORT are not set (scripts/test.d/50-windows sets them)";
        return nullptr;
    }
    if (!startWinsock()) {
        why = "WSAStartup failed";
        return nullptr;
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        why = "socket failed: " + std::to_string(WSAGetLastError());
        return nullptr;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(std::atoi(portText)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // The error number is read before closesocket, which may replace it.
        why = "cannot reach the pty helper on port " + std::string(portText) + ": " +
              std::to_string(WSAGetLastError());
        if (closesocket(s) != 0) why += " (and closesocket failed)";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<LinuxSide>(new LinuxSide(s, std::atoi(comText)));
}

LinuxSide::~LinuxSide() {
    if (closesocket(static_cast<SOCKET>(socket_)) != 0)
        ADD_FAILURE() << "closesocket failed: " << WSAGetLastError();
}

// Returns the next answer line without its newline. Socket trouble, a partial send included, comes
// back as "ERR ..." text, which fails the callers' checks for OK.
std::string LinuxSide::command(const std::string& line) {
    const std::string out = line + "\n";
    if (send(static_cast<SOCKET>(socket_), out.data(), static_cast<int>(out.size()), 0) !=
        static_cast<int>(out.size()))
        return "ERR send failed";
    for (;;) {
        // TCP keeps no message boundaries: one recv may bring half a line or more than one. With
        // "OK\nO" pending, this returns "OK" and leaves "O".
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return answer;
        }
        char buffer[512];
        const int got = recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
        if (got <= 0) return "ERR connection lost";
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

bool LinuxSide::reset() {
    const std::string answer = command("RESET");
    if (answer != "OK") ADD_FAILURE() << "pty helper: " << answer;
    return answer == "OK";
}

std::map<std::string, long> LinuxSide::attr() {
    const std::string answer = command("ATTR");
    std::map<std::string, long> fields;
    if (answer.rfind("OK ", 0) != 0) {
        ADD_FAILURE() << "pty helper: " << answer;
        return fields;
    }
    // The fields are name=value pairs parted by blanks: "OK ospeed=9600 cstopb=0" gives two
    // entries.
    std::istringstream in(answer.substr(3));
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        if (eq != std::string::npos) fields[field.substr(0, eq)] = std::stol(field.substr(eq + 1));
    }
    return fields;
}

std::vector<std::uint8_t> LinuxSide::read(unsigned ms) {
    const std::string answer = command("READ " + std::to_string(ms));
    std::vector<std::uint8_t> bytes;
    if (answer.rfind("OK", 0) != 0) {
        ADD_FAILURE() << "pty helper: " << answer;
        return bytes;
    }
    // A bare "OK" means no bytes arrived; substr(3) on its two characters would throw.
    const std::string digits = answer.size() > 3 ? answer.substr(3) : std::string();
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool LinuxSide::write(const std::vector<std::uint8_t>& bytes) {
    const std::string answer = command("WRITE " + hex(bytes));
    if (answer != "OK") ADD_FAILURE() << "pty helper: " << answer;
    return answer == "OK";
}

// GTEST_SKIP and ASSERT_TRUE return from this function only, so a derived SetUp must check
// IsSkipped() and HasFatalFailure() before it uses line or path.
void PtyComPort::SetUp() {
    std::string why;
    line = LinuxSide::connect(why);
    if (!line) GTEST_SKIP() << "no pty COM port: " << why;
    ASSERT_TRUE(line->reset()) << "the pty helper could not reset the line";
    comNo = line->comNumber();
    path = L"\\\\.\\COM" + std::to_wstring(comNo);
}

}  // namespace korvanta::wintest
