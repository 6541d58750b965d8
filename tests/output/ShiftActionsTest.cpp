// The shift actions against the recording input seam, the scripted comm seam and
// virtual time: which methods run, in which order, with which codes, and what the Arduino step
// does with the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/ConvertError.h"
#include "output/ShiftActions.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/output/SteppingClock.h"

namespace korvanta {
namespace {

using platform::WM_KEYDOWN;
using platform::WM_KEYUP;
using test::CommOp;
using test::InputCall;
using test::keybd;
using test::message;
using test::pause;

constexpr platform::WindowHandle kMainWindow = 0x1234;

// The members are built in this order, and actions takes the five before it, so it must stay last.
// It keeps reading the same settings object, which is why a test can change settings after
// construction and see the effect at the next shift.
class ShiftActionsTest : public ::testing::Test {
protected:
    test::VirtualTime time;
    test::SteppingClock clock{time};  // each tick-count read takes 1 ms
    test::RecordingInput input{time};
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    ShiftActions actions{settings, input, comm, clock, kMainWindow};

    // This assigns into the existing object, so actions sees the change. It also resets the other
    // settings to their defaults, so a test must call it before it sets keys or the controller
    // option, or those choices are lost.
    void onlyArduino(const std::string& port) {
        settings = DefaultEmulationSettings{};
        settings.arduino = true;
        settings.dinput = settings.postKey = settings.keybd = settings.postMessage = false;
        settings.comPort = port;
    }
};

// ---- The four key methods ------------------------------------------------------------------

TEST_F(ShiftActionsTest, DefaultUpShiftInFullOrderWithTheHundredMillisecondPause) {
    actions.hoch_action();
    // The eleven events are one from DirectX Input, two from PostKeyEx32, one from Keybd and seven
    // from the message step. The message step comes last because its releases also end the presses
    // that DirectX Input and Keybd leave open.
    const std::vector<InputCall> expected{
        keybd(0x00, 0x3E, 0, 0),                    // DirectX Input: scan-only press
        keybd(0x73, 0x3E, 0, 0),                    // PostKeyEx32: press and release of F4
        keybd(0x73, 0x3E, 2, 0),
        keybd(0x73, 0x3E, 0, 0),                    // Keybd: plain press with F4's own scan code
        message(kMainWindow, WM_KEYDOWN, 0x73, 1, 0),  // PostMessage
        pause(100, 0),
        keybd(0x73, 0x3E, 2, 100),  // never scan code 1: that is Escape to DirectInput
        keybd(0x73, 0x3E, 2, 100),
        message(kMainWindow, WM_KEYUP, 0x73, 1, 100),
        message(kMainWindow, WM_KEYUP, 0x73, 1, 100),
        keybd(0x00, 0x3E, 2, 100),
    };
    EXPECT_EQ(input.events(), expected);
    EXPECT_TRUE(comm.calls.empty()) << "no serial traffic";
    // Each read of the tick count would add 1 ms, so exactly 100 also shows that the drain's clock
    // is not touched while the Arduino step is off.
    EXPECT_EQ(time.now(), 100);
}

TEST_F(ShiftActionsTest, DefaultDownShiftInFullOrderWithTheHundredMillisecondPause) {
    actions.runter_action();
    // This is the same sequence as for the up shift with F3 in place of F4: virtual key 0x72 and
    // scan code 0x3D.
    const std::vector<InputCall> expected{
        keybd(0x00, 0x3D, 0, 0),
        keybd(0x72, 0x3D, 0, 0),
        keybd(0x72, 0x3D, 2, 0),
        keybd(0x72, 0x3D, 0, 0),  // Keybd: F3's own scan code, never 1 (Escape)
        message(kMainWindow, WM_KEYDOWN, 0x72, 1, 0),
        pause(100, 0),
        keybd(0x72, 0x3D, 2, 100),
        keybd(0x72, 0x3D, 2, 100),
        message(kMainWindow, WM_KEYUP, 0x72, 1, 100),
        message(kMainWindow, WM_KEYUP, 0x72, 1, 100),
        keybd(0x00, 0x3D, 2, 100),
    };
    EXPECT_EQ(input.events(), expected);
    EXPECT_TRUE(comm.calls.empty());
}

struct MethodRow {
    std::string name;
    bool dinput, postKey, keybd, postMessage;
    std::vector<InputCall> up;  // events of one up shift
};

class KeyMethodRows : public ShiftActionsTest, public ::testing::WithParamInterface<MethodRow> {};

// All four flags are set from the row, so no default leaks in. An empty expectation, as in the row
// None, means that the shift sends no event at all.
TEST_P(KeyMethodRows, EachMethodRunsOnlyWhenItsSettingIsOn) {
    const MethodRow& row = GetParam();
    settings.dinput = row.dinput;
    settings.postKey = row.postKey;
    settings.keybd = row.keybd;
    settings.postMessage = row.postMessage;
    actions.hoch_action();
    EXPECT_EQ(input.events(), row.up);
    EXPECT_TRUE(comm.calls.empty());
}

// The single-method rows show what each step adds on its own, and the row with the message step
// off shows them joined. PostKeyEx32 is the one of the first three that releases what it presses,
// so its event list is complete in itself.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyMethodRows,
    ::testing::Values(
        MethodRow{"None", false, false, false, false, {}},
        MethodRow{"OnlyDirectX", true, false, false, false, {keybd(0, 0x3E, 0)}},
        MethodRow{"OnlyPostKey", false, true, false, false, {keybd(0x73, 0x3E, 0), keybd(0x73, 0x3E, 2)}},
        MethodRow{"OnlyKeybd", false, false, true, false, {keybd(0x73, 0x3E, 0)}},
        MethodRow{"PostMessageOff",  // the presses of DirectX Input and Keybd stay unreleased
                  true, true, true, false,
                  {keybd(0, 0x3E, 0), keybd(0x73, 0x3E, 0), keybd(0x73, 0x3E, 2), keybd(0x73, 0x3E, 0)}},
        MethodRow{"OnlyPostMessage", false, false, false, true,
                  {message(kMainWindow, WM_KEYDOWN, 0x73, 1, 0), pause(100, 0), keybd(0x73, 0x3E, 2, 100),
                   keybd(0x73, 0x3E, 2, 100), message(kMainWindow, WM_KEYUP, 0x73, 1, 100),
                   message(kMainWindow, WM_KEYUP, 0x73, 1, 100), keybd(0, 0x3E, 2, 100)}}),
    [](const auto& info) { return info.param.name; });

// ---- Keys the player chose ------------------------------------------------------------------

TEST_F(ShiftActionsTest, ChosenLettersReplaceF4AndF3InEveryMethodWithTheirOwnScanCodes) {
    settings.upKey = 'K';
    settings.downKey = 'L';
    // The letters need their own entries in the recorder's layout. The expected lists then prove
    // that the scan code is looked up for the chosen key and not kept from F4 or F3.
    input.scanCodes['K'] = 0x25;  // as the layout gives them
    input.scanCodes['L'] = 0x26;
    actions.hoch_action();
    const std::vector<InputCall> up{
        keybd(0x00, 0x25, 0, 0),  // DirectX Input: K's scan code alone
        keybd('K', 0x25, 0, 0),   // PostKeyEx32
        keybd('K', 0x25, 2, 0),
        keybd('K', 0x25, 0, 0),   // Keybd
        message(kMainWindow, WM_KEYDOWN, 'K', 1, 0),
        pause(100, 0),
        keybd('K', 0x25, 2, 100),
        keybd('K', 0x25, 2, 100),
        message(kMainWindow, WM_KEYUP, 'K', 1, 100),
        message(kMainWindow, WM_KEYUP, 'K', 1, 100),
        keybd(0x00, 0x25, 2, 100),
    };
    EXPECT_EQ(input.events(), up);
    // This empties the record but leaves the virtual time running. The down shift therefore starts
    // at 100, its pause is stamped 100, and its releases carry 200.
    input.clear();
    actions.runter_action();
    const std::vector<InputCall> down{
        keybd(0x00, 0x26, 0, 100),
        keybd('L', 0x26, 0, 100),
        keybd('L', 0x26, 2, 100),
        keybd('L', 0x26, 0, 100),
        message(kMainWindow, WM_KEYDOWN, 'L', 1, 100),
        pause(100, 100),
        keybd('L', 0x26, 2, 200),
        keybd('L', 0x26, 2, 200),
        message(kMainWindow, WM_KEYUP, 'L', 1, 200),
        message(kMainWindow, WM_KEYUP, 'L', 1, 200),
        keybd(0x00, 0x26, 2, 200),
    };
    EXPECT_EQ(input.events(), down);
}

TEST_F(ShiftActionsTest, AnArrowGoesOutWithTheExtendedKeyFlagWhereItsScanCodeIsSent) {
    // Up arrow: scan code 0x48 with the E0 prefix. Without the flag, 0x48 is keypad 8.
    settings.upKey = 0x26;
    // The layout's answer is the bare 0x48, without a sign of the E0 prefix. The DirectX code is
    // that value with 0x80 added, 0xC8, and is split again on sending into 0x48 and flag 1, or
    // flag 3 for the release.
    input.scanCodes[0x26] = 0x48;
    actions.hoch_action();
    const std::vector<InputCall> expected{
        keybd(0x00, 0x48, 1, 0),  // DirectInput's DIK_UP 0xC8, sent as E0 0x48
        keybd(0x26, 0x48, 1, 0),  // PostKeyEx32 with its special-key flag
        keybd(0x26, 0x48, 3, 0),
        keybd(0x26, 0x48, 0, 0),  // Keybd and PostMessage's releases: the key's scan code, without the flag
        message(kMainWindow, WM_KEYDOWN, 0x26, 1, 0),
        pause(100, 0),
        keybd(0x26, 0x48, 2, 100),
        keybd(0x26, 0x48, 2, 100),
        message(kMainWindow, WM_KEYUP, 0x26, 1, 100),
        message(kMainWindow, WM_KEYUP, 0x26, 1, 100),
        keybd(0x00, 0x48, 3, 100),
    };
    EXPECT_EQ(input.events(), expected);
}

TEST_F(ShiftActionsTest, TheArduinoBytesStayPAndMWhateverTheKeys) {
    onlyArduino("3");
    settings.upKey = 'K';
    settings.downKey = 0x26;
    actions.hoch_action();
    actions.runter_action();
    // The bytes are the letters p and m. Both shifts add to the same tx record, so the comparison
    // checks their order too.
    EXPECT_EQ(comm.tx, (std::vector<std::uint8_t>{0x70, 0x6D}));
    EXPECT_TRUE(input.calls().empty());
}

TEST_F(ShiftActionsTest, OnlyKeybdPressesF4AtEveryUpShiftAndNothingReleasesIt) {
    // With the message step off nothing follows Keybd's press, and releaseAfterShift is left at
    // its default. Two shifts therefore give two presses in a row.
    settings.dinput = settings.postKey = settings.postMessage = false;
    actions.hoch_action();
    actions.hoch_action();
    EXPECT_EQ(input.events(), (std::vector<InputCall>{keybd(0x73, 0x3E, 0), keybd(0x73, 0x3E, 0)}));
}

// Settings whose every read is logged, and which a test can change between reads.
class LoggedSettings final : public EmulationSettings {
public:
    // The overrides cover the five switches and the port. The key choice and the other options
    // come from the base class, so setting values.upKey in a test would have no effect here.
    bool Arduino() const override { return log("Arduino", values.arduino); }
    bool DirectXInput() const override { return log("DirectXInput", values.dinput); }
    bool PostKeyEx32() const override { return log("PostKeyEx32", values.postKey); }
    bool Keybd() const override { return log("Keybd", values.keybd); }
    bool PostMessage() const override { return log("PostMessage", values.postMessage); }
    std::string COMPort() const override {
        reads.push_back("COMPort");
        return values.comPort;
    }
    DefaultEmulationSettings values;
    // The getters are const, so the list they append to has to be mutable.
    mutable std::vector<std::string> reads;

private:
    bool log(const char* what, bool value) const {
        reads.push_back(what);
        return value;
    }
};

TEST_F(ShiftActionsTest, EachStepReadsItsSettingAfreshAtEveryShift) {
    LoggedSettings logged;
    ShiftActions fresh(logged, input, comm, clock, kMainWindow);
    // Without the message step there is no pause, so the events of both shifts carry time 0 and
    // the expected calls can leave the time out.
    logged.values.postMessage = false;
    fresh.hoch_action();
    logged.values.keybd = false;  // changed in the settings window between two shifts
    fresh.runter_action();
    // Each switch is read once per shift, even when it is off. COMPort is absent because the port
    // text is not asked for while Arduino is false. The second shift ends after PostKeyEx32's
    // release, since Keybd was switched off in between.
    const std::vector<std::string> order{"Arduino", "DirectXInput", "PostKeyEx32", "Keybd", "PostMessage"};
    std::vector<std::string> twice = order;
    twice.insert(twice.end(), order.begin(), order.end());
    EXPECT_EQ(logged.reads, twice);
    EXPECT_EQ(input.events(),
              (std::vector<InputCall>{keybd(0, 0x3E, 0), keybd(0x73, 0x3E, 0), keybd(0x73, 0x3E, 2),
                                      keybd(0x73, 0x3E, 0), keybd(0, 0x3D, 0), keybd(0x72, 0x3D, 0),
                                      keybd(0x72, 0x3D, 2)}));
}

// ---- The Arduino step ----------------------------------------------------------------------

TEST_F(ShiftActionsTest, OnlyArduinoOpensComThreeAt9600N81WritesTheByteDrainsAndCloses) {
    onlyArduino("3");
    actions.hoch_action();
    EXPECT_TRUE(input.calls().empty()) << "no key events";

    const test::CommCall* create = comm.last(CommOp::CreateFileW);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->path, L"\\\\.\\COM3");
    const test::CommCall* state = comm.last(CommOp::SetCommState);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->dcb.BaudRate, 9600u);
    EXPECT_EQ(state->dcb.ByteSize, 8);
    EXPECT_EQ(state->dcb.Parity, 0);
    // The value 0 is the Windows code for one stop bit, not for none. Together with eight data
    // bits and parity 0 this is the N81 of the test's name.
    EXPECT_EQ(state->dcb.StopBits, 0);
    // Flags packs the bit fields of the Windows DCB. RTS control takes bits 12 and 13, DTR control
    // bits 4 and 5, and the CTS and DSR output checks bits 2 and 3.
    EXPECT_EQ(state->dcb.Flags & 0x3000u, 0u) << "RTS inactive";
    EXPECT_EQ(state->dcb.Flags & 0x0030u, 0u) << "DTR inactive";
    EXPECT_EQ(state->dcb.Flags & 0x000Cu, 0u) << "no CTS or DSR flow control";
    EXPECT_EQ(comm.tx, std::vector<std::uint8_t>{0x70});

    // Open, one write of one byte, then GetChar until the tick count moved on by more than 10:
    // with 1 ms per read of the tick count that is 11 rounds of GetChar (each one queue count).
    std::vector<CommOp> expected{CommOp::CreateFileW, CommOp::GetCommState,    CommOp::SetCommState,
                                 CommOp::SetupComm,   CommOp::SetCommTimeouts, CommOp::WriteFile};
    expected.insert(expected.end(), 11, CommOp::ClearCommError);
    expected.push_back(CommOp::CloseHandle);
    EXPECT_EQ(comm.opsWithoutLastError(), expected);
    EXPECT_TRUE(comm.open.empty()) << "closed afterwards";
    // One read sets the start of the drain and one follows each round. The differences run 1, 2
    // and so on to 11, the first value above 10, which makes 1 + 11 = 12 reads.
    EXPECT_EQ(clock.reads(), 12u);
}

