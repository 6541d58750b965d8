// The termios backend of the communications seam, call by call, against a pseudo-terminal.
// Modem-line ioctls fail on a pty with ENOTTY; where that surfaces the tests expect it.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/posix/PosixComm.h"
#include "tests/platform/posix/PtyHelpers.h"
#include "tests/support/output/PtyPair.h"

namespace korvanta {
namespace {

using platform::CommHandle;
using platform::DCB;
using platform::INVALID_HANDLE_VALUE;

// Calls the CommApi functions of the termios backend directly, with Win32-style handles, DCBs and
// timeouts, and compares the outcome with the slave's termios, the bytes at the master and the
// descriptors of the process. A test usually opens COM3, sets a line state, does its transfer or
// query and closes the handle again. Failures come back as false or the invalid handle, with an
// errno value in the last error. Successful calls do not clear that value, so tests reset it
// before a call whose reason they check. Two parameterized suites run tables of refused line
// states and line-control codes through the same fixture.
constexpr std::uint32_t kInvalid = INVALID_HANDLE_VALUE;

class PosixComm : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()) << pty.error(); }

    // The DCB TCOM writes for 9600 8N1 with both lines disabled.
    static DCB dcb8N1(std::uint32_t flags = 0x1) {
        // Parity and StopBits keep their defaults of 0, no parity and one stop bit. Flags 0x1 is
        // the binary flag alone, so the RTS and DTR control fields are both 0, disabled.
        DCB dcb;
        dcb.DCBlength = sizeof(DCB);
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.Flags = flags;
        return dcb;
    }
    CommHandle openCom3() {
        const CommHandle h = comm->CreateFileW(L"\\\\.\\COM3");
        // EXPECT rather than ASSERT, because the fatal macros return without a value and so need a
        // void function. After a failed open the calling test goes on with the invalid handle.
        EXPECT_NE(h, kInvalid) << std::strerror(static_cast<int>(comm->GetLastError()));
        return h;
    }

    // pty has to stay declared before comm, whose initializer takes the slave path from it.
    test::PtyPair pty;
    std::unique_ptr<platform::CommApi> comm = test::commOnPty(pty, 3);
};

