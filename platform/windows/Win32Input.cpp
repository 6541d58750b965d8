// Seam headers first: windows.h defines VK_F4, WM_KEYDOWN … as macros, which would break the
// seam's constants of the same names.
#include "platform/Keys.h"
#include "output/OneKeyboard.h"
#include "platform/windows/Win32.h"

#include <windows.h>

namespace korvanta::platform {

namespace {

static_assert(sizeof(KeyboardState) == 256);

// The one keyboard's way to user32: keys by virtual key, each event a whole key as a keyboard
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
    Win32Input(Clock& clock, std::unique_ptr<Timer> keyTimer)
        : clock_(clock), keyboard_(port_, clock, std::move(keyTimer)) {}

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        keyboard_.keybd_event(vk, scan, flags);
    }
    void beginShift(std::uint8_t vk) override { keyboard_.beginShift(vk); }
    std::size_t keysWaiting() const override { return keyboard_.waiting(); }
    void endShift() override { keyboard_.endShift(); }
    void releaseHeldKeys() override { keyboard_.releaseHeldKeys(); }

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
    void Sleep(unsigned ms) override { keyboard_.pause(ms); }

private:
    Clock& clock_;
    Win32Port port_;  // declared before the keyboard, which releases through it at the end
    OneKeyboard keyboard_;
};

}  // namespace

std::unique_ptr<InputApi> createWin32Input(Win32InputOptions options) {
    return std::make_unique<Win32Input>(options.clock ? *options.clock : systemClock(),
                                        std::move(options.keyTimer));
}

}  // namespace korvanta::platform