TEST_F(ShiftActionsTest, OnlyArduinoDownShiftWritesM) {
    onlyArduino("3");
    actions.runter_action();
    EXPECT_EQ(comm.tx, std::vector<std::uint8_t>{0x6D});
    EXPECT_TRUE(input.calls().empty());
    EXPECT_TRUE(comm.open.empty());
}

TEST_F(ShiftActionsTest, WhatTheBoardSendsBackIsReadAndDropped) {
    onlyArduino("3");
    // Three bytes wait, and a single ReadFile takes two of them. The later rounds find one byte
    // left and do not read again, so the drain still ends by time and the port is closed.
    comm.rx = {'o', 'k', '!'};
    actions.hoch_action();
    EXPECT_EQ(comm.count(CommOp::ReadFile), 1u);
    EXPECT_EQ(comm.rx.size(), 1u) << "GetChar leaves a single byte";
    EXPECT_TRUE(comm.open.empty());
}

TEST_F(ShiftActionsTest, TheDrainUsesTheUnsignedTickDifferenceAcrossTheWrapAround) {
    onlyArduino("3");
    // The count passes from 0xFFFFFFFF to 0 after a few reads. Unsigned subtraction still gives
    // the elapsed time, for example 5 - 0xFFFFFFFA = 11, so the drain takes its usual 11 rounds. A
    // signed or plain comparison of the two counts could end it early or hold it for very long.
    time.setTickStart(0xFFFFFFFAu);  // wraps in the middle of the drain
    actions.hoch_action();
    EXPECT_EQ(comm.count(CommOp::ClearCommError), 11u);
}