TEST(PosixCommPaths, ComNIsTtyAcmThenTtyUsbOfNMinusOne) {
    EXPECT_EQ(platform::defaultComDevicePaths(1), (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB0"}));
    EXPECT_EQ(platform::defaultComDevicePaths(12), (std::vector<std::string>{"/dev/ttyACM11", "/dev/ttyUSB11"}));
    // Ports count from 1 and the device files from 0, so COM12 is ttyACM11, and for 0 there is no
    // file to name.
    EXPECT_TRUE(platform::defaultComDevicePaths(0).empty());
}

TEST(PosixCommPaths, ParsesTheDevicePathAndFailsOtherNamesWithEnoent) {
    std::vector<int> asked;
    // The resolver only notes which number was parsed. Its empty list leaves nothing to open, so
    // these names fail too, but only after it was asked.
    auto comm = platform::createPosixComm([&](int n) {
        asked.push_back(n);
        return std::vector<std::string>{};
    });
    for (const wchar_t* path : {L"\\\\.\\COM7", L"COM12", L"\\\\.\\com3"})
        EXPECT_EQ(comm->CreateFileW(path), kInvalid);
    EXPECT_EQ(asked, (std::vector<int>{7, 12, 3}));
    asked.clear();
    // None of these names may reach the resolver: no digits, number 0, a letter for the number,
    // another device kind, a trailing space, or a plain Unix path. The empty list in asked at the
    // end proves it.
    for (const wchar_t* path : {L"", L"\\\\.\\COM", L"\\\\.\\COM0", L"\\\\.\\COMX", L"\\\\.\\LPT1",
                                L"\\\\.\\COM1 ", L"/dev/ttyACM0"}) {
        comm->SetLastError(0);
        EXPECT_EQ(comm->CreateFileW(path), kInvalid);
        EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(ENOENT));
    }
    EXPECT_TRUE(asked.empty());
}

TEST_F(PosixComm, OpensTheNextPathOnlyWhenAFileDoesNotExist) {
    const std::string slave = pty.slavePath();
    // The first path gives ENOENT, so the search moves on to the slave and the open succeeds.
    auto fallback = platform::createPosixComm([&](int) {
        return std::vector<std::string>{"/nonexistent/ttyACM0", slave};
    });
    const CommHandle h = fallback->CreateFileW(L"\\\\.\\COM1");
    EXPECT_NE(h, kInvalid);
    EXPECT_TRUE(fallback->CloseHandle(h));

    // A file that is there but cannot be a port stops the search with its own reason.
    auto stops = platform::createPosixComm([&](int) {
        // Opening the directory "/" for writing gives EISDIR. The usable slave behind it must stay
        // untried, or a real fault on the first device would be hidden by opening another one.
        return std::vector<std::string>{"/", slave};
    });
    EXPECT_EQ(stops->CreateFileW(L"\\\\.\\COM1"), kInvalid);
    EXPECT_EQ(stops->GetLastError(), static_cast<std::uint32_t>(EISDIR));
}

TEST_F(PosixComm, AFileThatIsNoTerminalIsRefusedWithEnotty) {
    const auto file = std::filesystem::temp_directory_path() / ("korvanta-notty-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so it is not in the descriptor
    // count taken next.
    std::ofstream(file) << "x";
    const std::size_t fdsBefore = test::openDescriptorCount();
    auto regular = platform::createPosixComm([&](int) { return std::vector<std::string>{file.string()}; });
    EXPECT_EQ(regular->CreateFileW(L"\\\\.\\COM1"), kInvalid);
    EXPECT_EQ(regular->GetLastError(), static_cast<std::uint32_t>(ENOTTY));
    // The file has to be opened before it can be found to be no terminal; an unchanged count shows
    // that the refusal closed it again.
    EXPECT_EQ(test::openDescriptorCount(), fdsBefore);
    std::filesystem::remove(file);
}

TEST_F(PosixComm, OpensReadWriteCloseOnExecAndBlockingWithSmallHandles) {
    const CommHandle h = openCom3();
    EXPECT_GE(h, 1u);
    EXPECT_LT(h, 100u);
    const std::vector<int> fds = test::descriptorsOn(pty.slavePath());
    ASSERT_EQ(fds.size(), 2u) << "the fixture's and the backend's";
    // Both descriptors point at the same slave path, so the backend's is the one that is not the
    // fixture's.
    const int fd = fds[0] == pty.slave() ? fds[1] : fds[0];
    const int status = ::fcntl(fd, F_GETFL);
    EXPECT_EQ(status & O_ACCMODE, O_RDWR);
    EXPECT_EQ(status & O_NONBLOCK, 0) << "O_NONBLOCK is for the open only";
    // Close-on-exec keeps a program started by this process from inheriting the port and holding
    // it open.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_TRUE(comm->CloseHandle(h));
    EXPECT_EQ(test::descriptorsOn(pty.slavePath()).size(), 1u);
}

TEST_F(PosixComm, ASecondOpenOfAPortInUseFailsWithEbusyUntilItIsClosed) {
    const CommHandle h = openCom3();
    EXPECT_EQ(comm->CreateFileW(L"\\\\.\\COM3"), kInvalid);
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EBUSY));
    // The refusal has to hold between backend objects as well, not just within the one that gave
    // out the handle.
    auto other = test::commOnPty(pty, 3);  // another backend object, the same device
    EXPECT_EQ(other->CreateFileW(L"\\\\.\\COM3"), kInvalid);
    EXPECT_EQ(other->GetLastError(), static_cast<std::uint32_t>(EBUSY));
    EXPECT_TRUE(comm->CloseHandle(h));
    const CommHandle again = other->CreateFileW(L"\\\\.\\COM3");
    EXPECT_NE(again, kInvalid);
    EXPECT_TRUE(other->CloseHandle(again));
}

TEST_F(PosixComm, SetCommStateMakesTheLineRaw9600N81) {
    const termios before = pty.slaveTermios();
    // These two checks make sure the slave is neither raw nor at 9600 beforehand, so the values
    // found later are the work of SetCommState.
    ASSERT_NE(before.c_lflag & ICANON, 0u) << "the fixture starts cooked";
    ASSERT_NE(cfgetospeed(&before), B9600);
    const CommHandle h = openCom3();
    DCB dcb;
    ASSERT_TRUE(comm->GetCommState(h, dcb));
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = 0;
    dcb.StopBits = 0;
    // The two masks together are 0xCFC3. They clear the RTS field 0x3000 and the DTR field 0x0030,
    // plus the CTS and DSR output flow bits 0x0004 and 0x0008: flags of 0x1011 would become
    // 0x0001.
    dcb.Flags &= 0x0000CFFBu & 0x0000FFC7u;  // as TCOM: both lines disabled
    ASSERT_TRUE(comm->SetCommState(h, dcb));
    const termios t = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CREAD switches the receiver on, and CLOCAL makes the line ignore the modem control lines, so
    // a missing carrier does not matter.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP | INPCK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // With VMIN and VTIME both 0, a plain read on the descriptor returns at once, even with
    // nothing there.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_TRUE(comm->CloseHandle(h));
}

