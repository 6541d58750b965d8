// TCOM against the scripted comm seam: the DCB it writes, its call sequences, the
// error it records, and the rules for a closed object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/Com.h"
#include "tests/support/output/ScriptedComm.h"

namespace korvanta {
namespace {

using test::CommOp;
using test::ScriptedComm;

// These numbers go into the port's DCB. An RTS mode lands in bits 12 and 13 of the flag word and a
// DTR mode in bits 4 and 5, so RTS_HANDSHAKE (2) gives 0x2000 and DTR_ENABLED (1) gives 0x10.
// Parity and stop bits are written as they stand. Renumbering an enumerator would change what the
// port is told.
static_assert(RTS_DISABLED == 0 && RTS_ENABLED == 1 && RTS_HANDSHAKE == 2 && RTS_TOGGLE == 3);
static_assert(DTR_DISABLED == 0 && DTR_ENABLED == 1 && DTR_HANDSHAKE == 2);
static_assert(NOPARITY == 0 && ODDPARITY == 1 && EVENPARITY == 2 && MARKPARITY == 3 && SPACEPARITY == 4);
static_assert(ONESTOPBIT == 0 && ONE5STOPBITS == 1 && TWOSTOPBITS == 2);

// The scripted comm is declared before the object that calls it. Members are destroyed in reverse
// order, so the destructor of an open TCOM can still close its handle through it.
class ComTest : public ::testing::Test {
protected:
    ScriptedComm comm;
    TCOM com{comm};

    // Makes the object's recorded error non-zero through a failed open.
    void failAnOpen(std::uint32_t code) {
        // The failure is used up by the next call of this kind, so a later open in the same test
        // can succeed.
        comm.failNext(CommOp::CreateFileW, code);
        ASSERT_FALSE(com.Open(1, RTS_DISABLED, DTR_DISABLED));
        ASSERT_EQ(com.Error(), code);
        // Forgetting the calls here lets a test claim that nothing at all was called afterwards.
        comm.calls.clear();
    }
    // Leaves port 3 open with an empty call list, so the sequences and counts a test checks begin
    // after the open. A fatal assertion in here ends only this helper, not the test that called
    // it.
    void open() {
        ASSERT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
        comm.calls.clear();
    }
};

TEST_F(ComTest, ANewObjectHasTheDefaultsAndTouchesNothing) {
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.Baud(), 9600);
    EXPECT_EQ(com.Databits(), 8);
    EXPECT_EQ(com.Parity(), NOPARITY);
    EXPECT_EQ(com.Stopbits(), ONESTOPBIT);
    EXPECT_EQ(com.Error(), 0u);
    // 0 stands for "no port opened yet".
    EXPECT_EQ(com.ComNo(), 0);
    EXPECT_TRUE(comm.calls.empty());
}

TEST_F(ComTest, OpenRunsItsSequence) {
    ASSERT_TRUE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
    // The list is exact, so an extra call fails it too. The last-error code is cleared first and
    // sampled last, because that final sample decides whether the open counts as good.
    EXPECT_EQ(comm.ops(), (std::vector<CommOp>{CommOp::SetLastError, CommOp::CreateFileW,
                                               CommOp::GetCommState, CommOp::SetCommState,
                                               CommOp::SetupComm, CommOp::SetCommTimeouts,
                                               CommOp::GetLastError}));
    // The device prefix is needed for port numbers above 9; it is used for the small ones as well.
    EXPECT_EQ(comm.last(CommOp::CreateFileW)->path, L"\\\\.\\COM3");
    const test::CommCall& setup = *comm.last(CommOp::SetupComm);
    EXPECT_EQ(setup.value, 1024u);
    EXPECT_EQ(setup.value2, 1024u);
    // With only the read constant set, a read gives up after 1 ms in total. The zeros for writing
    // mean that a write has no time limit.
    EXPECT_EQ(comm.last(CommOp::SetCommTimeouts)->timeouts,
              (platform::COMMTIMEOUTS{.ReadIntervalTimeout = 0,
                                      .ReadTotalTimeoutMultiplier = 0,
                                      .ReadTotalTimeoutConstant = 1,
                                      .WriteTotalTimeoutMultiplier = 0,
                                      .WriteTotalTimeoutConstant = 0}));
    EXPECT_TRUE(com.IsOpen());
    EXPECT_EQ(com.ComNo(), 3);
    EXPECT_EQ(com.Error(), 0u);
}

TEST_F(ComTest, OpenWritesTheLineSettingsAndKeepsEveryOtherMemberThePortReported) {
    ASSERT_TRUE(com.Open(12, RTS_DISABLED, DTR_DISABLED));
    // Starting from the DCB the port reports means that a change to any member other than the five
    // set below breaks the comparison.
    platform::DCB expected = ScriptedComm::defaultDcb();
    expected.BaudRate = 9600;
    expected.ByteSize = 8;
    expected.Parity = 0;
    expected.StopBits = 0;
    expected.Flags = 0x0000CFC3u;
    EXPECT_EQ(comm.last(CommOp::SetCommState)->dcb, expected);
    EXPECT_EQ(comm.last(CommOp::CreateFileW)->path, L"\\\\.\\COM12");
}

TEST_F(ComTest, ChangedPropertiesTakeEffectAtTheNextOpen) {
    com.SetBaud(19200);
    com.SetDatabits(7);
    com.SetParity(MARKPARITY);
    com.SetStopbits(TWOSTOPBITS);
    // The setters only store their values; the port hears of them when Open writes the DCB.
    EXPECT_TRUE(comm.calls.empty());
    ASSERT_TRUE(com.Open(1, RTS_DISABLED, DTR_DISABLED));
    const platform::DCB& dcb = comm.last(CommOp::SetCommState)->dcb;
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 7);
    EXPECT_EQ(dcb.Parity, 3);
    EXPECT_EQ(dcb.StopBits, 2);
}