TEST_F(ShiftActionsTest, ArduinoBeforeTheKeyMethods) {
    settings.arduino = true;
    settings.comPort = "3";
    actions.hoch_action();
    EXPECT_EQ(comm.tx, std::vector<std::uint8_t>{0x70});
    // All four key methods are still on, so the usual eleven events follow the serial byte.
    ASSERT_EQ(input.events().size(), 11u);
    // The drain took 12 ms of virtual time before the first key event.
    EXPECT_EQ(input.events().front(), keybd(0, 0x3E, 0, 12));
}

TEST_F(ShiftActionsTest, AnAbsentPortIsNotReportedAndTheKeyMethodsStillRun) {
    settings.arduino = true;
    settings.comPort = "7";
    // The open fails on each attempt, so there is no handle to write to or drain. The step
    // swallows this error, unlike a port text that cannot be converted, which throws.
    comm.failAlways(CommOp::CreateFileW, test::ScriptedComm::ERROR_FILE_NOT_FOUND);
    EXPECT_NO_THROW(actions.hoch_action());
    EXPECT_EQ(comm.count(CommOp::WriteFile), 0u);
    EXPECT_EQ(comm.count(CommOp::ClearCommError), 0u);
    EXPECT_EQ(input.events().size(), 11u);
}

TEST_F(ShiftActionsTest, AFailedWriteSkipsTheDrainAndClosesThePort) {
    onlyArduino("3");
    // Just the next write fails. The port is already open by then, so it must be closed on this
    // path as well, or the next shift could not open it again.
    comm.failNext(CommOp::WriteFile, 31);
    actions.hoch_action();
    EXPECT_EQ(comm.count(CommOp::ClearCommError), 0u);
    EXPECT_EQ(comm.count(CommOp::CloseHandle), 1u);
    EXPECT_TRUE(comm.open.empty());
}