TEST_F(PosixComm, GetCommStateReadsBackTheLineAndTheRememberedModes) {
    const CommHandle h = openCom3();
    DCB fresh;
    ASSERT_TRUE(comm->GetCommState(h, fresh));
    EXPECT_EQ(fresh.DCBlength, sizeof(DCB));
    // 0x3030 covers the two-bit RTS and DTR control fields; 0x1010 is the value 1, enabled, in
    // each of them.
    EXPECT_EQ(fresh.Flags & 0x3030u, 0x1010u) << "Linux raised DTR and RTS when it opened";
    // The flags add up to 0x202D: RTS handshake 0x2000 with CTS output flow 0x0004, DTR handshake
    // 0x0020 with DSR output flow 0x0008, and the binary flag. GetCommState has to give back this
    // same value, although the pty cannot drive the lines.
    const DCB set = dcb8N1(0x1 | 0x2004 | 0x28);  // RTS and DTR handshake
    ASSERT_TRUE(comm->SetCommState(h, set));      // the lines are best effort on a pty
    DCB back;
    ASSERT_TRUE(comm->GetCommState(h, back));
    EXPECT_EQ(back.BaudRate, 9600u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, 0);
    EXPECT_EQ(back.StopBits, 0);
    EXPECT_EQ(back.Flags, set.Flags);
    EXPECT_NE(pty.slaveTermios().c_cflag & CRTSCTS, 0u) << "RTS handshake is CRTSCTS";
    EXPECT_TRUE(comm->CloseHandle(h));
}

TEST_F(PosixComm, SetCommStateSucceedsOnAPtyWithoutTouchingTheLastError) {
    const CommHandle h = openCom3();
    comm->SetLastError(0);
    // Both lines disabled, both enabled, and RTS in its toggle mode 3 with DTR disabled.
    for (const std::uint32_t lines : {0x0000u, 0x1010u, 0x3000u})
        EXPECT_TRUE(comm->SetCommState(h, dcb8N1(0x1 | lines)));
    EXPECT_EQ(comm->GetLastError(), 0u) << "the ENOTTY of the line ioctls stays inside";
    EXPECT_TRUE(comm->CloseHandle(h));
}

// One line state that must be refused. The name becomes the end of the test's name, so it has to
// be unique and made of letters and digits.
struct BadState {
    std::string name;
    std::uint32_t baud;
    std::uint8_t bytes, parity, stop;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PosixCommBadState : public PosixComm, public ::testing::WithParamInterface<BadState> {};

TEST_P(PosixCommBadState, FailsWithEinvalAndLeavesTheLineAlone) {
    const CommHandle h = openCom3();
    // A valid state goes in first, so that the speed is known to be 9600 when the refused call is
    // checked against it.
    ASSERT_TRUE(comm->SetCommState(h, dcb8N1()));
    DCB dcb = dcb8N1();
    dcb.BaudRate = GetParam().baud;
    dcb.ByteSize = GetParam().bytes;
    dcb.Parity = GetParam().parity;
    dcb.StopBits = GetParam().stop;
    EXPECT_FALSE(comm->SetCommState(h, dcb));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EINVAL));
    const termios t = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_TRUE(comm->CloseHandle(h));
}

