// Bad input and faults at the serial port and the keyboard backend, each with the real termios
// backend (and, where it matters, a real second process), the real gear logic and shift actions
// over virtual time. None may crash, none may leave a descriptor open, and none may cost the
// shift anything beyond what the faulty path itself cannot deliver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Shifter.h"
#include "engine/Router.h"
#include "output/Com.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#ifndef KORVANTA_NO_LINUX_INPUT
#include "tests/support/linux/ShapedLinuxInput.h"
#endif
#include "platform/posix/PosixComm.h"
#include "platform/uinput/UinputSink.h"
#include "tests/hardening/Harness.h"
#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/PtyPair.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/SteppingClock.h"

namespace korvanta {
namespace {

using test::InputCall;

// The shifter with the real shift actions over a given serial backend; key methods: Keybd only,
// so each shift shows as exactly one key event.
struct Rig {
    explicit Rig(platform::CommApi& comm) : comm(comm) {
        settings.arduino = true;
        settings.dinput = settings.postKey = settings.postMessage = false;
        settings.keybd = true;
    }
    platform::CommApi& comm;
    test::VirtualTime time;
    test::SteppingClock actionClock{time};
    test::RecordingInput input{time};
    DefaultEmulationSettings settings;
    ShiftActions actions{settings, input, comm, actionClock, 0x1};
    test::GuardedTimers timers{time};
    test::FakeLever lever;
    Router router{actions, [] { return Gear::N; }};  // no policy: every shift goes out
    Shifter shifter{timers, lever, router};
    int errors = 0;
    void up() { test::guarded(errors, [&] { shifter.model.But_Hochschalten(); }); }
    std::vector<InputCall> keys() const { return input.events(); }
};

// A pseudo-terminal whose master this test may close at any moment.
class OwnPty {
public:
    OwnPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) == 0) path_ = name;
    }
    ~OwnPty() { closeMaster(); }
    bool ok() const { return master_ >= 0 && !path_.empty(); }
    const std::string& path() const { return path_; }
    void closeMaster() {
        if (master_ >= 0 && ::close(master_) != 0) ADD_FAILURE() << "close: " << std::strerror(errno);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
};

// ---------------------------------------------------------------------------------------------
// The COM port text and a port that is not there.

struct PortRow {
    const char* name;
    std::string text;
    bool conversionError;  // else: the port does not open, the keys go out
};
void PrintTo(const PortRow& row, std::ostream* os) { *os << '"' << row.text << '"'; }

class PortText : public ::testing::TestWithParam<PortRow> {};