TEST_F(ShiftActionsTest, ThePortIsOpenedAnewForEveryShift) {
    onlyArduino("3");
    actions.hoch_action();
    actions.runter_action();
    actions.hoch_action();
    // The counts and the sent bytes add up over the three shifts. Equal numbers of opens and
    // closes show that no handle is carried from one shift to the next.
    EXPECT_EQ(comm.count(CommOp::CreateFileW), 3u);
    EXPECT_EQ(comm.count(CommOp::CloseHandle), 3u);
    EXPECT_EQ(comm.tx, (std::vector<std::uint8_t>{0x70, 0x6D, 0x70}));
}

TEST_F(ShiftActionsTest, EmptyPortTextThrowsTheConversionErrorAndNoKeyEventOfThatShiftIsSent) {
    settings.arduino = true;  // and all four key methods on
    settings.comPort = "";
    try {
        // The text is converted before the port is opened, and the exception leaves hoch_action.
        // The controller and key steps come after that point, so they are skipped for this shift.
        actions.hoch_action();
        FAIL() << "no ConvertError";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'' ist kein gültiger Integer-Wert");
    }
    EXPECT_TRUE(input.calls().empty());
    EXPECT_TRUE(comm.calls.empty()) << "no port was touched";
    // Every detected shift shows it again.
    EXPECT_THROW(actions.runter_action(), ConvertError);
    // The recorder was not cleared in between, so this covers both failed shifts.
    EXPECT_TRUE(input.calls().empty());
}

