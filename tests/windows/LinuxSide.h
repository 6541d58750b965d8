#pragma once
// The Linux side of the pseudo-terminal that the Wine prefix maps as a COM port, reached through
// the loopback connection of tests/windows/pty_com_port.py. scripts/test.d/50-windows starts that
// helper and sets KORVANTA_PTY_COM (the COM number) and KORVANTA_PTY_PORT (its TCP port).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvanta::wintest {

class LinuxSide {
public:
    // Connects as the environment says; on failure `why` tells the reason and nullptr returns.
    static std::unique_ptr<LinuxSide> connect(std::string& why);
    ~LinuxSide();
    LinuxSide(const LinuxSide&) = delete;
    LinuxSide& operator=(const LinuxSide&) = delete;

    int comNumber() const { return comNumber_; }
    // Flushes both directions and sets the line to 38400 baud, two stop bits, RTS/CTS flow
    // control, so that an open must change it. (A pty always keeps 8 data bits, no parity.)
    bool reset();
    // The slave's termios from tcgetattr: ispeed, ospeed, csize, parenb, parodd, cstopb, crtscts,
    // icanon, echo, ixon, ixoff; empty on failure.
    std::map<std::string, long> attr();
    // The bytes that reach the master within `ms` (and 20 ms after the last of them).
    std::vector<std::uint8_t> read(unsigned ms);
    // Bytes for the Windows side to read.
    bool write(const std::vector<std::uint8_t>& bytes);

private:
    LinuxSide(std::uintptr_t socket, int comNumber) : socket_(socket), comNumber_(comNumber) {}
    std::string command(const std::string& line);

    std::uintptr_t socket_;
    int comNumber_;
    std::string pending_;
};

// A test that needs the pty COM port: skipped, visibly, when the helper is not there; the line
// is reset before each test.
class PtyComPort : public ::testing::Test {
protected:
    void SetUp() override;
    std::unique_ptr<LinuxSide> line;
    int comNo = 0;
    std::wstring path;  // "\\.\COM<n>"
};

}  // namespace korvanta::wintest
