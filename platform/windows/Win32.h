#pragma once
// The Win32 backends of the input and serial seams: each call goes straight to user32 or
// kernel32. This header keeps windows.h out of its users, whose names (VK_F4, NOPARITY,
// PostMessage …) windows.h would turn into macros.
#include <memory>

#include "core/Timer.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/InputApi.h"

namespace korvanta::platform {

struct Win32InputOptions {
    Clock* clock = &systemClock();  // Sleep sleeps here; it times presses and gaps
    // Sends the presses and releases that wait (OneKeyboard; interval kKeyTimerMs, disabled).
    // Without one a press waits by sleeping and a short press ends with its shift.
    std::unique_ptr<Timer> keyTimer{};
};

// keybd_event (shaped by OneKeyboard: one press per key and shift), MapVirtualKeyW,
// Get/SetKeyboardState, SendMessageW and Sleep of user32 and kernel32.
std::unique_ptr<InputApi> createWin32Input(Win32InputOptions options = {});
// CreateFileW, the comm functions, ReadFile/WriteFile, CloseHandle and the last error of kernel32.
std::unique_ptr<CommApi> createWin32Comm();

}  // namespace korvanta::platform