// ---- The further outputs ------------------------------------------------------------------

// A controller that notes each shift, with what the other steps had sent by then.
class RecordingController final : public platform::ControllerSink {
public:
    RecordingController(const test::RecordingInput& input, const test::ScriptedComm& comm)
        : input_(input), comm_(comm) {}
    struct Press {
        bool up;
        std::size_t keyEventsBefore, bytesBefore;
        // The defaulted comparison covers all three fields and lets EXPECT_EQ compare whole
        // vectors of presses.
        bool operator==(const Press&) const = default;
    };
    std::vector<Press> presses;
    void shiftUp() override { note(true); }
    void shiftDown() override { note(false); }
    void releaseAll() override {}
    bool active() const override { return true; }
    std::string status() const override { return "aufgezeichnet"; }
    std::string notice() const override { return {}; }

private:
    // Just the sizes at the moment of the press are kept. They are enough to place it among the
    // other steps, since both records grow only at the end during a shift.
    void note(bool up) { presses.push_back({up, input_.events().size(), comm_.tx.size()}); }
    const test::RecordingInput& input_;
    const test::ScriptedComm& comm_;
};

TEST_F(ShiftActionsTest, TheControllerPressesAfterTheArduinoByteAndBeforeTheFirstKey) {
    RecordingController controller(input, comm);
    // The controller is passed as a pointer to a local of this test, while actions belongs to the
    // fixture and lives longer. Shifts must therefore stay inside the test body.
    actions.setController(&controller);
    settings.arduino = true;
    settings.comPort = "3";
    settings.controllerButtons = true;
    actions.hoch_action();
    // The count is taken before the second shift adds its own events. The down press must see
    // exactly this many, with two bytes sent, which puts it after the second byte and before the
    // second shift's first key.
    const std::size_t upKeyEvents = input.events().size();
    actions.runter_action();
    using Press = RecordingController::Press;
    EXPECT_EQ(controller.presses, (std::vector<Press>{{true, 0, 1}, {false, upKeyEvents, 2}}));
    // Not held up by the drain's end nor by the message step's 100 ms: pressed at the drain's end.
    EXPECT_EQ(input.events().front(), keybd(0, 0x3E, 0, 12));
}

