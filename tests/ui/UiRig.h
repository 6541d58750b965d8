#pragma once
// The real main and settings windows over virtual time, a fake lever, a recording keyboard and
// a serial layer without ports.
#include <QApplication>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "ui/ErrorBox.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace korvanta::test {

struct KeyEvent {
    std::uint8_t vk;
    std::uint8_t scan;
    std::uint32_t flags;
};

// Records the key events; sleeps move virtual time on.
class RecordingInput final : public platform::InputApi {
public:
    explicit RecordingInput(VirtualTime& time) : time_(time) {}
    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        events.push_back({vk, scan, flags});
    }
    unsigned MapVirtualKeyW(unsigned vk) override {
        return vk == platform::VK_F4 ? 0x3E : vk == platform::VK_F3 ? 0x3D : 0;
    }
    bool GetKeyboardState(platform::KeyboardState& out) override {
        out = state_;
        return true;
    }
    bool SetKeyboardState(const platform::KeyboardState& in) override {
        state_ = in;
        return true;
    }
    std::intptr_t SendMessageW(platform::WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override {
        ++messages;
        return 0;
    }
    void Sleep(unsigned ms) override { time_.Sleep(ms); }

    // A shift sends one scan-code-only press of F4 (up) or F3 (down) with the default methods.
    int presses(std::uint8_t scan) const {
        int n = 0;
        for (const KeyEvent& e : events)
            if (e.vk == 0 && e.scan == scan && !(e.flags & platform::KEYEVENTF_KEYUP)) ++n;
        return n;
    }
    int ups() const { return presses(platform::DIK_F4); }
    int downs() const { return presses(platform::DIK_F3); }

    std::vector<KeyEvent> events;
    int messages = 0;

private:
    VirtualTime& time_;
    platform::KeyboardState state_{};
};

// No COM port exists; every open fails and is counted.
class AbsentComm final : public platform::CommApi {
public:
    platform::CommHandle CreateFileW(const std::wstring& path) override {
        opened.push_back(path);
        error_ = 2;
        return platform::INVALID_HANDLE_VALUE;
    }
    bool GetCommState(platform::CommHandle, platform::DCB&) override { return false; }
    bool SetCommState(platform::CommHandle, const platform::DCB&) override { return false; }
    bool SetupComm(platform::CommHandle, std::uint32_t, std::uint32_t) override { return false; }
    bool SetCommTimeouts(platform::CommHandle, const platform::COMMTIMEOUTS&) override { return false; }
    bool ClearCommError(platform::CommHandle, std::uint32_t&, platform::COMSTAT&) override { return false; }
    bool GetCommModemStatus(platform::CommHandle, std::uint32_t&) override { return false; }
    bool EscapeCommFunction(platform::CommHandle, std::uint32_t) override { return false; }
    bool PurgeComm(platform::CommHandle, std::uint32_t) override { return false; }
    bool ReadFile(platform::CommHandle, void*, std::uint32_t, std::uint32_t&) override { return false; }
    bool WriteFile(platform::CommHandle, const void*, std::uint32_t, std::uint32_t&) override { return false; }
    bool CloseHandle(platform::CommHandle) override { return false; }
    std::uint32_t GetLastError() override { return error_; }
    void SetLastError(std::uint32_t code) override { error_ = code; }

    std::vector<std::wstring> opened;

private:
    std::uint32_t error_ = 0;
};

// The window's own joystick, reading the test's lever.
class LeverJoystick final : public ButtonRead {
public:
    explicit LeverJoystick(FakeLever& lever) : lever_(lever) {}
    bool Button(int n) override { return lever_.Button(n); }

private:
    FakeLever& lever_;
};

// Both windows as the application builds them, in its order.
struct UiRig {
    VirtualTime time;
    FakeLever lever;
    RecordingInput input{time};
    AbsentComm comm;
    std::unique_ptr<TForm1> form1;
    TForm2* form2 = nullptr;

    explicit UiRig(platform::ErrorHandler onError = ui::showErrorLater) {
        form1 = std::make_unique<TForm1>(TForm1::Backends{
            [this] { return std::make_unique<LeverJoystick>(lever); }, input, comm, time, time,
            std::move(onError)});
        form2 = new TForm2([f = form1.get()] { f->disableFunctionTest(); }, form1.get());
        form1->setSettingsWindow(form2);
    }
    const GearState& state() const { return form1->shifter().model.state(); }
};

}  // namespace korvanta::test