// ---- The flag word for every RTS and DTR mode ----------------------------------------------

struct FlagRow {
    TRTSMode rts;
    TDTRMode dtr;
    // Two starting words tell clearing from setting: this one shows which bits survive the masks,
    // the next one which bits the modes add. For RTS_HANDSHAKE with DTR_DISABLED, 0xCFC3 | 0x2004
    // = 0xEFC7 here and 0x2004 alone there.
    std::uint32_t fromAllSet;  // the port reported every flag bit set
    std::uint32_t fromNone;    // the port reported no flag bit set
    // The two properties differ: RTS reads true for each mode but disabled, while DTR looks at bit
    // 0x10 alone and so reads false for handshake (0x20).
    bool rtsRead, dtrRead;     // the RTS and DTR properties afterwards
};

class FlagWordRows : public ComTest, public ::testing::WithParamInterface<FlagRow> {};

TEST_P(FlagWordRows, OpenMasksAndSetsTheFlagWord) {
    const FlagRow& row = GetParam();
    comm.portDcb.Flags = 0xFFFFFFFFu;
    ASSERT_TRUE(com.Open(1, row.rts, row.dtr));
    EXPECT_EQ(comm.last(CommOp::SetCommState)->dcb.Flags, row.fromAllSet);
    // Both reads ask for the port's current DCB, so they see the word that Open has just set and
    // not the all-ones word from the start of the test.
    EXPECT_EQ(com.RTS(), row.rtsRead);
    EXPECT_EQ(com.DTR(), row.dtrRead);

    // A second object on its own port is needed because Open on the object that is already open
    // would write no DCB.
    ScriptedComm fresh;
    fresh.portDcb.Flags = 0;
    TCOM other(fresh);
    ASSERT_TRUE(other.Open(1, row.rts, row.dtr));
    EXPECT_EQ(fresh.last(CommOp::SetCommState)->dcb.Flags, row.fromNone);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlagWordRows,
    ::testing::Values(
        // 0xFFFFFFFF & 0xCFFB & 0xFFC7 = 0xCFC3; then fRtsControl (0x3000), fOutxCtsFlow (0x4),
        // fDtrControl (0x30), fOutxDsrFlow (0x8) as the modes say.
        FlagRow{RTS_DISABLED, DTR_DISABLED, 0xCFC3, 0x0000, false, false},
        FlagRow{RTS_DISABLED, DTR_ENABLED, 0xCFD3, 0x0010, false, true},
        FlagRow{RTS_DISABLED, DTR_HANDSHAKE, 0xCFEB, 0x0028, false, false},
        FlagRow{RTS_ENABLED, DTR_DISABLED, 0xDFC3, 0x1000, true, false},
        FlagRow{RTS_ENABLED, DTR_ENABLED, 0xDFD3, 0x1010, true, true},
        FlagRow{RTS_ENABLED, DTR_HANDSHAKE, 0xDFEB, 0x1028, true, false},
        FlagRow{RTS_HANDSHAKE, DTR_DISABLED, 0xEFC7, 0x2004, true, false},
        FlagRow{RTS_HANDSHAKE, DTR_ENABLED, 0xEFD7, 0x2014, true, true},
        FlagRow{RTS_HANDSHAKE, DTR_HANDSHAKE, 0xEFEF, 0x202C, true, false},
        FlagRow{RTS_TOGGLE, DTR_DISABLED, 0xFFC3, 0x3000, true, false},
        FlagRow{RTS_TOGGLE, DTR_ENABLED, 0xFFD3, 0x3010, true, true},
        FlagRow{RTS_TOGGLE, DTR_HANDSHAKE, 0xFFEB, 0x3028, true, false}));