TEST_F(ShiftActionsTest, AControllerNotChosenGetsNothingAndTheKeysGoOutAsBefore) {
    RecordingController controller(input, comm);
    actions.setController(&controller);  // the device is there, the choice is off
    actions.hoch_action();
    actions.runter_action();
    EXPECT_TRUE(controller.presses.empty());
    // Two shifts of eleven events each make 22, the same as with no controller set.
    EXPECT_EQ(input.events().size(), 22u) << "both shifts with all four key methods";
}

struct ArduinoByteRow {
    const char* name;
    bool asController, up;
    std::uint8_t byte;
};

class ArduinoBytes : public ShiftActionsTest, public ::testing::WithParamInterface<ArduinoByteRow> {};

TEST_P(ArduinoBytes, OneByteOfTheChosenKindPerShiftOverTheSamePort) {
    onlyArduino("3");
    // This has to follow onlyArduino, which resets the settings. The option changes the letter
    // case of the byte, p to P and m to M, while the port and its line settings stay the same.
    settings.arduinoAsController = GetParam().asController;
    GetParam().up ? actions.hoch_action() : actions.runter_action();
    EXPECT_EQ(comm.tx, std::vector<std::uint8_t>{GetParam().byte});
    const test::CommCall* state = comm.last(CommOp::SetCommState);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->dcb.BaudRate, 9600u);
    EXPECT_EQ(state->dcb.ByteSize, 8);
    EXPECT_TRUE(input.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ArduinoBytes,
                         ::testing::Values(ArduinoByteRow{"KeyUp", false, true, 'p'},
                                           ArduinoByteRow{"KeyDown", false, false, 'm'},
                                           ArduinoByteRow{"ButtonUp", true, true, 'P'},
                                           ArduinoByteRow{"ButtonDown", true, false, 'M'}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReleaseRow {
    std::string name;
    bool dinput, postKey, keybd, postMessage;
    bool released;  // the choice adds the release
};

// The expected release depends on which step speaks last, not on how many keys are pressed. The
// first shift records what the methods send alone, and the second must match it except for the
// release at its end.
class ReleaseAfterShift : public ShiftActionsTest, public ::testing::WithParamInterface<ReleaseRow> {};

// An arrow, so the release must carry the extended flag like the press of its E0 scan code.
TEST_P(ReleaseAfterShift, AKeyLeftDownIsReleasedAtTheEndOfTheKeyStepsInsideTheShift) {
    const ReleaseRow& row = GetParam();
    settings.upKey = 0x26;
    input.scanCodes[0x26] = 0x48;
    settings.dinput = row.dinput;
    settings.postKey = row.postKey;
    settings.keybd = row.keybd;
    settings.postMessage = row.postMessage;
    // What the methods alone send, then the same shift with the choice on; times left out.
    const auto untimed = [](std::vector<InputCall> calls) {
        // The second shift starts at a later virtual time whenever the message step paused in the
        // first. Setting the times to 0 makes the two lists comparable and matches the default
        // time of keybd().
        for (InputCall& call : calls) call.at = 0;
        return calls;
    };
    actions.hoch_action();
    std::vector<InputCall> expected = untimed(input.events());
    input.clear();
    // The brackets are emptied separately from the calls, so that the first shift's pair does not
    // remain. Afterwards one pair is expected, opened before the first recorded call and closed
    // after the last one, layout lookups included.
    input.brackets.clear();
    settings.releaseAfterShift = true;
    actions.hoch_action();
    // Flag 3 is the release flag 2 plus the extended flag 1. The event carries the virtual key and
    // the scan code, so one release covers a press from DirectX Input as well as one from Keybd.
    if (row.released) expected.push_back(keybd(0x26, 0x48, 3));
    EXPECT_EQ(untimed(input.events()), expected);
    // Inside the bracket: the keyboard holds the release until the press lasted its time.
    EXPECT_EQ(input.brackets, (std::vector<test::RecordingInput::Bracket>{{true, 0}, {false, input.calls().size()}}));
}

// A release is added when the methods would end on an open press. PostKeyEx32 after DirectX Input
// already releases the same scan code, so that row adds none, but Keybd after PostKeyEx32 presses
// again and needs one. With the message step on, its own releases come last.
INSTANTIATE_TEST_SUITE_P(Table, ReleaseAfterShift,
                         ::testing::Values(ReleaseRow{"OnlyDirectX", true, false, false, false, true},
                                           ReleaseRow{"OnlyKeybd", false, false, true, false, true},
                                           ReleaseRow{"DirectXKeybd", true, false, true, false, true},
                                           ReleaseRow{"PostKeyKeybd", false, true, true, false, true},
                                           ReleaseRow{"DirectXPostKey", true, true, false, false, false},
                                           ReleaseRow{"OnlyPostKey", false, true, false, false, false},
                                           ReleaseRow{"Defaults", true, true, true, true, false},
                                           ReleaseRow{"OnlyPostMessage", false, false, false, true, false},
                                           ReleaseRow{"None", false, false, false, false, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvanta
