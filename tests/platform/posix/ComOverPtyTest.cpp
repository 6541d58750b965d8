// TCOM over the termios backend, with a pseudo-terminal as the port: the line it sets up, the
// bytes it sends and reads, and how it fails.
#include <gtest/gtest.h>

#include <termios.h>

#include <cerrno>
#include <cstring>

#include "output/Com.h"
#include "tests/platform/posix/PtyHelpers.h"
#include "tests/support/output/PtyPair.h"

namespace korvanta {
namespace {

// Runs TCOM on the termios backend with COM3 as the slave of a pseudo-terminal, so that line
// settings and bytes can be checked from the other end. Each test opens the port itself; what TCOM
// sends is read at the master, and what the master writes is waited for on the slave before TCOM
// looks at it. The members build on one another in order: the pty gives the backend its path, and
// the backend serves TCOM. They are destroyed in reverse, so TCOM's destructor still has a backend
// to close its port through.
class ComOverPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()) << pty.error(); }

    test::PtyPair pty;
    std::unique_ptr<platform::CommApi> comm = test::commOnPty(pty, 3);
    TCOM com{*comm};
};

TEST_F(ComOverPty, OpenSetsTheSlaveTo9600N81Raw) {
    // The slave has to start in canonical mode, or the raw checks below could pass without Open
    // having done anything.
    ASSERT_NE(pty.slaveTermios().c_lflag & ICANON, 0u);
    ASSERT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED)) << std::strerror(static_cast<int>(com.Error()));
    EXPECT_TRUE(com.IsOpen());
    EXPECT_EQ(com.ComNo(), 3);
    EXPECT_EQ(com.Error(), 0u);
    const termios t = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u) << "no parity";
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u) << "one stop bit";
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << "no flow control";
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << "raw";
}

TEST_F(ComOverPty, SendOfPWithLengthOnePutsExactly0x70AtTheMaster) {
    ASSERT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
    EXPECT_TRUE(com.Send(u"p", 1));
    EXPECT_EQ(pty.readMaster(), std::vector<std::uint8_t>{0x70});
    // The one-character overload sends the whole char16_t, low byte first: 0x006D goes out as 6D
    // 00, while length 1 above kept u"p" to the single byte 70.
    EXPECT_TRUE(com.Send(char16_t{0x6D}));
    EXPECT_EQ(pty.readMaster(), (std::vector<std::uint8_t>{0x6D, 0x00}));
}

TEST_F(ComOverPty, GetCharLeavesASingleByteAndReadsTwoLowByteFirst) {
    ASSERT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
    char16_t c = u'x';
    EXPECT_FALSE(com.GetChar(c)) << "nothing waiting";

    ASSERT_TRUE(pty.writeMaster({0x41}));
    ASSERT_TRUE(pty.waitSlaveInput(1));
    // GetChar takes a whole char16_t or nothing: with one byte waiting it gives false and leaves
    // both c and the queue as they were. Once 0x42 follows, the pair 41 42 becomes 0x4241.
    EXPECT_FALSE(com.GetChar(c));
    EXPECT_EQ(c, u'x');
    EXPECT_EQ(com.InBufUsed(), 1u) << "the byte stays in the queue";

    ASSERT_TRUE(pty.writeMaster({0x42}));
    ASSERT_TRUE(pty.waitSlaveInput(2));
    EXPECT_TRUE(com.GetChar(c));
    EXPECT_EQ(c, char16_t{0x4241});
    EXPECT_EQ(com.InBufUsed(), 0u);
}

TEST_F(ComOverPty, AnAbsentPortGivesFalseWithENOENT) {
    // Only number 3 leads to the pty; 4 gets a path that does not exist, hence ENOENT.
    EXPECT_FALSE(com.Open(4, RTS_DISABLED, DTR_DISABLED));
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.Error(), static_cast<std::uint32_t>(ENOENT));
}

TEST_F(ComOverPty, ASecondObjectOnAnOpenPortGivesFalseWithEBUSY) {
    ASSERT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
    TCOM second(*comm);
    EXPECT_FALSE(second.Open(3, RTS_DISABLED, DTR_DISABLED));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Error(), static_cast<std::uint32_t>(EBUSY));
    EXPECT_TRUE(com.Send(u"p", 1)) << "the first one keeps working";
    EXPECT_EQ(pty.readMaster(), std::vector<std::uint8_t>{0x70});

    com.Close();
    EXPECT_FALSE(com.IsOpen());
    EXPECT_TRUE(second.Open(3, RTS_DISABLED, DTR_DISABLED)) << "free again once closed";
}

TEST_F(ComOverPty, LineControlOnAPtyFailsWithEnottyWhileTheModesReadBack) {
    ASSERT_TRUE(com.Open(3, RTS_ENABLED, DTR_ENABLED)) << "the lines are best effort at open";
    EXPECT_TRUE(com.RTS());
    EXPECT_TRUE(com.DTR());
    // Cleared so that the ENOTTY below comes from SetRTS and not from an earlier call.
    comm->SetLastError(0);
    com.SetRTS(false);
    EXPECT_EQ(comm->GetLastError(), static_cast<std::uint32_t>(ENOTTY));
    EXPECT_FALSE(com.CTS()) << "the modem status cannot be read on a pty";
    EXPECT_FALSE(com.DCD());
    com.Reset();
    EXPECT_EQ(com.Error(), static_cast<std::uint32_t>(ENOTSUP));
}

TEST_F(ComOverPty, FlushesAndQueueCounts) {
    ASSERT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
    ASSERT_TRUE(pty.writeMaster({1, 2, 3}));
    ASSERT_TRUE(pty.waitSlaveInput(3));
    EXPECT_EQ(com.InBufUsed(), 3u);
    EXPECT_EQ(com.OutBufUsed(), 0u);
    EXPECT_TRUE(com.RxFlush());
    EXPECT_EQ(com.InBufUsed(), 0u);
    EXPECT_TRUE(com.TxFlush());
}

TEST_F(ComOverPty, TheDestructorClosesThePort) {
    // The fixture's own descriptors are already in this count, so the open port shows as exactly
    // one more.
    const std::size_t before = test::openDescriptorCount();
    {
        TCOM scoped(*comm);
        ASSERT_TRUE(scoped.Open(3, RTS_DISABLED, DTR_DISABLED));
        EXPECT_EQ(test::openDescriptorCount(), before + 1);
    }
    EXPECT_EQ(test::openDescriptorCount(), before);
    EXPECT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
}

}  // namespace
}  // namespace korvanta
