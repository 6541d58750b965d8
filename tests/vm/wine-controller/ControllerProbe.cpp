// What a Windows game under Wine makes of Korvanta's virtual controller: a console program that
// lists DirectInput's game controllers with their type, counts XInput pads, then reads the one
// named NAME as a game does, once per frame: for SECONDS at each frame rate HZ in turn, every
// frame it reads the device's state once and DirectInput's buffered data once.
//
//   korvanta-controller-probe.exe OUTFILE NAME SECONDS HZ [HZ ...]
//
// OUTFILE gets one line per fact, flushed at once (a test follows it while the probe runs):
//   device name=<product name> type=joystick|gamepad|driving|flight|first-person|other buttons=N axes=N
//   xinput pads=N
//   ready HZ              the device named NAME is acquired; frames at HZ from now on
//   <ms> look B0 B1 | -   one frame: the buttons down in the state read then (milliseconds since
//                         the first ready)
//   <ms> button N down|up a buffered DirectInput record of button N (from 0), read in a frame,
//                         stamped by DirectInput
//   overflow              DirectInput's buffer overflowed: records were lost
//   end HZ                the frames at HZ are over
//   missing               no game controller is named NAME
//   done
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>
#include <xinput.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

FILE* out = nullptr;

void line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputc('\n', out);
    std::fflush(out);
}

const char* typeName(DWORD devType) {
    switch (GET_DIDEVICE_TYPE(devType)) {
    case DI8DEVTYPE_JOYSTICK:
        return "joystick";
    case DI8DEVTYPE_GAMEPAD:
        return "gamepad";
    case DI8DEVTYPE_DRIVING:
        return "driving";
    case DI8DEVTYPE_FLIGHT:
        return "flight";
    case DI8DEVTYPE_1STPERSON:
        return "first-person";
    default:
        return "other";
    }
}

std::string narrow(const wchar_t* text) {
    char buffer[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
    return buffer;
}

std::vector<DIDEVICEINSTANCEW> controllers;

BOOL CALLBACK collect(const DIDEVICEINSTANCEW* instance, void*) {
    controllers.push_back(*instance);
    return DIENUM_CONTINUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    out = _wfopen(argv[1], L"wb");  // lines end in \n alone
    if (!out) return 2;
    const std::string wanted = narrow(argv[2]);
    const int seconds = _wtoi(argv[3]);

    IDirectInput8W* dinput = nullptr;
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                  reinterpret_cast<void**>(&dinput), nullptr))) {
        line("error DirectInput8Create");
        return 1;
    }
    dinput->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, nullptr, DIEDFL_ATTACHEDONLY);
    IDirectInputDevice8W* device = nullptr;
    for (const DIDEVICEINSTANCEW& c : controllers) {
        IDirectInputDevice8W* d = nullptr;
        DIDEVCAPS caps{};
        caps.dwSize = sizeof caps;
        if (SUCCEEDED(dinput->CreateDevice(c.guidInstance, &d, nullptr))) d->GetCapabilities(&caps);
        const std::string name = narrow(c.tszProductName);
        line("device name=%s type=%s buttons=%lu axes=%lu", name.c_str(), typeName(c.dwDevType),
             static_cast<unsigned long>(caps.dwButtons), static_cast<unsigned long>(caps.dwAxes));
        if (d && !device && name == wanted)
            device = d;
        else if (d)
            d->Release();
    }
    int pads = 0;
    for (DWORD i = 0; i < XUSER_MAX_COUNT; ++i) {
        XINPUT_STATE state{};
        if (XInputGetState(i, &state) == ERROR_SUCCESS) ++pads;
    }
    line("xinput pads=%d", pads);
    if (!device) {
        line("missing");
        line("done");
        return 0;
    }
    // Buffered data: every change Wine's bus driver reports, with DirectInput's time stamp, read
    // once per frame; beside it the state, which a game that only looks once per frame sees.
    device->SetDataFormat(&c_dfDIJoystick2);
    device->SetCooperativeLevel(GetConsoleWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
    DIPROPDWORD buffer{};
    buffer.diph.dwSize = sizeof buffer;
    buffer.diph.dwHeaderSize = sizeof buffer.diph;
    buffer.diph.dwHow = DIPH_DEVICE;
    buffer.dwData = 256;
    if (FAILED(device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) line("error DIPROP_BUFFERSIZE");
    if (FAILED(device->Acquire())) line("error Acquire");
    timeBeginPeriod(1);
    const DWORD start = timeGetTime();
    for (int phase = 4; phase < argc; ++phase) {
        const int hz = _wtoi(argv[phase]);
        if (hz <= 0) continue;
        line("ready %d", hz);
        const DWORD begin = timeGetTime();
        for (DWORD frame = 0;; ++frame) {
            // Frames on a fixed beat, as a game's loop with vsync: a late frame does not shift the next.
            const DWORD due = begin + static_cast<DWORD>(frame * 1000ULL / static_cast<unsigned>(hz));
            if (due - begin >= static_cast<DWORD>(seconds) * 1000) break;
            const LONG wait = static_cast<LONG>(due - timeGetTime());
            if (wait > 0) Sleep(static_cast<DWORD>(wait));
            device->Poll();
            DIJOYSTATE2 state{};
            std::string downs;
            if (SUCCEEDED(device->GetDeviceState(sizeof state, &state)))
                for (int b = 0; b < 128; ++b)
                    if (state.rgbButtons[b] & 0x80) downs += (downs.empty() ? "B" : " B") + std::to_string(b);
            line("%lu look %s", static_cast<unsigned long>(timeGetTime() - start), downs.empty() ? "-" : downs.c_str());
            DIDEVICEOBJECTDATA data[64];
            DWORD count = 64;
            const HRESULT hr = device->GetDeviceData(sizeof data[0], data, &count, 0);
            if (hr == DI_BUFFEROVERFLOW) line("overflow");
            if (FAILED(hr)) continue;
            for (DWORD i = 0; i < count; ++i) {
                if (data[i].dwOfs < DIJOFS_BUTTON0 || data[i].dwOfs > DIJOFS_BUTTON(127)) continue;
                line("%lu button %lu %s", static_cast<unsigned long>(data[i].dwTimeStamp - start),
                     static_cast<unsigned long>(data[i].dwOfs - DIJOFS_BUTTON0),
                     (data[i].dwData & 0x80) ? "down" : "up");
            }
        }
        line("end %d", hz);
    }
    timeEndPeriod(1);
    device->Unacquire();
    device->Release();
    dinput->Release();
    line("done");
    std::fclose(out);
    return 0;
}
