// Presses F4 through keybd_event from the thread of a window of its own, as Korvanta's key
// routines do from its main window's thread: one press (held 50 ms) for every line "press" on its
// standard input. Its window, "Korvanta injector", can take the focus from the game and give it
// back. Used by bench/windows/first-shift beside the test game.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HWND window = nullptr;
constexpr UINT kPress = WM_APP + 1;

DWORD WINAPI readInput(void*) {
    char line[64];
    while (std::fgets(line, sizeof line, stdin))
        if (std::strncmp(line, "press", 5) == 0) PostMessageW(window, kPress, 0, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kPress) {
        const BYTE scan = static_cast<BYTE>(MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC));
        keybd_event(VK_F4, scan, 0, 0);
        Sleep(50);
        keybd_event(VK_F4, scan, KEYEVENTF_KEYUP, 0);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
    WNDCLASSW type{};
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"KorvantaInjector";
    RegisterClassW(&type);
    window = CreateWindowW(L"KorvantaInjector", L"Korvanta injector", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 0,
                           250, 200, nullptr, nullptr, type.hInstance, nullptr);
    CreateThread(nullptr, 0, readInput, nullptr, 0, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
