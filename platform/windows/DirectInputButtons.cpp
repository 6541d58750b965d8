/*
 * Finds one attached game controller by its device path and turns the button changes DirectInput
 * buffers for it into an event and a short verdict. The constructor does the setup: it enumerates
 * controllers, keeps the one whose path matches, then gives it a format, a window, a buffer and an
 * event before acquiring it. Impl owns all of these, and a failed setup leaves it empty. A caller
 * checks ok(), waits on event(), then calls read(), which drains the buffer and acquires a lost
 * controller again.
 */
#include "platform/windows/DirectInputButtons.h"

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <array>
#include <cstddef>

namespace korvanta::platform {

namespace {

constexpr DWORD kButtons = 128;  // as many as DirectInput's largest joystick state has
// Both the device's buffer size and the room read() offers per call, so a call that returns fewer
// has emptied the buffer.
constexpr DWORD kBufferedChanges = 64;

// One byte per button and nothing else: steering and pedals are not part of this reader's state,
// so their movements buffer nothing. (Where DirectInput still sets the event for them, read()
// finds nothing and nothing runs.)
const DIDATAFORMAT& buttonsOnly() {
    static const auto objects = [] {
        std::array<DIOBJECTDATAFORMAT, kButtons> o{};
        // Button i lands in byte i; DIDFT_OPTIONAL lets a controller with fewer than 128 buttons
        // accept the format.
        for (DWORD i = 0; i < kButtons; ++i)
            o[i] = {nullptr, i, DIDFT_OPTIONAL | DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0};
        return o;
    }();
    static const DIDATAFORMAT format{sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                                     kButtons, kButtons, const_cast<DIOBJECTDATAFORMAT*>(objects.data())};
    return format;
}

std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
    return text;
}

// A device that does not tell its path counts as no match.
bool samePath(IDirectInputDevice8W* device, const std::wstring& path) {
    DIPROPGUIDANDPATH property{};
    property.diph.dwSize = sizeof property;
    property.diph.dwHeaderSize = sizeof property.diph;
    property.diph.dwHow = DIPH_DEVICE;
    return SUCCEEDED(device->GetProperty(DIPROP_GUIDANDPATH, &property.diph)) &&
           CompareStringOrdinal(property.wszPath, -1, path.c_str(), -1, TRUE) == CSTR_EQUAL;
}

struct Search {
    IDirectInput8W* input;
    std::wstring path;
    IDirectInputDevice8W* found = nullptr;
};

// Keeps the matching device's reference for the constructor to take over and stops there; a device
// that does not match is released at once, and one that cannot be created is skipped.
BOOL CALLBACK lookAt(LPCDIDEVICEINSTANCEW instance, LPVOID context) {
    auto* search = static_cast<Search*>(context);
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(search->input->CreateDevice(instance->guidInstance, &device, nullptr))) return DIENUM_CONTINUE;
    if (samePath(device, search->path)) {
        search->found = device;
        return DIENUM_STOP;
    }
    device->Release();
    return DIENUM_CONTINUE;
}

}  // namespace

struct DirectInputButtons::Impl {
    IDirectInput8W* input = nullptr;
    IDirectInputDevice8W* device = nullptr;
    HWND window = nullptr;  // DirectInput ties a reader to a top-level window; this one is never shown
    HANDLE event = nullptr;

    // DirectInput refuses to change the event of an acquired device, so Unacquire comes first.
    // DestroyWindow works only on the thread that created the window, so the reader must be
    // destroyed on the thread that constructed it.
    ~Impl() {
        if (device) {
            device->Unacquire();
            device->SetEventNotification(nullptr);
            device->Release();
        }
        if (input) input->Release();
        if (event) CloseHandle(event);
        if (window) DestroyWindow(window);
    }
};

DirectInputButtons::DirectInputButtons(const std::string& path) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    if (path.empty()) return;
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                  reinterpret_cast<void**>(&d.input), nullptr)))
        return;
    Search search{d.input, wide(path)};
    d.input->EnumDevices(DI8DEVCLASS_GAMECTRL, lookAt, &search, DIEDFL_ATTACHEDONLY);
    if (!search.found) return;
    d.device = search.found;

    DIPROPDWORD buffer{};
    buffer.diph.dwSize = sizeof buffer;
    buffer.diph.dwHeaderSize = sizeof buffer.diph;
    buffer.diph.dwHow = DIPH_DEVICE;
    buffer.dwData = kBufferedChanges;
    d.window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Auto-reset and unset at first: one wait consumes the signal, so read() must empty the buffer
    // each time.
    d.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Acquire comes last because format and buffer size cannot be set on an acquired device.
    // DISCL_BACKGROUND keeps changes coming while another program has the focus.
    const bool ready = d.window && d.event && SUCCEEDED(d.device->SetDataFormat(&buttonsOnly())) &&
                       SUCCEEDED(d.device->SetCooperativeLevel(d.window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE)) &&
                       SUCCEEDED(d.device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph)) &&
                       SUCCEEDED(d.device->SetEventNotification(d.event)) && SUCCEEDED(d.device->Acquire());
    // The old Impl's destructor releases whatever was set up, and ok() is then false; `d` must not
    // be used after this.
    if (!ready) impl_ = std::make_unique<Impl>();
}

DirectInputButtons::~DirectInputButtons() = default;

bool DirectInputButtons::ok() const { return impl_->device != nullptr; }

void* DirectInputButtons::event() const { return impl_->event; }

DirectInputButtons::Change DirectInputButtons::read() {
    IDirectInputDevice8W* device = impl_->device;
    if (!device) return Change::Gone;
    bool buttons = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // With 100 changes waiting, the first call takes 64 and the second 36, which ends the
        // loop; with exactly 64, a second call that returns 0 ends it.
        for (;;) {
            std::array<DIDEVICEOBJECTDATA, kBufferedChanges> data;
            DWORD n = kBufferedChanges;
            const HRESULT result = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data.data(), &n, 0);
            if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) break;
            if (FAILED(result)) return Change::Gone;
            buttons = buttons || n > 0 || result == DI_BUFFEROVERFLOW;
            if (n < kBufferedChanges) return buttons ? Change::Buttons : Change::None;
        }
        // Lost: another program took it, or it was unplugged. Acquired again, its state may have
        // changed meanwhile, so the lever is read in any case.
        if (FAILED(device->Acquire())) return Change::Gone;
        buttons = true;
    }
    // Lost in both attempts but acquired again each time: reported as a change, not as gone.
    return Change::Buttons;
}

}  // namespace korvanta::platform