// Each row is wrong in one respect. Byte sizes 4 and 9 lie just outside 5 to 8, and parity 5 just
// past the last code, 4. Stop code 0 means one bit, 1 means one and a half, which goes only with
// five data bits, and 2 means two, which does not go with five; 3 is no code.
INSTANTIATE_TEST_SUITE_P(Table, PosixCommBadState,
                         ::testing::Values(BadState{"UnknownBaud", 12345, 8, 0, 0},
                                           BadState{"ZeroBaud", 0, 8, 0, 0},
                                           BadState{"NineBits", 9600, 9, 0, 0},
                                           BadState{"FourBits", 9600, 4, 0, 0},
                                           BadState{"ParityFive", 9600, 8, 5, 0},
                                           BadState{"OneAndAHalfWithEight", 9600, 8, 0, 1},
                                           BadState{"TwoWithFive", 9600, 5, 0, 2},
                                           BadState{"StopThree", 9600, 8, 0, 3}),
                         [](const auto& info) { return info.param.name; });

struct EscapeRow {
    std::string name;
    std::uint32_t func;
    int error;
};

class PosixCommEscape : public PosixComm, public ::testing::WithParamInterface<EscapeRow> {};

TEST_P(PosixCommEscape, FailsOnAPtyWithItsReason) {
    const CommHandle h = openCom3();
    comm->SetLastError(0);
    EXPECT_FALSE(comm->EscapeCommFunction(h, GetParam().func));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(GetParam().error));
    EXPECT_TRUE(comm->CloseHandle(h));
}

// Three kinds of refusal: the line codes fail with the pty's own ENOTTY, the device reset is not
// supported by this backend, and 99 is no known code.
INSTANTIATE_TEST_SUITE_P(Table, PosixCommEscape,
                         ::testing::Values(EscapeRow{"SetRts", platform::SETRTS, ENOTTY},
                                           EscapeRow{"ClrRts", platform::CLRRTS, ENOTTY},
                                           EscapeRow{"SetDtr", platform::SETDTR, ENOTTY},
                                           EscapeRow{"ClrDtr", platform::CLRDTR, ENOTTY},
                                           EscapeRow{"ResetDev", platform::RESETDEV, ENOTSUP},
                                           EscapeRow{"Unknown", 99, EINVAL}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PosixComm, ModemStatusFailsOnAPtyWithEnotty) {
    const CommHandle h = openCom3();
    std::uint32_t status = 0;
    EXPECT_FALSE(comm->GetCommModemStatus(h, status));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(ENOTTY));
    EXPECT_TRUE(comm->CloseHandle(h));
}

TEST_F(PosixComm, QueueCountsReadAndPurge) {
    const CommHandle h = openCom3();
    ASSERT_TRUE(comm->SetCommState(h, dcb8N1()));
    ASSERT_TRUE(comm->SetupComm(h, 1024, 1024));
    ASSERT_TRUE(pty.writeMaster({'a', 'b', 'c'}));
    ASSERT_TRUE(pty.waitSlaveInput(3));
    // Starts at 99 so that the 0 checked below must have been written by ClearCommError.
    std::uint32_t errors = 99;
    platform::COMSTAT stat;
    ASSERT_TRUE(comm->ClearCommError(h, errors, stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 3u);
    EXPECT_EQ(stat.cbOutQue, 0u);

    std::uint8_t buffer[2] = {0, 0};
    std::uint32_t read = 0;
    // Two of the three bytes are taken, so 'c' is still queued and gives the purge below something
    // to remove.
    ASSERT_TRUE(comm->ReadFile(h, buffer, 2, read));
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'b');

    ASSERT_TRUE(comm->PurgeComm(h, platform::PURGE_RXCLEAR | platform::PURGE_TXCLEAR));
    ASSERT_TRUE(comm->ClearCommError(h, errors, stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    // A bit outside the known purge flags is refused as a bad argument instead of being ignored.
    EXPECT_FALSE(comm->PurgeComm(h, 0x100));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EINVAL));
    EXPECT_TRUE(comm->CloseHandle(h));
}