TEST_P(PortText, ABadOrAbsentPortNeverCrashesAndOnlyAnInvalidTextStopsTheKeys) {
    const PortRow& row = GetParam();
    // The ports as the application looks for them: /dev/ttyACM(n-1), then /dev/ttyUSB(n-1).
    const auto comm = platform::createPosixComm();
    Rig rig(*comm);
    rig.settings.comPort = row.text;
    const auto before = test::openDescriptors();
    rig.up();  // N → 1

    const GearState& s = rig.shifter.model.state();
    EXPECT_EQ(s.akt_Gang, "1");
    EXPECT_TRUE(s.hochgeschaltet);
    if (row.conversionError) {
        EXPECT_EQ(rig.errors, 1);
        EXPECT_TRUE(rig.keys().empty()) << "no key of a shift whose port text is no number";
        EXPECT_FALSE(rig.shifter.Schaltinfo_ausblenden->enabled()) << "the arrow stays until a later shift";
        EXPECT_FALSE(s.Connected);
    } else {
        EXPECT_EQ(rig.errors, 0);
        EXPECT_EQ(rig.keys(), std::vector<InputCall>{test::keybd(0x73, 0x3E, 0, 0)}) << "the key still goes out";
        EXPECT_TRUE(rig.shifter.Schaltinfo_ausblenden->enabled());
        EXPECT_TRUE(s.Connected);
        EXPECT_EQ(rig.time.now(), 0) << "no drain when nothing was sent";
    }
    EXPECT_EQ(test::openDescriptors(), before);
    // The next shift is not hurt by the last.
    rig.settings.comPort = "1";
    rig.settings.arduino = false;
    rig.up();
    EXPECT_EQ(rig.shifter.model.state().akt_Gang, "2");
    EXPECT_FALSE(rig.keys().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortText,
    ::testing::Values(PortRow{"Empty", "", true}, PortRow{"Zero", "0", false},
                      PortRow{"DoubleZero", "00", false}, PortRow{"NinetyNine", "99", false},
                      PortRow{"Letters", "x1", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortAbsent, TheKeysGoOutAndTheErrorIsTheSystemsReason) {
    const auto comm = platform::createPosixComm([](int) { return std::vector<std::string>{"/dev/korvanta-no-such-port"}; });
    TCOM com(*comm);
    EXPECT_FALSE(com.Open(1, RTS_DISABLED, DTR_DISABLED));
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(com.Error(), static_cast<std::uint32_t>(ENOENT));

    Rig rig(*comm);
    rig.up();
    EXPECT_EQ(rig.errors, 0);
    EXPECT_EQ(rig.keys(), std::vector<InputCall>{test::keybd(0x73, 0x3E, 0, 0)});
}

// ---------------------------------------------------------------------------------------------
// A port held by another process: refused while it is held, used again once it is let go.

TEST(PortInUse, AShiftWhileAnotherProcessHoldsThePortSkipsTheByteAndTheNextOneSendsIt) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const std::string slave = pty.slavePath();
    auto paths = [slave](int n) { return n == 1 ? std::vector<std::string>{slave} : std::vector<std::string>{}; };

    int ready[2], release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {  // the other program: opens COM 1 the same way, keeps it, then lets go
        const auto comm = platform::createPosixComm(paths);
        {
            TCOM com(*comm);
            const char ok = com.Open(1, RTS_DISABLED, DTR_DISABLED) ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(2);
            char go;
            if (read(release[0], &go, 1) != 1) _exit(3);
        }  // closed as a program closes its port, which ends the exclusive mode: the pty's slave
           // outlives the holder, so a mode left set would refuse everyone but root from then on
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    const auto comm = platform::createPosixComm(paths);
    Rig rig(*comm);
    rig.up();  // while it is held
    EXPECT_EQ(rig.errors, 0);
    EXPECT_EQ(rig.keys().size(), 1u) << "the key still goes out";
    EXPECT_TRUE(pty.readMaster(200, 20).empty()) << "nothing may reach a port another program holds";

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    rig.up();  // let go: the port works again
    EXPECT_EQ(pty.readMaster(), std::vector<std::uint8_t>{'p'});
    close(ready[0]);
    close(release[1]);
}

// ---------------------------------------------------------------------------------------------
// The port vanishes in the middle of a shift: the pseudo-terminal's master closes at one of the
// serial calls the action makes.

class Vanishing final : public platform::CommApi {
public:
    Vanishing(platform::CommApi& inner, std::string when, std::function<void()> vanish)
        : inner_(inner), when_(std::move(when)), vanish_(std::move(vanish)) {}
    platform::CommHandle CreateFileW(const std::wstring& path) override {
        at("before open");
        const auto h = inner_.CreateFileW(path);
        at("after open");
        return h;
    }
    bool GetCommState(platform::CommHandle h, platform::DCB& d) override { return inner_.GetCommState(h, d); }
    bool SetCommState(platform::CommHandle h, const platform::DCB& d) override {
        at("before set-up");
        return inner_.SetCommState(h, d);
    }
    bool SetupComm(platform::CommHandle h, std::uint32_t i, std::uint32_t o) override { return inner_.SetupComm(h, i, o); }
    bool SetCommTimeouts(platform::CommHandle h, const platform::COMMTIMEOUTS& t) override { return inner_.SetCommTimeouts(h, t); }
    bool ClearCommError(platform::CommHandle h, std::uint32_t& e, platform::COMSTAT& s) override {
        at("in the drain");
        return inner_.ClearCommError(h, e, s);
    }
    bool GetCommModemStatus(platform::CommHandle h, std::uint32_t& s) override { return inner_.GetCommModemStatus(h, s); }
    bool EscapeCommFunction(platform::CommHandle h, std::uint32_t f) override { return inner_.EscapeCommFunction(h, f); }
    bool PurgeComm(platform::CommHandle h, std::uint32_t f) override { return inner_.PurgeComm(h, f); }
    bool ReadFile(platform::CommHandle h, void* b, std::uint32_t n, std::uint32_t& r) override { return inner_.ReadFile(h, b, n, r); }
    bool WriteFile(platform::CommHandle h, const void* b, std::uint32_t n, std::uint32_t& w) override {
        at("before write");
        return inner_.WriteFile(h, b, n, w);
    }
    bool CloseHandle(platform::CommHandle h) override {
        at("before close");
        return inner_.CloseHandle(h);
    }
    std::uint32_t GetLastError() override { return inner_.GetLastError(); }
    void SetLastError(std::uint32_t c) override { inner_.SetLastError(c); }

private:
    void at(const std::string& moment) {
        if (moment == when_ && vanish_) std::exchange(vanish_, nullptr)();
    }
    platform::CommApi& inner_;
    std::string when_;
    std::function<void()> vanish_;
};

class PortVanishes : public ::testing::TestWithParam<const char*> {};

TEST_P(PortVanishes, TheShiftEndsTheKeysGoOutAndNothingStaysOpen) {
    const auto before = test::openDescriptors();
    {
        OwnPty pty;
        ASSERT_TRUE(pty.ok());
        const std::string slave = pty.path();
        const auto termios = platform::createPosixComm(
            [slave](int n) { return n == 1 ? std::vector<std::string>{slave} : std::vector<std::string>{}; });
        Vanishing comm(*termios, GetParam(), [&] { pty.closeMaster(); });
        Rig rig(comm);
        rig.up();
        EXPECT_EQ(rig.errors, 0);
        ASSERT_EQ(rig.keys().size(), 1u) << "the key still goes out";
        EXPECT_EQ(rig.keys()[0].vk, 0x73u);
        EXPECT_EQ(rig.keys()[0].flags, 0u);
        EXPECT_TRUE(rig.shifter.model.state().hochgeschaltet);
        // A later shift to the vanished port fails quietly too.
        rig.up();
        EXPECT_EQ(rig.errors, 0);
        EXPECT_EQ(rig.keys().size(), 2u);
        EXPECT_EQ(rig.shifter.model.state().akt_Gang, "2");
    }
    EXPECT_EQ(test::openDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(Moments, PortVanishes,
                         ::testing::Values("before open", "after open", "before set-up", "before write",
                                           "in the drain", "before close"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == ' ' || c == '-') c = '_';
                             return name;
                         });

// ---------------------------------------------------------------------------------------------
// No X display and no /dev/uinput: the keys go nowhere, the user is told once how to allow
// /dev/uinput, and the Arduino still gets every shift.

#ifndef KORVANTA_NO_LINUX_INPUT
TEST(NoKeyboardBackend, KeysGoNowhereTheNoticeComesOnceAndTheArduinoStillGetsTheShift) {
    if (platform::linux_keys::uinputOpens()) GTEST_SKIP() << "/dev/uinput opens on this machine";
    const char* display = getenv("DISPLAY");
    const std::optional<std::string> saved = display ? std::optional<std::string>(display) : std::nullopt;
    ASSERT_EQ(unsetenv("DISPLAY"), 0);
    test::VirtualTime time;
    auto input = platform::createShapedLinuxInput({.clock = &time});
    if (saved) {
        ASSERT_EQ(setenv("DISPLAY", saved->c_str(), 1), 0);
    }

    EXPECT_EQ(input->backend(), platform::linux_keys::Backend::Disabled);
    const auto notice = input->takeNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_NE(notice->find("/dev/uinput"), std::string::npos) << *notice;
    EXPECT_FALSE(input->takeNotice().has_value()) << "told once";

    test::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const std::string slave = pty.slavePath();
    const auto comm = platform::createPosixComm(
        [slave](int n) { return n == 1 ? std::vector<std::string>{slave} : std::vector<std::string>{}; });
    test::SteppingClock clock(time);
    DefaultEmulationSettings settings;  // every key method on, and the Arduino
    settings.arduino = true;
    ShiftActions actions(settings, *input, *comm, clock, 0x1);
    test::FakeLever lever;
    test::GuardedTimers timers(time);
    Router router(actions, [] { return Gear::N; });  // no policy: every shift goes out
    Shifter shifter(timers, lever, router);
    shifter.model.Gang_1();
    shifter.model.Gang_N();
    EXPECT_EQ(timers.errors, 0);
    EXPECT_EQ(pty.readMaster(), (std::vector<std::uint8_t>{'p', 'm'}));
    EXPECT_TRUE(input->heldKeys().empty());
}
#endif

}  // namespace
}  // namespace korvanta
