#pragma once
// The real main and settings windows over virtual time, a fake lever, a recording keyboard and
// a serial layer without ports.
#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/FakeLever.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/VirtualTime.h"
#include "ui/ErrorBox.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace korvanta::test {

// The window's own joystick, reading the test's lever.
class LeverJoystick final : public ButtonRead {
public:
    explicit LeverJoystick(FakeLever& lever) : lever_(lever) {}
    bool Button(int n) override { return lever_.Button(n); }

private:
    FakeLever& lever_;
};

// The engine and the main and settings windows as the application builds them, in its order:
// the one rig of the window tests. A test adds the further windows it needs beside it.
struct UiRig {
    struct Options {
        platform::ErrorHandler onError = ui::showErrorLater;
        // The controller the engine reads at start; empty: the test's lever. May return null
        // (no wheel).
        std::function<std::unique_ptr<ButtonRead>(FakeLever&)> device;
        // Makes the virtual controller for "Controller-Tasten"; empty: this host has none.
        std::function<std::unique_ptr<platform::ControllerDevice>()> controllerDevice;
    };

    VirtualTime time;
    FakeLever lever;
    RecordingInput input{time};
    ScriptedComm comm;  // no COM port exists: every open fails as an absent port
    std::unique_ptr<Engine> engine;
    std::unique_ptr<TForm1> form1;
    TForm2* form2 = nullptr;

    UiRig() : UiRig(Options{}) {}
    explicit UiRig(platform::ErrorHandler onError) : UiRig(Options{.onError = std::move(onError)}) {}
    explicit UiRig(Options o) {
        engine = std::make_unique<Engine>(
            Engine::Backends{input, comm, time, time, o.onError, {}, std::move(o.controllerDevice)},
            o.device ? o.device(lever) : std::make_unique<LeverJoystick>(lever));
        form1 = std::make_unique<TForm1>(*engine, std::move(o.onError));
        form2 = new TForm2([f = form1.get()] { f->disableFunctionTest(); }, form1.get());
        form1->setSettingsWindow(form2);
        comm.failAlways(CommOp::CreateFileW, ScriptedComm::ERROR_FILE_NOT_FOUND);
    }
    const GearState& state() const { return form1->engine().state(); }

    // A shift with the default methods sends one scan-code-only press of F4 (up) or F3 (down).
    int presses(unsigned scan) const {
        int n = 0;
        for (const InputCall& c : input.calls())
            n += c.op == InputOp::keybd_event && c.vk == 0 && c.scan == scan &&
                 !(c.flags & platform::KEYEVENTF_KEYUP);
        return n;
    }
    int ups() const { return presses(platform::DIK_F4); }
    int downs() const { return presses(platform::DIK_F3); }
    bool noKeyEvents() const { return input.events().empty(); }
};

}  // namespace korvanta::test
