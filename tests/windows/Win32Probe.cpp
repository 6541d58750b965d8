/*
 * Gives the tests a real window that takes the focus and records the key messages it gets, along
 * with direct user32 and kernel32 reads to compare the seam's backends with. The window procedure
 * finds its TestWindow through GWLP_USERDATA, which is set only between the end of the constructor
 * and the start of the destructor. Sent messages are recorded at once, queued ones when pump()
 * dispatches them. Window, focus and queue belong to a thread, so create, pump and destroy a
 * TestWindow on the same one.
 */
#include "tests/windows/Win32Probe.h"

#include <initializer_list>

#include <windows.h>

namespace korvanta::wintest {

namespace {

constexpr wchar_t kClassName[] = L"KorvantaTestWindow";

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP)) {
        KeyMessage m;
        m.msg = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        // Copied now because the sender may restore the table once this returns. The 0xEE fill
        // keeps a failed read from passing for an empty table.
        if (!GetKeyboardState(m.stateDuring.data())) m.stateDuring.fill(0xEE);
        self->messages.push_back(m);
        return self->answer;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registering the same class name twice fails, so the first result is kept for every later window.
bool registerClassOnce() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

HWND hwndOf(platform::WindowHandle h) { return reinterpret_cast<HWND>(h); }

}  // namespace

TestWindow::TestWindow() {
    if (!registerClassOnce()) return;
    HWND hwnd = CreateWindowExW(0, kClassName, L"Korvanta test", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return;
    hwnd_ = reinterpret_cast<platform::WindowHandle>(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    if (!SetForegroundWindow(hwnd) || !SetFocus(hwnd)) return;  // focused() tells
    pump();  // what earlier tests left queued goes to nobody we record
    // The window holds this object's address from here on, so the object must stay where it is
    // until the destructor clears it.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TestWindow::~TestWindow() {
    if (!hwnd_) return;
    // Cleared first, since DestroyWindow sends messages that must not reach a dying object.
    SetWindowLongPtrW(hwndOf(hwnd_), GWLP_USERDATA, 0);
    if (!DestroyWindow(hwndOf(hwnd_))) return;
    pump();
}

bool TestWindow::focused() const { return hwnd_ && GetFocus() == hwndOf(hwnd_); }

void TestWindow::pump() {
    MSG msg;
    // Returns once the queue is empty, without waiting. There is no TranslateMessage, so key-downs
    // produce no character messages.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
}

// The high bit says the key is down now; the low bit, about earlier presses, is masked out.
bool asyncKeyDown(unsigned vk) { return (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0; }

void releaseTestKeys() {
    for (BYTE vk : {BYTE{VK_F3}, BYTE{VK_F4}, BYTE{VK_CONTROL}, BYTE{VK_SHIFT}, BYTE{VK_MENU}})
        if (asyncKeyDown(vk)) keybd_event(vk, static_cast<BYTE>(MapVirtualKeyW(vk, 0)), KEYEVENTF_KEYUP, 0);
}

bool readNativeDcb(platform::CommHandle port, NativeDcb& out) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Sign extension turns a 32-bit 0xFFFFFFFF into -1, the platform's INVALID_HANDLE_VALUE, on
    // 64-bit builds too.
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(static_cast<std::int32_t>(port)));
    if (!GetCommState(h, &dcb)) return false;
    // Filled by position, so this order must match the members of NativeDcb.
    out = NativeDcb{dcb.BaudRate,         dcb.ByteSize,     dcb.Parity,       dcb.StopBits,
                    dcb.fBinary,          dcb.fParity,      dcb.fOutxCtsFlow, dcb.fOutxDsrFlow,
                    dcb.fDtrControl,      dcb.fDsrSensitivity, dcb.fTXContinueOnXoff,
                    dcb.fOutX,            dcb.fInX,         dcb.fErrorChar,   dcb.fNull,
                    dcb.fRtsControl,      dcb.fAbortOnError};
    return true;
}

// fDtrControl and fRtsControl are two bits wide, hence the jumps from 4 to 6 and 12 to 14. fBinary
// 1, fOutxCtsFlow 1 and fRtsControl 2 give 0x2005.
std::uint32_t NativeDcb::flagWord() const {
    return fBinary | fParity << 1 | fOutxCtsFlow << 2 | fOutxDsrFlow << 3 | fDtrControl << 4 |
           fDsrSensitivity << 6 | fTXContinueOnXoff << 7 | fOutX << 8 | fInX << 9 |
           fErrorChar << 10 | fNull << 11 | fRtsControl << 12 | fAbortOnError << 14;
}

}  // namespace korvanta::wintest
