#pragma once
// The Win32 backends of the input and serial seams: each call goes straight to user32 or
// kernel32. This header keeps windows.h out of its users, whose names (VK_F4, NOPARITY,
// PostMessage …) windows.h would turn into macros.
#include <memory>

#include "output/OneKeyboard.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/InputApi.h"

namespace korvanta::platform {

struct Win32InputOptions {
    Clock* clock = &systemClock();  // Sleep sleeps here
};

// keybd_event (as it comes, unshaped), MapVirtualKeyW, Get/SetKeyboardState, SendMessageW and
// Sleep of user32 and kernel32.
std::unique_ptr<InputApi> createWin32Input(Win32InputOptions options = {});
// Where the press shaping (output/ShapedKeys.h) sends whole keys: user32's keybd_event, each
// event a key as a keyboard makes it (virtual key, the layout's scan code, the extended bit).
std::unique_ptr<KeyboardPort> createWin32KeyPort();
// CreateFileW, the comm functions, ReadFile/WriteFile, CloseHandle and the last error of kernel32.
std::unique_ptr<CommApi> createWin32Comm();

}  // namespace korvanta::platform
