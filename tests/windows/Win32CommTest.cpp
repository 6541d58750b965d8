// The kernel32 backend of the serial seam, against Wine's serial driver on a pseudo-terminal.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/windows/Win32.h"
#include "tests/windows/LinuxSide.h"
#include "tests/windows/Win32Probe.h"

namespace korvanta {
namespace {

using namespace platform;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kErrorFileNotFound = 2, kErrorSharingViolation = 32;

// Opens the pty's COM port afresh for each test. A test that closes handle must store a valid or
// invalid replacement, because TearDown closes whatever handle then holds.
class Win32CommTest : public wintest::PtyComPort {
protected:
    void SetUp() override {
        PtyComPort::SetUp();
        // A skip or fatal failure in the base only ended the base's SetUp; going on would open a
        // path that may still be empty.
        if (IsSkipped() || HasFatalFailure()) return;
        handle = comm->CreateFileW(path);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "error " << comm->GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when no port was opened.
        if (handle != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(comm->CloseHandle(handle));
        }
    }
    std::unique_ptr<CommApi> comm = createWin32Comm();
    CommHandle handle = INVALID_HANDLE_VALUE;
};

// Needs no pty, so it uses no fixture and runs even where the helper is absent. The last error is
// cleared first, so the code checked afterwards comes from the open.
TEST(Win32Comm, AbsentPortGivesTheInvalidHandleAndFileNotFound) {
    auto comm = createWin32Comm();
    comm->SetLastError(0);
    EXPECT_EQ(comm->CreateFileW(L"\\\\.\\COM42"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(comm->GetLastError(), kErrorFileNotFound);
}

TEST(Win32Comm, LastErrorRoundTrips) {
    auto comm = createWin32Comm();
    comm->SetLastError(1234);
    EXPECT_EQ(comm->GetLastError(), 1234u);
    comm->SetLastError(0);
    EXPECT_EQ(comm->GetLastError(), 0u);
}

// Starts from the settings reset() left, changes speed, stop bits and flow control, then checks
// the result twice: in the line's termios on the Linux side and through a second GetCommState.
TEST_F(Win32CommTest, CommStateReachesTheLineAndReadsBack) {
    DCB dcb;
    ASSERT_TRUE(comm->GetCommState(handle, dcb));
    EXPECT_EQ(dcb.DCBlength, 28u);
    EXPECT_EQ(dcb.Flags & 0x1, 0x1u) << "fBinary is always set";
    EXPECT_EQ(dcb.BaudRate, 38400u) << "the line as the helper left it";
    // StopBits is a code, not a count: 2 means two stop bits, 0 means one.
    EXPECT_EQ(dcb.StopBits, 2);
    EXPECT_EQ(dcb.Flags & 0x4, 0x4u) << "fOutxCtsFlow, from the line's RTS/CTS flow control";

    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = 0;
    dcb.StopBits = 0;
    // Clears bit 2 (fOutxCtsFlow) and bits 12 and 13 (fRtsControl), along with the upper half of
    // the word. Were either left at handshake, crtscts would stay 1 below.
    dcb.Flags &= 0x0000CFFB;
    ASSERT_TRUE(comm->SetCommState(handle, dcb)) << "error " << comm->GetLastError();

    const auto seen = line->attr();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.at("ospeed"), 9600);
    EXPECT_EQ(seen.at("ispeed"), 9600);
    EXPECT_EQ(seen.at("csize"), 8);
    EXPECT_EQ(seen.at("parenb"), 0);
    // In termios cstopb is a flag for two stop bits, so 0 means one.
    EXPECT_EQ(seen.at("cstopb"), 0);
    EXPECT_EQ(seen.at("crtscts"), 0);
    EXPECT_EQ(seen.at("icanon"), 0);
    EXPECT_EQ(seen.at("echo"), 0);

    DCB back;
    ASSERT_TRUE(comm->GetCommState(handle, back));
    EXPECT_EQ(back.BaudRate, 9600u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, 0);
    EXPECT_EQ(back.StopBits, 0);
}

// The seam's flag word is the platform's bit fields bit for bit. Reading: the word equals the
// fields put together by name. Writing: each flow-control bit reaches the line as its termios
// flag (Wine keeps neither the RTS nor the DTR control mode, so those read back from the line).
TEST_F(Win32CommTest, FlagWordKeepsItsBits) {
    DCB dcb;
    ASSERT_TRUE(comm->GetCommState(handle, dcb));
    wintest::NativeDcb native;
    // Reads the same port through the platform's own structure, which gives a flag word built
    // independently of the seam.
    ASSERT_TRUE(wintest::readNativeDcb(handle, native));
    EXPECT_EQ(dcb.Flags, native.flagWord());
    EXPECT_EQ(native.fOutxCtsFlow, 1u) << "the line has RTS/CTS flow control";

    struct Row {
        std::uint32_t bits;
        const char* name;
        long crtscts, ixon, ixoff;
    };
    // The mask drops bits 2 to 5, 8, 9, 12 and 13, so each row starts from the same base and adds
    // a single setting. 0x2000 is the value 2 in the two-bit RTS field that starts at bit 12.
    const std::uint32_t plain = dcb.Flags & 0x0000CCC3;  // no handshake, no XON/XOFF, RTS/DTR off
    for (const Row& row : {Row{0, "none", 0, 0, 0}, Row{0x4, "fOutxCtsFlow", 1, 0, 0},
                           Row{0x2000, "RTS_CONTROL_HANDSHAKE", 1, 0, 0},
                           Row{0x100, "fOutX", 0, 1, 0}, Row{0x200, "fInX", 0, 0, 1}}) {
        SCOPED_TRACE(row.name);
        dcb.Flags = plain | row.bits;
        ASSERT_TRUE(comm->SetCommState(handle, dcb)) << "error " << comm->GetLastError();
        const auto seen = line->attr();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.at("crtscts"), row.crtscts);
        EXPECT_EQ(seen.at("ixon"), row.ixon);
        EXPECT_EQ(seen.at("ixoff"), row.ixoff);

        DCB back;
        ASSERT_TRUE(comm->GetCommState(handle, back));
        ASSERT_TRUE(wintest::readNativeDcb(handle, native));
        // Compared with the native fields, not with the word written, since the RTS and DTR modes
        // do not read back.
        EXPECT_EQ(back.Flags, native.flagWord());
        // The termios expectations serve here too: ixon is XON/XOFF on output, as fOutX is, and
        // ixoff is XON/XOFF on input, as fInX is.
        EXPECT_EQ(native.fOutX, row.ixon);
        EXPECT_EQ(native.fInX, row.ixoff);
    }
}

TEST_F(Win32CommTest, BytesTravelBothWays) {
    ASSERT_TRUE(comm->SetupComm(handle, 1024, 1024));
    // The third value is the constant part of the total read timeout, in milliseconds. The zeros
    // after it mean that writes have no timeout.
    ASSERT_TRUE(comm->SetCommTimeouts(handle, COMMTIMEOUTS{0, 0, 1, 0, 0}));
    std::uint32_t written = 0;
    ASSERT_TRUE(comm->WriteFile(handle, "pm", 2, written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(line->read(1000), (Bytes{0x70, 0x6D}));

    ASSERT_TRUE(line->write({0x41, 0x42, 0x43}));
    std::uint32_t errors = 0;
    COMSTAT stat;
    std::uint32_t waiting = 0;
    // ClearCommError reports the queue length without taking bytes out. 200 rounds of 5 ms bound
    // the wait to about a second, after which the check below fails instead of hanging.
    for (int i = 0; i < 200 && waiting < 3; ++i) {  // the bytes cross the pty asynchronously
        ASSERT_TRUE(comm->ClearCommError(handle, errors, stat));
        waiting = stat.cbInQue;
        if (waiting < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(waiting, 3u);
    EXPECT_EQ(errors, 0u);
    char buffer[8] = {};
    std::uint32_t read = 0;
    // Takes two of the three bytes, so 'C' stays queued for the purge to discard.
    ASSERT_TRUE(comm->ReadFile(handle, buffer, 2, read));
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buffer, read), "AB");

    // With a 1 ms total read timeout a read of an empty queue comes back at once, empty.
    ASSERT_TRUE(comm->PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR));
    // Had the purge left the 'C', this read would return one byte.
    ASSERT_TRUE(comm->ReadFile(handle, buffer, 2, read));
    EXPECT_EQ(read, 0u);
}

// A pty has no modem lines: Wine answers the modem calls with ERROR_NOT_SUPPORTED.
TEST_F(Win32CommTest, ModemLinesAreNotSupportedOnAPty) {
    std::uint32_t status = 0;
    EXPECT_FALSE(comm->GetCommModemStatus(handle, status));
    // 50 is ERROR_NOT_SUPPORTED.
    EXPECT_EQ(comm->GetLastError(), 50u);
    for (std::uint32_t func : {SETRTS, CLRRTS, SETDTR, CLRDTR}) {
        // Cleared each round, or the 50 left by the call before would satisfy the check.
        comm->SetLastError(0);
        EXPECT_FALSE(comm->EscapeCommFunction(handle, func)) << "function " << func;
        EXPECT_EQ(comm->GetLastError(), 50u) << "function " << func;
    }
}

TEST_F(Win32CommTest, ClosedHandleCanBeOpenedAgain) {
    ASSERT_TRUE(comm->CloseHandle(handle));
    // Kept in handle so that TearDown closes the new one; if the open fails, handle is invalid and
    // TearDown leaves it alone.
    handle = comm->CreateFileW(path);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "error " << comm->GetLastError();
}

}  // namespace
}  // namespace korvanta
