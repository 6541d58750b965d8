#pragma once
// The keyboard operations the key-injection routines are built from, shaped like the Windows
// input API: the Windows backend passes them to user32, other backends translate. The routines
// call the press shaping (output/ShapedKeys.h), which makes one press per key and shift, sends it
// to the backend's KeyboardPort, and asks the backend's InputApi for the rest.
#include <array>
#include <cstddef>
#include <cstdint>

namespace korvanta::platform {

using WindowHandle = std::uintptr_t;  // opaque: the main window, as the backend knows it
using KeyboardState = std::array<std::uint8_t, 256>;

inline constexpr std::uint32_t KEYEVENTF_EXTENDEDKEY = 0x1;
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 0x2;
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;

inline constexpr std::uint8_t VK_SHIFT = 0x10;
inline constexpr std::uint8_t VK_CONTROL = 0x11;
inline constexpr std::uint8_t VK_MENU = 0x12;
inline constexpr std::uint8_t VK_F3 = 0x72;
inline constexpr std::uint8_t VK_F4 = 0x73;
inline constexpr std::uint8_t DIK_F3 = 0x3D;
inline constexpr std::uint8_t DIK_F4 = 0x3E;

class InputApi {
public:
    virtual ~InputApi() = default;
    // One key event into the system input stream; vk 0 means "only the scan code".
    virtual void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) = 0;
    // Map type 0: the scan code of a virtual key, 0 when it has none.
    virtual unsigned MapVirtualKeyW(unsigned vk) = 0;
    // The calling thread's 256-byte key state table.
    virtual bool GetKeyboardState(KeyboardState& out) = 0;
    virtual bool SetKeyboardState(const KeyboardState& in) = 0;
    // Delivers a window message and returns once it is handled; may throw what the handler throws.
    virtual std::intptr_t SendMessageW(WindowHandle window, unsigned msg, std::uintptr_t wParam,
                                       std::intptr_t lParam) = 0;
    // A pause of the key events: the key events after it reach the host ms later. The press
    // shaping waits in line for it on the keyboard's timer and returns at once (the UI thread
    // never sleeps); a bare backend sleeps.
    virtual void Sleep(unsigned ms) = 0;

    // Bracket the key events of one shift, whatever methods make them: the press shaping turns a
    // shift into one press of each key (output/OneKeyboard.h); a backend may read its layout here.
    // vk is the shift's chosen key, whatever code the layout gives it now.
    virtual void beginShift(std::uint8_t /*vk*/) {}
    virtual void endShift() {}
    // Releases every key Korvanta holds down now (a press-only method's key), at once: the keys
    // changed, or Korvanta ends.
    virtual void releaseHeldKeys() {}
    // Key events that wait for their time (a press that must follow a release or another press
    // by a frame); 0 when everything made so far is out.
    virtual std::size_t keysWaiting() const { return 0; }
};

// Brackets one shift for its scope: endShift also runs when a step throws.
class ShiftBracket {
public:
    ShiftBracket(InputApi& input, std::uint8_t vk) : input_(input) { input_.beginShift(vk); }
    ~ShiftBracket() { input_.endShift(); }
    ShiftBracket(const ShiftBracket&) = delete;
    ShiftBracket& operator=(const ShiftBracket&) = delete;

private:
    InputApi& input_;
};

}  // namespace korvanta::platform