TEST_F(PosixComm, AReadEndsAtItsTimeoutWithWhatArrived) {
    const CommHandle h = openCom3();
    ASSERT_TRUE(comm->SetCommState(h, dcb8N1()));
    // The total read timeout is the multiplier times the bytes wanted plus the constant, here 0 *
    // 2 + 1 = 1 ms.
    ASSERT_TRUE(comm->SetCommTimeouts(h, {.ReadIntervalTimeout = 0,
                                          .ReadTotalTimeoutMultiplier = 0,
                                          .ReadTotalTimeoutConstant = 1,
                                          .WriteTotalTimeoutMultiplier = 0,
                                          .WriteTotalTimeoutConstant = 0}));
    std::uint8_t buffer[2] = {0, 0};
    std::uint32_t read = 7;
    const auto start = std::chrono::steady_clock::now();
    // Running out of time is no failure: the call gives true and sets the count, here from 7 to 0.
    // With one of two bytes waiting it gives true and 1.
    EXPECT_TRUE(comm->ReadFile(h, buffer, 2, read));
    EXPECT_EQ(read, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    ASSERT_TRUE(pty.writeMaster({'z'}));
    ASSERT_TRUE(pty.waitSlaveInput(1));
    EXPECT_TRUE(comm->ReadFile(h, buffer, 2, read));
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(buffer[0], 'z');

    // Interval MAXDWORD without totals: at once, with what is there.
    ASSERT_TRUE(comm->SetCommTimeouts(h, {.ReadIntervalTimeout = 0xFFFFFFFFu,
                                          .ReadTotalTimeoutMultiplier = 0,
                                          .ReadTotalTimeoutConstant = 0,
                                          .WriteTotalTimeoutMultiplier = 0,
                                          .WriteTotalTimeoutConstant = 0}));
    EXPECT_TRUE(comm->ReadFile(h, buffer, 2, read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(comm->CloseHandle(h));
}

TEST_F(PosixComm, WriteFileReachesTheMaster) {
    const CommHandle h = openCom3();
    ASSERT_TRUE(comm->SetCommState(h, dcb8N1()));
    // The 0x0A in the middle is the telling byte: a terminal with output processing on could send
    // it as 0D 0A.
    const std::uint8_t bytes[] = {0x70, 0x0A, 0x6D};
    std::uint32_t written = 0;
    ASSERT_TRUE(comm->WriteFile(h, bytes, 3, written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(pty.readMaster(), (std::vector<std::uint8_t>{0x70, 0x0A, 0x6D})) << "raw: no CR added";
    EXPECT_TRUE(comm->CloseHandle(h));
}

TEST_F(PosixComm, UnknownAndClosedHandlesFailWithEbadf) {
    const CommHandle h = openCom3();
    // From here on h is a number that was valid once; each call has to find it closed before
    // touching any descriptor.
    ASSERT_TRUE(comm->CloseHandle(h));
    DCB dcb;
    std::uint32_t n = 0;
    std::uint8_t byte = 0;
    EXPECT_FALSE(comm->GetCommState(h, dcb));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EBADF));
    // Reset before each further call, or the EBADF of the one before would satisfy the next check.
    comm->SetLastError(0);
    EXPECT_FALSE(comm->WriteFile(h, &byte, 1, n));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EBADF));
    comm->SetLastError(0);
    EXPECT_FALSE(comm->CloseHandle(h));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EBADF));
    comm->SetLastError(0);
    EXPECT_FALSE(comm->SetupComm(12345, 1024, 1024));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(EBADF));
}

TEST_F(PosixComm, ClosingTheInvalidHandleSucceedsAndKeepsTheLastError) {
    // A caller may close the invalid handle a failed open gave it and still read why that open
    // failed.
    comm->SetLastError(ENOENT);
    EXPECT_TRUE(comm->CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(ENOENT));
}

TEST_F(PosixComm, ASuccessfulCallLeavesTheLastError) {
    const CommHandle h = openCom3();
    comm->SetLastError(42);
    DCB dcb;
    EXPECT_TRUE(comm->GetCommState(h, dcb));
    // On a pty the line ioctls inside this call fail with ENOTTY, and even that must not replace
    // the 42.
    EXPECT_TRUE(comm->SetCommState(h, dcb8N1()));
    EXPECT_TRUE(comm->CloseHandle(h));
    EXPECT_EQ(comm->GetLastError(), 42u);
}

TEST_F(PosixComm, TheBackendClosesWhatIsStillOpenWhenItEnds) {
    const std::size_t before = test::openDescriptorCount();
    {
        auto owner = test::commOnPty(pty, 3);
        // The handle is not kept, so nothing but the end of owner can close this port.
        EXPECT_NE(owner->CreateFileW(L"\\\\.\\COM3"), kInvalid);
        EXPECT_EQ(test::openDescriptorCount(), before + 1);
    }
    EXPECT_EQ(test::openDescriptorCount(), before);
    // And the exclusive mode went with it.
    const CommHandle h = openCom3();
    EXPECT_TRUE(comm->CloseHandle(h));
}

}  // namespace
}  // namespace korvanta
