#pragma once
// The Win32 backends of the input and serial seams: each call goes straight to user32 or
// kernel32. This header keeps windows.h out of its users, whose names (VK_F4, NOPARITY,
// PostMessage …) windows.h would turn into macros.
#include <memory>

#include "platform/CommApi.h"
#include "platform/InputApi.h"

namespace korvanta::platform {

// keybd_event, MapVirtualKeyW, Get/SetKeyboardState, SendMessageW and Sleep of user32 and kernel32.
std::unique_ptr<InputApi> createWin32Input();
// CreateFileW, the comm functions, ReadFile/WriteFile, CloseHandle and the last error of kernel32.
std::unique_ptr<CommApi> createWin32Comm();

}  // namespace korvanta::platform
