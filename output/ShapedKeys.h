#pragma once
// The key-injection routines' input, shaped: every key event of a shift goes through one
// OneKeyboard, which hands whole presses and releases down to the host's KeyboardPort. What the
// routines ask of the host itself (the layout's scan codes, the keyboard state table, the window
// messages) goes straight down to the host's InputApi. Nothing comes back up: the host's backend
// keeps only its sink, its table and its message delivery.
//
//     KeyInjection ─► ShapedKeys ─► OneKeyboard ─► KeyboardPort::send (uinput │ XTest │ user32)
//                          └──────► host InputApi: MapVirtualKeyW, keyboard state, SendMessageW
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Timer.h"
#include "output/OneKeyboard.h"
#include "platform/Clock.h"
#include "platform/InputApi.h"

namespace korvanta {

// Single-threaded: the UI thread only. host and port outlive it (its end releases through port).
class ShapedKeys : public platform::InputApi {
public:
    // timer: interval kKeyTimerMs, disabled; without one a wait sleeps (see OneKeyboard).
    ShapedKeys(platform::InputApi& host, KeyboardPort& port, platform::Clock& clock, std::unique_ptr<Timer> timer);

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        keyboard_.keybd_event(vk, scan, flags);
    }
    unsigned MapVirtualKeyW(unsigned vk) override { return host_.MapVirtualKeyW(vk); }
    bool GetKeyboardState(platform::KeyboardState& out) override { return host_.GetKeyboardState(out); }
    bool SetKeyboardState(const platform::KeyboardState& in) override { return host_.SetKeyboardState(in); }
    std::intptr_t SendMessageW(platform::WindowHandle window, unsigned msg, std::uintptr_t wParam,
                               std::intptr_t lParam) override {
        return host_.SendMessageW(window, msg, wParam, lParam);
    }
    // The message method's pause: a wait in the keyboard's line, never a sleep on this thread.
    void Sleep(unsigned ms) override { keyboard_.pause(ms); }

    // The host learns of the shift first (it reads the layout once per shift), then the keyboard.
    void beginShift(std::uint8_t vk) override;
    void endShift() override;
    void releaseHeldKeys() override { keyboard_.releaseHeldKeys(); }
    std::size_t keysWaiting() const override { return keyboard_.waiting(); }
    // The keys down now, as the port numbers them, ascending.
    std::vector<std::uint16_t> heldKeys() const { return keyboard_.heldKeys(); }

private:
    platform::InputApi& host_;
    OneKeyboard keyboard_;
};

}  // namespace korvanta