TEST_F(ComTest, RtsHandshakeWithDtrDisabled) {
    comm.portDcb.Flags = 0x0000001Bu;  // fBinary, fParity, fOutxDsrFlow, fDtrControl enable
    // Worked through: 0x1B loses 0x18 to the masks and keeps 0x03, then RTS handshake adds 0x2004,
    // which makes 0x2007. The old DTR and DSR bits must not survive.
    ASSERT_TRUE(com.Open(1, RTS_HANDSHAKE, DTR_DISABLED));
    const std::uint32_t flags = comm.last(CommOp::SetCommState)->dcb.Flags;
    EXPECT_EQ((flags >> 12) & 3u, 2u) << "fRtsControl";
    EXPECT_NE(flags & 0x4u, 0u) << "fOutxCtsFlow";
    EXPECT_EQ((flags >> 4) & 3u, 0u) << "fDtrControl";
    EXPECT_EQ(flags & 0x8u, 0u) << "fOutxDsrFlow";
    EXPECT_EQ(flags & 0x3u, 0x3u) << "the other bits stay";
}

// ---- Each failing step of Open -------------------------------------------------------------

struct FailRow {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    CommOp failing;
    std::uint32_t code;
    std::vector<CommOp> sequence;  // without the last-error calls
};

class OpenFailureRows : public ComTest, public ::testing::WithParamInterface<FailRow> {};

