// TCOM over the kernel32 backend, against Wine's serial driver on a pseudo-terminal as COM5.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "output/Com.h"
#include "platform/windows/Win32.h"
#include "tests/windows/LinuxSide.h"

namespace korvanta {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kErrorFileNotFound = 2;

class Win32ComTest : public wintest::PtyComPort {
protected:
    // Bytes from the line reach the Windows queue asynchronously; waits until `count` are there.
    std::uint32_t waitForInput(TCOM& com, std::uint32_t count) {
        std::uint32_t waiting = com.InBufUsed();
        for (int i = 0; i < 200 && waiting < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            waiting = com.InBufUsed();
        }
        return waiting;
    }
    std::unique_ptr<platform::CommApi> comm = platform::createWin32Comm();
};

TEST_F(Win32ComTest, OpenSetsTheLineTo9600EightNoneOneWithoutFlowControl) {
    TCOM com(*comm);
    ASSERT_TRUE(com.Open(comNo, RTS_DISABLED, DTR_DISABLED)) << "error " << com.Error();
    EXPECT_TRUE(com.IsOpen());
    EXPECT_EQ(com.Error(), 0u);
    EXPECT_EQ(com.ComNo(), comNo);

    const auto seen = line->attr();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.at("ospeed"), 9600);
    EXPECT_EQ(seen.at("ispeed"), 9600);
    EXPECT_EQ(seen.at("csize"), 8);
    EXPECT_EQ(seen.at("parenb"), 0);
    EXPECT_EQ(seen.at("cstopb"), 0) << "one stop bit";
    EXPECT_EQ(seen.at("crtscts"), 0) << "no RTS/CTS handshake";
    EXPECT_EQ(seen.at("icanon"), 0);
}

TEST_F(Win32ComTest, RtsHandshakeReachesTheLine) {
    TCOM com(*comm);
    ASSERT_TRUE(com.Open(comNo, RTS_HANDSHAKE, DTR_DISABLED)) << "error " << com.Error();
    EXPECT_EQ(line->attr().at("crtscts"), 1);
}

TEST_F(Win32ComTest, SendOfPWithLengthOneWritesTheSingleByte0x70) {
    TCOM com(*comm);
    ASSERT_TRUE(com.Open(comNo, RTS_DISABLED, DTR_DISABLED)) << "error " << com.Error();
    const char16_t text[] = u"p";
    EXPECT_TRUE(com.Send(text, 1));
    EXPECT_EQ(com.Error(), 0u);
    EXPECT_EQ(line->read(1000), Bytes{0x70});

    EXPECT_TRUE(com.Send(u'\x6D'));  // one 16-bit character: two bytes, low byte first
    EXPECT_EQ(line->read(1000), (Bytes{0x6D, 0x00}));
}

TEST_F(Win32ComTest, GetCharReadsTwoWaitingBytesAndLeavesASingleOne) {
    TCOM com(*comm);
    ASSERT_TRUE(com.Open(comNo, RTS_DISABLED, DTR_DISABLED)) << "error " << com.Error();

    ASSERT_TRUE(line->write({0x41}));
    ASSERT_EQ(waitForInput(com, 1), 1u);
    char16_t c = u'?';
    EXPECT_FALSE(com.GetChar(c));
    EXPECT_EQ(c, u'?');
    EXPECT_EQ(com.InBufUsed(), 1u) << "the single byte stays queued";

    ASSERT_TRUE(line->write({0x42}));
    ASSERT_EQ(waitForInput(com, 2), 2u);
    EXPECT_TRUE(com.GetChar(c));
    EXPECT_EQ(c, char16_t{0x4241}) << "low byte first";
    EXPECT_EQ(com.InBufUsed(), 0u);
    EXPECT_EQ(com.Error(), 0u);
}

TEST_F(Win32ComTest, RxFlushEmptiesTheInputQueue) {
    TCOM com(*comm);
    ASSERT_TRUE(com.Open(comNo, RTS_DISABLED, DTR_DISABLED)) << "error " << com.Error();
    ASSERT_TRUE(line->write({1, 2, 3}));
    ASSERT_EQ(waitForInput(com, 3), 3u);
    EXPECT_TRUE(com.RxFlush());
    EXPECT_EQ(com.InBufUsed(), 0u);
    EXPECT_TRUE(com.TxFlush());
    EXPECT_EQ(com.OutBufUsed(), 0u);
}

// A pty has no modem lines: Wine answers the modem status and the line escapes with
// ERROR_NOT_SUPPORTED, so the line reads are false; the open port stays usable.
TEST_F(Win32ComTest, ModemLinesReadFalseOnAPty) {
    TCOM com(*comm);
    ASSERT_TRUE(com.Open(comNo, RTS_DISABLED, DTR_DISABLED)) << "error " << com.Error();
    EXPECT_FALSE(com.CTS());
    EXPECT_FALSE(com.DSR());
    EXPECT_FALSE(com.RI());
    EXPECT_FALSE(com.DCD());
    com.SetRTS(true);
    com.SetDTR(true);
    EXPECT_EQ(com.Error(), 0u) << "line writes record nothing";
    EXPECT_TRUE(com.IsOpen());
    const char16_t text[] = u"m";
    EXPECT_TRUE(com.Send(text, 1));
    EXPECT_EQ(line->read(1000), Bytes{0x6D});
}

TEST_F(Win32ComTest, ClosedOnDestructionSoThePortOpensAgain) {
    {
        TCOM com(*comm);
        ASSERT_TRUE(com.TestComPortAvailable(comNo)) << "error " << com.Error();
        EXPECT_TRUE(com.IsOpen());
    }
    TCOM again(*comm);
    EXPECT_TRUE(again.Open(comNo, RTS_DISABLED, DTR_DISABLED)) << "error " << again.Error();
    again.Close();
    EXPECT_FALSE(again.IsOpen());
}

TEST(Win32Com, AnAbsentPortFailsWithFileNotFound) {
    auto comm = platform::createWin32Comm();
    TCOM com(*comm);
    EXPECT_FALSE(com.Open(42, RTS_DISABLED, DTR_DISABLED));
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.Error(), kErrorFileNotFound);
    const char16_t text[] = u"p";
    EXPECT_FALSE(com.Send(text, 1));
}

}  // namespace
}  // namespace korvanta
