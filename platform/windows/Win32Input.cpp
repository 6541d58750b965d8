// Seam headers first: windows.h defines VK_F4, WM_KEYDOWN … as macros, which would break the
// seam's constants of the same names.
#include "platform/windows/Win32.h"

#include <windows.h>

namespace korvanta::platform {

namespace {

static_assert(sizeof(KeyboardState) == 256);

class Win32Input final : public InputApi {
public:
    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        ::keybd_event(vk, scan, flags, 0);
    }
    unsigned MapVirtualKeyW(unsigned vk) override { return ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC); }
    bool GetKeyboardState(KeyboardState& out) override {
        return ::GetKeyboardState(out.data()) != FALSE;
    }
    bool SetKeyboardState(const KeyboardState& in) override {
        // The table is only read; the Win32 prototype lacks the const.
        KeyboardState copy = in;
        return ::SetKeyboardState(copy.data()) != FALSE;
    }
    std::intptr_t SendMessageW(WindowHandle window, unsigned msg, std::uintptr_t wParam,
                               std::intptr_t lParam) override {
        return ::SendMessageW(reinterpret_cast<HWND>(window), msg, wParam, lParam);
    }
    void Sleep(unsigned ms) override { ::Sleep(ms); }
};

}  // namespace

std::unique_ptr<InputApi> createWin32Input() { return std::make_unique<Win32Input>(); }

}  // namespace korvanta::platform
