// Seam headers first: windows.h defines VK_F4, WM_KEYDOWN … as macros, which would break the
// seam's constants of the same names.
#include "platform/Keys.h"
#include "platform/windows/Win32.h"

#include <windows.h>

namespace korvanta::platform {

namespace {

static_assert(sizeof(KeyboardState) == 256);

// The press shaping's way to user32: keys by virtual key, each event a whole key as a keyboard
// makes it (virtual key, the layout's scan code, the extended bit), so window messages and
// DirectInput see the same single press.
class Win32Port final : public KeyboardPort {
public:
    std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        const bool down = (flags & KEYEVENTF_KEYUP) == 0;
        if (vk != 0) return KeyStroke{vk, scanFor(vk), down};
        // A scan-only event: the key whose scan code it is on the active layout.
        const bool extended = (flags & KEYEVENTF_EXTENDEDKEY) != 0;
        for (const Key& key : keys())
            if (key.extended == extended && ::MapVirtualKeyW(key.vk, MAPVK_VK_TO_VSC) == scan && scan != 0)
                return KeyStroke{key.vk, scan, down};
        return std::nullopt;
    }
    void send(const KeyStroke& stroke) override {
        const Key* key = keyForVk(stroke.code);
        DWORD flags = stroke.down ? 0 : KEYEVENTF_KEYUP;
        if (key && key->extended) flags |= KEYEVENTF_EXTENDEDKEY;
        ::keybd_event(static_cast<BYTE>(stroke.code), stroke.scan, flags, 0);
    }
    std::uint8_t scanFor(std::uint16_t code) override {
        return static_cast<std::uint8_t>(::MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
    }
};

class Win32Input final : public InputApi {
public:
    explicit Win32Input(Clock& clock) : clock_(clock) {}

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
    void Sleep(unsigned ms) override { clock_.Sleep(ms); }

private:
    Clock& clock_;
};

}  // namespace

std::unique_ptr<InputApi> createWin32Input(Win32InputOptions options) {
    return std::make_unique<Win32Input>(options.clock ? *options.clock : systemClock());
}

std::unique_ptr<KeyboardPort> createWin32KeyPort() { return std::make_unique<Win32Port>(); }

}  // namespace korvanta::platform
