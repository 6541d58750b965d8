// The Arduino step of the shift actions end to end: ShiftActions, TCOM and the termios backend
// write to a pseudo-terminal standing in for the board on COM3.
#include <gtest/gtest.h>

#include "output/Com.h"
#include "output/ConvertError.h"
#include "output/ShiftActions.h"
#include "tests/platform/posix/PtyHelpers.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/PtyPair.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/SteppingClock.h"

namespace korvanta {
namespace {

class ArduinoSendPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok()) << pty.error();
        settings.arduino = true;
        settings.dinput = settings.postKey = settings.keybd = settings.postMessage = false;
        settings.comPort = "3";
    }

    test::PtyPair pty;
    std::unique_ptr<platform::CommApi> comm = test::commOnPty(pty, 3);
    test::VirtualTime time;
    test::SteppingClock clock{time};  // the drain ends after 11 rounds, without the wall clock
    test::RecordingInput input{time};
    DefaultEmulationSettings settings;
    ShiftActions actions{settings, input, *comm, clock, 0x1};
};

TEST_F(ArduinoSendPty, UpSendsPAndDownSendsMAndThePortIsClosedAfterwards) {
    const std::size_t fds = test::openDescriptorCount();
    actions.hoch_action();
    EXPECT_EQ(pty.readMaster(), std::vector<std::uint8_t>{0x70});
    EXPECT_EQ(test::openDescriptorCount(), fds);
    EXPECT_EQ(test::descriptorsOn(pty.slavePath()).size(), 1u) << "only the fixture's";

    actions.runter_action();
    EXPECT_EQ(pty.readMaster(), std::vector<std::uint8_t>{0x6D});
    EXPECT_EQ(test::openDescriptorCount(), fds);
    EXPECT_TRUE(input.calls().empty()) << "no key events";

    // Closed and no longer exclusive: another open gets the port.
    TCOM probe(*comm);
    EXPECT_TRUE(probe.Open(3, RTS_DISABLED, DTR_DISABLED));
}

TEST_F(ArduinoSendPty, TheLineIs9600N81Raw) {
    actions.hoch_action();
    const termios t = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
}

TEST_F(ArduinoSendPty, WhatTheBoardSendsBackIsDrained) {
    actions.hoch_action();  // the line is raw from here on
    ASSERT_EQ(pty.readMaster(), std::vector<std::uint8_t>{0x70});
    ASSERT_TRUE(pty.writeMaster({'o', 'k'}));
    ASSERT_TRUE(pty.waitSlaveInput(2));
    actions.hoch_action();
    EXPECT_EQ(pty.slaveInputWaiting(), 0u);
    EXPECT_EQ(pty.readMaster(), std::vector<std::uint8_t>{0x70}) << "nothing echoed";
}

TEST_F(ArduinoSendPty, WithTheKeyMethodsOnTheByteGoesFirst) {
    settings.dinput = settings.postKey = settings.keybd = settings.postMessage = true;
    actions.hoch_action();
    EXPECT_EQ(pty.readMaster(), std::vector<std::uint8_t>{0x70});
    ASSERT_EQ(input.events().size(), 11u);
    EXPECT_EQ(input.events().front().at, 12u) << "after the drain";
}

TEST_F(ArduinoSendPty, AnAbsentPortIsSkippedSilently) {
    settings.comPort = "4";
    settings.keybd = true;
    const std::size_t fds = test::openDescriptorCount();
    EXPECT_NO_THROW(actions.hoch_action());
    EXPECT_EQ(input.events().size(), 1u) << "the key method still runs";
    EXPECT_EQ(test::openDescriptorCount(), fds);
}

TEST_F(ArduinoSendPty, AnEmptyPortTextSendsNothingAndHoldsNothing) {
    settings.comPort = "";
    settings.keybd = true;
    const std::size_t fds = test::openDescriptorCount();
    EXPECT_THROW(actions.hoch_action(), ConvertError);
    EXPECT_TRUE(input.calls().empty());
    EXPECT_EQ(test::openDescriptorCount(), fds);
    EXPECT_TRUE(pty.readMaster(100, 10).empty());
}

}  // namespace
}  // namespace korvanta
