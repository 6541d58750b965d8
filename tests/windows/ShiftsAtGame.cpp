// The table of tests/windows/game/ShiftDriver.h through the Win32 backend (user32's keybd_event,
// what Korvanta.exe uses) into the test game, running under Wine in the same prefix with the
// focus. Run by scripts/test.d/50-windows, which starts Xvfb and the game and checks the manifest
// with tests/windows/app/check_shifts.py:
//
//   wine shifts_at_game.exe RECORD MANIFEST [--bench N] [--only TEXT]   (Windows paths)
#include "tests/windows/game/ShiftDriver.h"
#include "bench/support/PolledTimer.h"
#include "output/OneKeyboard.h"
#include "platform/windows/Win32.h"
#include "tests/windows/ShapedWin32Input.h"

// After the program's headers: windows.h turns VK_F4, PostMessage … into macros.
#include <windows.h>

namespace {

using namespace korvanta;

class Win32Keys final : public game::GameKeys {
public:
    Win32Keys() {
        // Korvanta's own window for the message method: message-only, so it never takes the
        // focus from the game.
        window_ = CreateWindowExW(0, L"STATIC", L"Korvanta", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    ~Win32Keys() override {
        if (window_) DestroyWindow(window_);
    }
    platform::InputApi& input() override { return *input_; }
    platform::WindowHandle mainWindow() override { return reinterpret_cast<platform::WindowHandle>(window_); }
    void poll() override {
        keyTimer_->poll();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

private:
    std::unique_ptr<platform::InputApi> makeInput() {
        auto timer = std::make_unique<bench::PolledTimer>(kKeyTimerMs);
        keyTimer_ = timer.get();
        return wintest::createShapedWin32Input({.keyTimer = std::move(timer)});
    }

    bench::PolledTimer* keyTimer_ = nullptr;
    std::unique_ptr<platform::InputApi> input_ = makeInput();
    HWND window_ = nullptr;
};

// Whatever a case left down (a method that only presses, a scan code the methods press under
// another name) goes up, by virtual key and by scan code alone, Escape's scan code included.
void releaseLeftovers(const game::Keys& keys) {
    for (const auto& [vk, dik] : {std::pair{keys.up, keys.upDik}, std::pair{keys.down, keys.downDik}}) {
        const DWORD extended = (dik & 0x80) ? KEYEVENTF_EXTENDEDKEY : 0;
        keybd_event(vk, static_cast<BYTE>(dik & 0x7F), KEYEVENTF_KEYUP | extended, 0);
        keybd_event(0, static_cast<BYTE>(dik & 0x7F), KEYEVENTF_KEYUP | extended, 0);
    }
    keybd_event(0, 1, KEYEVENTF_KEYUP, 0);
}

}  // namespace

int main(int argc, char** argv) {
    return game::runShiftCases(argc, argv,
                               {.keys = [] { return std::make_unique<Win32Keys>(); }, .releaseLeftovers = releaseLeftovers});
}
