// How long ShowWindow(SW_HIDE) holds the calling thread: a window shown, given time to map, then
// hidden, COUNT times, for a captioned top-level window (as Korvanta's settings window) and for a
// caption-less popup. Prints one line per kind: "hide_ms KIND MS MS …". Everything a program
// does on that thread, its timers included, waits as long. Used by bench/windows/hide-wait.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

double now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Handles what comes for this thread's windows for the given time.
void pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 3;
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"KorvantaHideWindow";
    RegisterClassW(&type);
    const struct {
        const char* name;
        DWORD style;
    } kinds[] = {{"captioned", WS_OVERLAPPEDWINDOW}, {"popup", WS_POPUP | WS_BORDER}};
    for (const auto& kind : kinds) {
        HWND w = CreateWindowExW(0, type.lpszClassName, L"Korvanta hide", kind.style, 100, 100, 300, 200,
                                 nullptr, nullptr, type.hInstance, nullptr);
        std::printf("hide_ms %s", kind.name);
        for (int i = 0; i < count; ++i) {
            ShowWindow(w, SW_SHOW);
            pump(1000);
            const double t0 = now();
            ShowWindow(w, SW_HIDE);
            std::printf(" %.0f", now() - t0);
            std::fflush(stdout);
            pump(300);
        }
        std::printf("\n");
        DestroyWindow(w);
    }
    return 0;
}
