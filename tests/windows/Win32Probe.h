#pragma once
// What the Windows tests look at through user32 and kernel32 directly, beside the backends:
// a focused window that records the key messages it gets, the asynchronous key state, and the
// DCB's bit fields as the platform's own struct has them. windows.h stays in Win32Probe.cpp,
// since its macros (VK_F4, NOPARITY, PostMessage …) clash with names of the program.
#include <cstdint>
#include <vector>

#include "platform/CommApi.h"
#include "platform/InputApi.h"

namespace korvanta::wintest {

struct KeyMessage {
    unsigned msg = 0;  // WM_KEYDOWN or WM_KEYUP (also the WM_SYSKEY… forms)
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    platform::KeyboardState stateDuring{};  // the thread's key state table inside the handler
};

// A shown top-level window with the keyboard focus; key messages that reach it, sent or from
// the input queue, are recorded in order.
class TestWindow {
public:
    TestWindow();
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool valid() const { return hwnd_ != 0; }
    bool focused() const;
    platform::WindowHandle handle() const { return hwnd_; }
    // Dispatches every message queued for this thread (the input queue included).
    void pump();

    std::vector<KeyMessage> messages;
    std::intptr_t answer = 0;  // what the handler returns for a key message

private:
    platform::WindowHandle hwnd_ = 0;
};

// GetAsyncKeyState's "down" bit.
bool asyncKeyDown(unsigned vk);
// Releases the keys a failed test may have left down (F3, F4, Ctrl, Shift, Alt).
void releaseTestKeys();

// The DCB as the platform's struct reads it with GetCommState, bit fields by name, and the
// 32-bit word they make, put together field by field from their documented positions.
struct NativeDcb {
    unsigned baudRate = 0, byteSize = 0, parity = 0, stopBits = 0;
    unsigned fBinary = 0, fParity = 0, fOutxCtsFlow = 0, fOutxDsrFlow = 0, fDtrControl = 0,
             fDsrSensitivity = 0, fTXContinueOnXoff = 0, fOutX = 0, fInX = 0, fErrorChar = 0,
             fNull = 0, fRtsControl = 0, fAbortOnError = 0;
    std::uint32_t flagWord() const;
};
bool readNativeDcb(platform::CommHandle port, NativeDcb& out);

}  // namespace korvanta::wintest