// Whichever step fails, the steps after it are skipped, the handle is closed, and the code of the
// failing step is what Error() reports, even though CloseHandle ran after it.
TEST_P(OpenFailureRows, LeavesTheObjectClosedWithTheErrorRecorded) {
    const FailRow& row = GetParam();
    comm.failNext(row.failing, row.code);
    EXPECT_FALSE(com.Open(4, RTS_DISABLED, DTR_DISABLED));
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.Error(), row.code);
    EXPECT_TRUE(comm.open.empty()) << "the handle was closed again";
    EXPECT_EQ(comm.opsWithoutLastError(), row.sequence);
    // Closed means closed: sending is refused without a call.
    comm.calls.clear();
    EXPECT_FALSE(com.Send(u'p'));
    EXPECT_TRUE(comm.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailureRows,
    ::testing::Values(
        FailRow{"Create", CommOp::CreateFileW, ScriptedComm::ERROR_FILE_NOT_FOUND,
                {CommOp::CreateFileW, CommOp::CloseHandle}},
        FailRow{"GetState", CommOp::GetCommState, 31,
                {CommOp::CreateFileW, CommOp::GetCommState, CommOp::CloseHandle}},
        FailRow{"SetState", CommOp::SetCommState, ScriptedComm::ERROR_INVALID_PARAMETER,
                {CommOp::CreateFileW, CommOp::GetCommState, CommOp::SetCommState, CommOp::CloseHandle}},
        FailRow{"SetUp", CommOp::SetupComm, ScriptedComm::ERROR_INVALID_PARAMETER,
                {CommOp::CreateFileW, CommOp::GetCommState, CommOp::SetCommState, CommOp::SetupComm,
                 CommOp::CloseHandle}},
        // Its result is not examined, but its error code still counts.
        FailRow{"Timeouts", CommOp::SetCommTimeouts, 1117,
                {CommOp::CreateFileW, CommOp::GetCommState, CommOp::SetCommState, CommOp::SetupComm,
                 CommOp::SetCommTimeouts, CommOp::CloseHandle}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ComTest, AFailedCreateKeepsTheInvalidHandleAndClosesThatValue) {
    comm.failNext(CommOp::CreateFileW, ScriptedComm::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(com.Open(2, RTS_DISABLED, DTR_DISABLED));
    // CloseHandle is called even though no handle was obtained, and it is given the invalid value
    // itself.
    EXPECT_EQ(comm.last(CommOp::CloseHandle)->handle, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(com.ComNo(), 0) << "only an open that got a handle stores the number";
}

// ---- The mend: a stale last-error code ------------------------------------------------------

TEST_F(ComTest, AStaleLastErrorFromAnEarlierCallDoesNotFailAGoodPort) {
    // An earlier call on the closed object failed and left its code behind.
    EXPECT_EQ(com.InBufUsed(), 0u);
    // Unlike Send, the queue count does call the port on a closed object, and that call leaves the
    // invalid-handle code behind. Without the reset at the start of Open, the final sample would
    // pick it up and fail a good port.
    ASSERT_EQ(comm.lastError, ScriptedComm::ERROR_INVALID_HANDLE);
    EXPECT_TRUE(com.Open(5, RTS_DISABLED, DTR_DISABLED));
    EXPECT_TRUE(com.IsOpen());
    EXPECT_EQ(com.Error(), 0u);
    // Index 0 is the call made by InBufUsed, so the calls of Open start at index 1.
    const test::CommCall& first = comm.calls[1];
    EXPECT_EQ(first.op, CommOp::SetLastError);
    EXPECT_EQ(first.value, 0u);
    EXPECT_EQ(comm.calls[2].op, CommOp::CreateFileW);
}

TEST_F(ComTest, OpenOnAnOpenObjectOnlySamplesTheLastError) {
    open();
    // The new number and modes are ignored while the port is open: it stays COM 3 and no DCB is
    // written.
    EXPECT_TRUE(com.Open(9, RTS_ENABLED, DTR_ENABLED));
    EXPECT_EQ(comm.ops(), std::vector<CommOp>{CommOp::GetLastError});
    EXPECT_EQ(com.ComNo(), 3);

    comm.calls.clear();
    // The sample cannot tell whose failure it sees, so any code other than zero costs the open
    // port its handle.
    comm.lastError = 1167;  // a code left behind while open: this Open closes the port
    EXPECT_FALSE(com.Open(3, RTS_DISABLED, DTR_DISABLED));
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.Error(), 1167u);
    EXPECT_EQ(comm.opsWithoutLastError(), std::vector<CommOp>{CommOp::CloseHandle});
}

TEST_F(ComTest, TestComPortAvailableIsOpenWithBothLinesDisabledAndStaysOpen) {
    comm.portDcb.Flags = 0xFFFFFFFFu;
    EXPECT_TRUE(com.TestComPortAvailable(6));
    // The check does not close the port again; whoever calls it holds an open port until Close or
    // the destructor.
    EXPECT_TRUE(com.IsOpen());
    EXPECT_EQ(comm.last(CommOp::SetCommState)->dcb.Flags, 0xCFC3u);
    EXPECT_EQ(comm.last(CommOp::CreateFileW)->path, L"\\\\.\\COM6");
}

// ---- Closed-object rules -------------------------------------------------------------------

TEST_F(ComTest, SendAndGetCharOnAClosedObjectReturnFalseWithoutTouchingError) {
    failAnOpen(ScriptedComm::ERROR_FILE_NOT_FOUND);
    const char16_t text[] = u"p";
    // The preset value shows that a refused read leaves the caller's variable alone.
    char16_t c = u'x';
    EXPECT_FALSE(com.Send(u'p'));
    EXPECT_FALSE(com.Send(text, 1));
    EXPECT_FALSE(com.GetChar(c));
    EXPECT_EQ(c, u'x');
    EXPECT_EQ(com.Error(), ScriptedComm::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(comm.calls.empty());
}

TEST_F(ComTest, FlushesOnAClosedObjectAnswerFromTheRecordedError) {
    // With nothing recorded the answer is true although nothing was purged; after a failed open
    // the same calls answer false.
    EXPECT_TRUE(com.RxFlush());
    EXPECT_TRUE(com.TxFlush());
    failAnOpen(ScriptedComm::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(com.RxFlush());
    EXPECT_FALSE(com.TxFlush());
    EXPECT_EQ(comm.count(CommOp::PurgeComm), 0u);
}

TEST_F(ComTest, ModemLinesOfAClosedObjectReadFalseWithoutACall) {
    // All four line bits are set, so a read that did reach the port would return true.
    comm.modemStatus = 0xF0;
    EXPECT_FALSE(com.CTS());
    EXPECT_FALSE(com.DSR());
    EXPECT_FALSE(com.RI());
    EXPECT_FALSE(com.DCD());
    EXPECT_EQ(comm.count(CommOp::GetCommModemStatus), 0u);
}

TEST_F(ComTest, QueueCountsOfAClosedObjectAreZero) {
    // Three bytes are waiting, so the zero below comes from the closed object and not from an
    // empty queue.
    comm.rx = {1, 2, 3};
    EXPECT_EQ(com.InBufUsed(), 0u);
    EXPECT_EQ(com.OutBufUsed(), 0u);
}

TEST_F(ComTest, TheDestructorClosesOnlyAnOpenPort) {
    {
        // The inner scopes make the destructor run before the calls are counted.
        TCOM closed(comm);
    }
    EXPECT_EQ(comm.count(CommOp::CloseHandle), 0u);
    {
        TCOM opened(comm);
        ASSERT_TRUE(opened.Open(2, RTS_DISABLED, DTR_DISABLED));
    }
    EXPECT_EQ(comm.count(CommOp::CloseHandle), 1u);
    EXPECT_TRUE(comm.open.empty());
}

// ---- Open object ---------------------------------------------------------------------------

TEST_F(ComTest, CloseSucceedsOrKeepsTheHandleAndRecordsTheErrorEitherWay) {
    open();
    comm.failNext(CommOp::CloseHandle, ScriptedComm::ERROR_INVALID_HANDLE);
    com.Close();
    // A failed close keeps the handle, so a second Close can try again, as it does below.
    EXPECT_TRUE(com.IsOpen());
    EXPECT_EQ(com.Error(), ScriptedComm::ERROR_INVALID_HANDLE);
    com.Close();
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.Error(), ScriptedComm::ERROR_INVALID_HANDLE) << "the code a successful call left";
}

TEST_F(ComTest, SendOfOneCharacterWritesItsTwoBytesLowByteFirst) {
    open();
    EXPECT_TRUE(com.Send(char16_t{0x1234}));
    EXPECT_EQ(comm.tx, (std::vector<std::uint8_t>{0x34, 0x12}));
}

struct SendRow {
    std::u16string text;
    // Counts bytes, not characters, and may cut a character in half: "pm" with 3 sends both bytes
    // of p and only the low byte of m. It must not reach past the text and its terminator.
    std::uint32_t length;
    std::vector<std::uint8_t> bytes;
};

class SendTextRows : public ComTest, public ::testing::WithParamInterface<SendRow> {};

TEST_P(SendTextRows, LengthCountsBytesFromTheStartOfTheText) {
    open();
    EXPECT_TRUE(com.Send(GetParam().text.c_str(), GetParam().length));
    EXPECT_EQ(comm.tx, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, SendTextRows,
                         ::testing::Values(SendRow{u"p", 1, {0x70}}, SendRow{u"m", 1, {0x6D}},
                                           SendRow{u"p", 2, {0x70, 0x00}},
                                           SendRow{u"pm", 3, {0x70, 0x00, 0x6D}},
                                           SendRow{u"\u20AC", 2, {0xAC, 0x20}},
                                           SendRow{u"p", 0, {}}));

TEST_F(ComTest, SendReportsAFailedWriteAndRecordsTheLastErrorEitherWay) {
    open();
    comm.failNext(CommOp::WriteFile, 1117);
    EXPECT_FALSE(com.Send(u"p", 1));
    EXPECT_EQ(com.Error(), 1117u);
    // The result comes from the write itself and not from the recorded code, which still holds the
    // earlier failure.
    EXPECT_TRUE(com.Send(u'p'));
    EXPECT_EQ(com.Error(), 1117u) << "a successful call need not clear the code";
}

TEST_F(ComTest, GetCharNeedsTwoWaitingBytesAndReadsThemLowByteFirst) {
    open();
    char16_t c = u'x';
    EXPECT_FALSE(com.GetChar(c));
    EXPECT_EQ(comm.count(CommOp::ReadFile), 0u);

    comm.rx = {0x41};
    EXPECT_FALSE(com.GetChar(c));
    EXPECT_EQ(comm.rx.size(), 1u) << "a single byte stays in the queue";
    EXPECT_EQ(comm.count(CommOp::ReadFile), 0u);
    EXPECT_EQ(c, u'x');

    // Three bytes now wait: 0x41 and 0x42 become 0x4241, and 0x43 stays behind as half of the next
    // character.
    comm.rx.push_back(0x42);
    comm.rx.push_back(0x43);
    EXPECT_TRUE(com.GetChar(c));
    EXPECT_EQ(c, char16_t{0x4241});
    EXPECT_EQ(comm.last(CommOp::ReadFile)->value, 2u);
    EXPECT_EQ(comm.rx.size(), 1u);
}

TEST_F(ComTest, GetCharRecordsAFailedRead) {
    open();
    comm.rx = {1, 2};
    comm.failNext(CommOp::ReadFile, 998);
    char16_t c = 0;
    EXPECT_FALSE(com.GetChar(c));
    EXPECT_EQ(com.Error(), 998u);
}

TEST_F(ComTest, QueueCounts) {
    open();
    comm.rx = {1, 2, 3};
    comm.outQueue = 5;
    EXPECT_EQ(com.InBufUsed(), 3u);
    EXPECT_EQ(com.OutBufUsed(), 5u);
    // A failed query looks like an empty queue to the caller.
    comm.failNext(CommOp::ClearCommError, 31);
    EXPECT_EQ(com.InBufUsed(), 0u);
}

struct ModemRow {
    std::uint32_t status;
    bool cts, dsr, ri, dcd;
};

class ModemRows : public ComTest, public ::testing::WithParamInterface<ModemRow> {};

TEST_P(ModemRows, EachLineReadsItsStatusBit) {
    open();
    comm.modemStatus = GetParam().status;
    EXPECT_EQ(com.CTS(), GetParam().cts);
    EXPECT_EQ(com.DSR(), GetParam().dsr);
    EXPECT_EQ(com.RI(), GetParam().ri);
    EXPECT_EQ(com.DCD(), GetParam().dcd);
}

INSTANTIATE_TEST_SUITE_P(Table, ModemRows,
                         ::testing::Values(ModemRow{0x00, false, false, false, false},
                                           ModemRow{0x10, true, false, false, false},
                                           ModemRow{0x20, false, true, false, false},
                                           ModemRow{0x40, false, false, true, false},
                                           ModemRow{0x80, false, false, false, true},
                                           ModemRow{0x0F, false, false, false, false},
                                           ModemRow{0xF0, true, true, true, true}));

TEST_F(ComTest, AFailedModemStatusReadsFalse) {
    open();
    comm.modemStatus = 0xF0;
    // Both reads below must meet the failure; failNext would cover only one call.
    comm.failAlways(CommOp::GetCommModemStatus, 31);
    EXPECT_FALSE(com.CTS());
    EXPECT_FALSE(com.DCD());
}

TEST_F(ComTest, LineWritesUseTheEscapeFunctions) {
    open();
    com.SetRTS(true);
    com.SetRTS(false);
    com.SetDTR(true);
    com.SetDTR(false);
    std::vector<std::uint32_t> functions;
    for (const test::CommCall& c : comm.calls)
        if (c.op == CommOp::EscapeCommFunction) functions.push_back(c.value);
    // In call order: set RTS, clear RTS, set DTR, clear DTR.
    EXPECT_EQ(functions, (std::vector<std::uint32_t>{3, 4, 5, 6}));
}

TEST_F(ComTest, LineReadsAreTheConfiguredModesNotTheLevels) {
    open();
    comm.portDcb.Flags = 0x2000;  // RTS handshake
    EXPECT_TRUE(com.RTS());
    comm.portDcb.Flags = 0x0020;  // DTR handshake: bit 0x10 clear
    EXPECT_FALSE(com.DTR());
    comm.failAlways(CommOp::GetCommState, 31);
    // Both modes are now on, so false can only come from the failed GetCommState.
    comm.portDcb.Flags = 0x1010;
    EXPECT_FALSE(com.RTS());
    EXPECT_FALSE(com.DTR());
}

TEST_F(ComTest, ResetUsesResetDevAndRecordsOnlyAFailure) {
    open();
    // A leftover code that a successful Reset must not copy into Error(), unlike Close and Send,
    // which sample it either way.
    comm.lastError = 1167;
    com.Reset();
    EXPECT_EQ(comm.last(CommOp::EscapeCommFunction)->value, 7u);
    EXPECT_EQ(com.Error(), 0u) << "success records nothing";
    comm.failNext(CommOp::EscapeCommFunction, 50);
    com.Reset();
    EXPECT_EQ(com.Error(), 50u);
}

TEST_F(ComTest, FlushesPurgeTheirQueueAndAnswerFromTheLastError) {
    open();
    comm.rx = {1, 2};
    EXPECT_TRUE(com.RxFlush());
    // 8 clears the receive queue and 4, below, the transmit queue. Neither flush asks to abort a
    // running read or write.
    EXPECT_EQ(comm.last(CommOp::PurgeComm)->value, 8u);
    EXPECT_TRUE(comm.rx.empty());
    EXPECT_TRUE(com.TxFlush());
    EXPECT_EQ(comm.last(CommOp::PurgeComm)->value, 4u);
    comm.failNext(CommOp::PurgeComm, 31);
    EXPECT_FALSE(com.TxFlush());
    EXPECT_EQ(com.Error(), 31u);
}

}  // namespace
}  // namespace korvanta
