// A stand-in for a game: one Win32 window that records, in a text file, every keyboard event
// that reaches it the four ways games read the keyboard: window messages, GetAsyncKeyState,
// buffered DirectInput 8 keyboard data, and DirectInput's key state read once per frame at 60 Hz
// and at 30 Hz, as a game loop does. Built and started by tests/windows/game/run-game.
//
//   korvanta-game.exe OUTFILE [PHASE_MS] [--stall-ms MS]
//
// PHASE_MS puts both frame grids at that offset (0 to 33) from the start; without it each grid
// gets a random phase. --stall-ms makes each per-frame reader's thread sleep MS more before every
// seventh frame, as a loaded machine would (tests of the readers themselves).
//
// OUTFILE gets one line per event, written and flushed at once (the file is opened for sharing,
// so a reader may follow it while the game runs):
//
//   <ms> ready hwnd=0x…                   the window exists and is shown
//   <ms> focus in | focus out             WM_SETFOCUS / WM_KILLFOCUS
//   <ms> dinput acquired | dinput error 0x…   the DirectInput keyboard (foreground, non-exclusive)
//   <ms> msg down|up|sysdown|sysup vk=0x73 scan=0x3e ext=0 repeat=0 count=1
//        a key message from the window's queue: virtual key, lParam's scan code (bits 16-23),
//        extended bit (24), repeat bit (30: the key was already down) and repeat count (0-15)
//   <ms> async down|up vk=0x73            GetAsyncKeyState of F3/F4 changed between two polls (1 ms)
//   <ms> async tap vk=0x73                the key went down and up again between two polls
//   <ms> dinput down|up dik=0x3e seq=N    one buffered DirectInput keyboard record
//   <ms> dinput overflow                  DirectInput's buffer overflowed: records were lost
//   <ms> frame60 start phase=12.345       a per-frame reader (frame60, frame30) begins its grid
//   <ms> frame60 down|up dik=0x3e frame=N a key's state at frame N differs from the frame before:
//                                         any key, so a key nobody meant to press shows up too;
//                                         <ms> is the frame's due time, the line is written
//                                         kHoldMs later (so lines are not in the order of <ms>)
//   <ms> frame60 live down|up dik=0x3e frame=N   the same from GetDeviceState, read when the
//                                         reader's thread ran (a figure: see below)
//   <ms> frame60 error 0x… frame=N | frame60 ok frame=N   GetDeviceState failed (the keyboard
//                                         is not acquired, say) or works again
//   <ms> frame30 late by=12.3 frame=N     the reader's thread ran this many ms after frame N was
//                                         due (written only when more than kLateMs late); the
//                                         frame's look is not moved by it
//   <ms> frame60 behind by=3.0 frame=N    a key message came with a time before frame N, whose
//                                         look was already given: that look may be wrong
//
// <ms> is milliseconds since the start, with three decimals, from one monotonic clock; key
// messages and DirectInput records also carry at=, their own time stamp (GetMessageTime,
// dwTimeStamp: GetTickCount's milliseconds), and tick=, GetTickCount when they were read.
//
// The per-frame readers are those of a game whose frames come exactly on time. Their threads run
// on a machine that may wake them late, and a state read then holds what arrived until that
// moment, so a press or gap could fall between two reads that a punctual game would see. So each
// frame's look is the keyboard state replayed from the key messages' own time stamps (which Wine
// gives the input when it enters the system: the X server's time of the key event, or the
// wineserver's when a program sends it) up to the frame's due time on the same clock, given once
// kHoldMs have passed, so that messages the window took late are in. How late the thread ran is a
// figure only, and so is DirectInput's state read live (its dwTimeStamp is when the game's own
// DirectInput thread handled the key, which a loaded machine delays too).
//
// With --f1 PORT the game has a sequential gearbox, R … top gear, that it shifts on each press of
// F4 (up) and F3 (down) in its window messages (a repeat is no press), and publishes its gear as
// F1 UDP 2024 car telemetry to 127.0.0.1:PORT at 60 Hz; with --codemasters PORT instead as
// Codemasters' legacy UDP (extradata 3, reverse as 10, its top gear as the car's gears). While its
// own shift runs it ignores the shift keys, as it does beyond R and its top gear and while paused;
// paused, it sends nothing.
//
//   korvanta-game.exe OUTFILE [PHASE_MS] --f1|--codemasters PORT [--control PORT] [--top 5..8]
//                     [--shift-ms MS]
//
// --control PORT takes commands, one per UDP datagram to 127.0.0.1:PORT: restart (to N),
// set R|N|1…8, pause, resume. The gearbox records:
//   <ms> gearbox f1|codemasters=PORT control=PORT top=6 shift-ms=200    once, at the start
//   <ms> gear N by=start|up|down|restart|set                each change of the gear it publishes
//   <ms> shift up|down taken|busy|end|paused                each shift key press
//   <ms> command pause|resume|bad …                         each other command
// A taken shift publishes its new gear when the shift time is over.
#define DIRECTINPUT_VERSION 0x0800
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <dinput.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "tests/support/telemetry/GamePackets.h"

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;
CRITICAL_SECTION logLock;
LARGE_INTEGER started, frequency;
HWND window = nullptr;
IDirectInputDevice8W* keyboard = nullptr;
HANDLE dinputEvent = nullptr;
volatile LONG stopping = 0;

// A per-frame reader: the key state replayed at each frame's due time, and its own DirectInput
// keyboard, read with GetDeviceState once per frame as a figure.
struct FrameReader {
    const char* name;
    double periodMs;
    double phaseMs = -1;  // < 0: random
    IDirectInputDevice8W* device = nullptr;
};
FrameReader frameReaders[] = {{"frame60", 1000.0 / 60}, {"frame30", 1000.0 / 30}};

// Tests of the readers themselves: each reader's thread sleeps this much more before every
// seventh frame, as on a loaded machine (--stall-ms).
DWORD stallMs = 0;

// A thread that runs more than this after its frame's due time is recorded as late.
constexpr double kLateMs = 5;
// A frame's look is given once GetTickCount is this far past its due time: the key messages of
// up to then are in by that time (they come within milliseconds here, the clock itself moves in
// steps of up to 16 ms under Wine when nothing else runs).
constexpr DWORD kHoldMs = 150;

// Every key message the window took, in the order it took them, with its own time stamp.
struct StampedKey {
    DWORD at;  // GetMessageTime
    BYTE dik;  // the scan code with the extended bit as DirectInput numbers keys
    bool down;
    bool allUp;  // the window lost or got the focus: no key is down for it any more
};
CRITICAL_SECTION keysLock;
StampedKey* stampedKeys = nullptr;  // a ring of kStampedKeys, written at stampedCount++
constexpr LONG kStampedKeys = 1 << 16;
volatile LONG stampedCount = 0;

// The keys whose asynchronous state is watched: F3 and F4.
constexpr int kWatchedKeys[] = {VK_F3, VK_F4};

double sinceStart() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void recordLine(double ms, const char* format, va_list args) {
    char line[256];
    int n = std::snprintf(line, sizeof line, "%.3f ", ms);
    n += std::vsnprintf(line + n, sizeof line - n - 1, format, args);
    if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
    line[n++] = '\n';
    EnterCriticalSection(&logLock);
    DWORD written = 0;
    // Unbuffered: every line is on disk before the next event, for whoever follows the file.
    WriteFile(logFile, line, static_cast<DWORD>(n), &written, nullptr);
    LeaveCriticalSection(&logLock);
}

void record(const char* format, ...) {
    const double ms = sinceStart();
    va_list args;
    va_start(args, format);
    recordLine(ms, format, args);
    va_end(args);
}

// A line that says what held at an earlier time: written now, with that time.
void recordAt(double ms, const char* format, ...) {
    va_list args;
    va_start(args, format);
    recordLine(ms, format, args);
    va_end(args);
}

void stamp(const StampedKey& key) {
    EnterCriticalSection(&keysLock);
    stampedKeys[stampedCount % kStampedKeys] = key;
    InterlockedIncrement(&stampedCount);
    LeaveCriticalSection(&keysLock);
}

void stampKey(LPARAM lParam, bool down) {
    stamp({static_cast<DWORD>(GetMessageTime()), static_cast<BYTE>(((lParam >> 16) & 0x7F) | ((lParam >> 17) & 0x80)),
           down, false});
}

// A key let go while another window had the focus sends this window no message, as DirectInput's
// foreground keyboard forgets its keys when the window loses the focus: so do the replayed looks,
// from now on (the focus messages are sent, their GetMessageTime is that of an older message).
void stampAllUp() {
    EnterCriticalSection(&keysLock);
    DWORD at = GetTickCount();
    if (stampedCount > 0) {
        const DWORD last = stampedKeys[(stampedCount - 1) % kStampedKeys].at;
        if (static_cast<LONG>(last - at) > 0) at = last;
    }
    LeaveCriticalSection(&keysLock);
    stamp({at, 0, false, true});
}

void recordKeyMessage(const char* kind, WPARAM wParam, LPARAM lParam) {
    stampKey(lParam, std::strcmp(kind, "down") == 0 || std::strcmp(kind, "sysdown") == 0);
    record("msg %s vk=0x%02x scan=0x%02x ext=%d repeat=%d count=%d at=%lu tick=%lu", kind, static_cast<unsigned>(wParam),
           static_cast<unsigned>((lParam >> 16) & 0xFF), static_cast<int>((lParam >> 24) & 1),
           static_cast<int>((lParam >> 30) & 1), static_cast<int>(lParam & 0xFFFF),
           static_cast<unsigned long>(GetMessageTime()), static_cast<unsigned long>(GetTickCount()));
}

// ---- The gearbox with telemetry (--f1, --codemasters) -------------------------------------------
namespace packets = korvanta::test::packets;

// A gear as its place in the shift order: 0 = R, 1 = N, 2 = 1st … (GamePackets.h). Invariant,
// under `lock`: with no shift under way (shiftEnds < 0) target == place; during one, target is one
// step from place, which stays the gear published until the shift time is over.
struct Gearbox {
    bool on = false;
    bool codemasters = false;  // the packets: Codemasters' legacy UDP instead of F1 UDP
    int top = 6;
    double shiftMs = 200;
    int place = 1;             // the gear published
    int target = 1;            // the gear a shift under way goes to
    double shiftEnds = -1;     // < 0: no shift under way
    bool paused = false;
    SOCKET out = INVALID_SOCKET, control = INVALID_SOCKET;
    sockaddr_in to{};
    CRITICAL_SECTION lock;
} box;

const char* gearText(int place) {
    static const char* const texts[] = {"R", "N", "1", "2", "3", "4", "5", "6", "7", "8"};
    return place >= 0 && place <= 9 ? texts[place] : "?";
}

int placeOf(const char* text) {
    for (int p = 0; p <= 9; ++p)
        if (std::strcmp(text, gearText(p)) == 0) return p;
    return -1;
}

// Under box.lock.
void publishGear(int place, const char* by) {
    if (place != box.place) record("gear %s by=%s", gearText(place), by);
    box.place = box.target = place;
    box.shiftEnds = -1;
}

// Under box.lock: a shift whose time is over shows its gear.
void endShift() {
    if (box.shiftEnds >= 0 && sinceStart() >= box.shiftEnds) publishGear(box.target, box.target > box.place ? "up" : "down");
}

void shiftKey(bool up) {
    EnterCriticalSection(&box.lock);
    endShift();
    const char* outcome = "taken";
    if (box.paused)
        outcome = "paused";
    else if (box.shiftEnds >= 0)
        outcome = "busy";
    else if (up ? box.place >= box.top + 1 : box.place <= 0)
        outcome = "end";
    else {
        box.target = box.place + (up ? 1 : -1);
        box.shiftEnds = sinceStart() + box.shiftMs;
    }
    record("shift %s %s", up ? "up" : "down", outcome);
    LeaveCriticalSection(&box.lock);
}

// Publishes the gear at 60 Hz on a fixed grid; ends running shifts on time.
DWORD WINAPI sendTelemetry(void*) {
    const double first = sinceStart();
    for (unsigned long frame = 1; !stopping; ++frame) {
        const double due = first + frame * (1000.0 / 60);
        for (double now = sinceStart(); now < due && !stopping; now = sinceStart())
            Sleep(due - now > 2 ? static_cast<DWORD>(due - now - 1) : 1);
        EnterCriticalSection(&box.lock);
        endShift();
        const bool paused = box.paused;
        const int place = box.place;
        LeaveCriticalSection(&box.lock);
        if (paused) continue;
        const packets::Bytes b =
            box.codemasters ? packets::codemasters(packets::codemastersGearOf(place), 66, static_cast<float>(box.top))
                            : packets::f1CarTelemetry(2024, 3, packets::f1GearOf(place));
        sendto(box.out, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0,
               reinterpret_cast<const sockaddr*>(&box.to), sizeof box.to);
    }
    return 0;
}

// One command per datagram: restart, set <gear>, pause, resume.
DWORD WINAPI readCommands(void*) {
    while (!stopping) {
        char text[64];
        const int n = recv(box.control, text, sizeof text - 1, 0);
        if (n <= 0) continue;  // the receive timeout, to look at `stopping`
        text[n] = 0;
        for (int i = n - 1; i >= 0 && (text[i] == '\n' || text[i] == '\r' || text[i] == ' '); --i) text[i] = 0;
        EnterCriticalSection(&box.lock);
        if (std::strcmp(text, "restart") == 0) {
            publishGear(1, "restart");
        } else if (std::strncmp(text, "set ", 4) == 0 && placeOf(text + 4) >= 0 && placeOf(text + 4) <= box.top + 1) {
            publishGear(placeOf(text + 4), "set");
        } else if (std::strcmp(text, "pause") == 0 || std::strcmp(text, "resume") == 0) {
            box.paused = text[0] == 'p';
            record("command %s", text);
        } else {
            record("command bad %s", text);
        }
        LeaveCriticalSection(&box.lock);
    }
    return 0;
}

SOCKET udpSocket() { return socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP); }

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Opens the sockets; false with a line on stderr when one cannot be had.
bool openGearbox(int f1Port, int controlPort) {
    InitializeCriticalSection(&box.lock);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return std::fprintf(stderr, "WSAStartup failed\n"), false;
    box.out = udpSocket();
    box.to = loopback(f1Port);
    if (box.out == INVALID_SOCKET) return std::fprintf(stderr, "socket: %d\n", WSAGetLastError()), false;
    if (controlPort) {
        box.control = udpSocket();
        const sockaddr_in at = loopback(controlPort);
        const DWORD timeoutMs = 100;
        if (box.control == INVALID_SOCKET || bind(box.control, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            setsockopt(box.control, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs) != 0)
            return std::fprintf(stderr, "control port %d: %d\n", controlPort, WSAGetLastError()), false;
    }
    box.on = true;
    record("gearbox %s=%d control=%d top=%d shift-ms=%.0f", box.codemasters ? "codemasters" : "f1", f1Port,
           controlPort, box.top, box.shiftMs);
    record("gear N by=start");
    return true;
}


void acquireKeyboard() {
    if (!keyboard) return;
    const HRESULT hr = keyboard->Acquire();
    if (SUCCEEDED(hr))
        record("dinput acquired");
    else
        record("dinput error 0x%08lx", static_cast<unsigned long>(hr));
    // The frame readers report their own failures, frame by frame.
    for (FrameReader& r : frameReaders)
        if (r.device) r.device->Acquire();
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
        recordKeyMessage("down", wParam, lParam);
        // A press, not a repeat of a key already down, shifts the gearbox.
        if (box.on && !(lParam & (1 << 30)) && (wParam == VK_F4 || wParam == VK_F3)) shiftKey(wParam == VK_F4);
        return 0;
    case WM_KEYUP: recordKeyMessage("up", wParam, lParam); return 0;
    // F10 and Alt combinations arrive as system keys; recorded, and not passed on to the menu loop.
    case WM_SYSKEYDOWN: recordKeyMessage("sysdown", wParam, lParam); return 0;
    case WM_SYSKEYUP: recordKeyMessage("sysup", wParam, lParam); return 0;
    case WM_SETFOCUS:
        record("focus in");
        stampAllUp();
        // A foreground keyboard can only be acquired while the window is in front.
        acquireKeyboard();
        return 0;
    case WM_KILLFOCUS:
        record("focus out");
        stampAllUp();
        return 0;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Polls the asynchronous key state every millisecond. Bit 0 says the key was pressed since the
// last call, so a press and release between two polls still shows.
DWORD WINAPI pollAsyncKeys(void*) {
    bool down[256] = {};
    for (int vk : kWatchedKeys) GetAsyncKeyState(vk);  // clear the "pressed since" bits
    while (!stopping) {
        for (int vk : kWatchedKeys) {
            const SHORT state = GetAsyncKeyState(vk);
            const bool isDown = (state & 0x8000) != 0;
            if (isDown != down[vk])
                record("async %s vk=0x%02x", isDown ? "down" : "up", vk);
            else if (!isDown && (state & 1))
                record("async tap vk=0x%02x", vk);
            down[vk] = isDown;
        }
        Sleep(1);
    }
    return 0;
}

// Drains DirectInput's buffer whenever it signals new data.
DWORD WINAPI readKeyboardBuffer(void*) {
    while (!stopping) {
        if (WaitForSingleObject(dinputEvent, 100) != WAIT_OBJECT_0) continue;
        for (;;) {
            DIDEVICEOBJECTDATA data[32];
            DWORD count = 32;
            const HRESULT hr = keyboard->GetDeviceData(sizeof data[0], data, &count, 0);
            if (hr == DI_BUFFEROVERFLOW) record("dinput overflow");
            if (FAILED(hr) || count == 0) break;
            for (DWORD i = 0; i < count; ++i)
                record("dinput %s dik=0x%02lx seq=%lu at=%lu tick=%lu", (data[i].dwData & 0x80) ? "down" : "up",
                       static_cast<unsigned long>(data[i].dwOfs), static_cast<unsigned long>(data[i].dwSequence),
                       static_cast<unsigned long>(data[i].dwTimeStamp), static_cast<unsigned long>(GetTickCount()));
        }
    }
    return 0;
}

// Milliseconds from one GetTickCount value to a later one (the 32-bit count wraps after 49 days).
double ticksSince(DWORD from, DWORD to) { return static_cast<double>(static_cast<LONG>(to - from)); }

// At every frame of its grid: the key state of the key messages stamped up to the frame's due
// time, given kHoldMs later, each key whose state differs from the frame before recorded. The
// grid and the stamps are on one clock, GetTickCount's, so when the thread runs moves no look.
// Each time it runs it also reads DirectInput's state live, as a game would, and records its
// changes as a figure; a frame whose thread ran late is not made up there.
DWORD WINAPI readFrames(void* param) {
    FrameReader& r = *static_cast<FrameReader*>(param);
    // The grid starts where GetTickCount has just moved, so that a frame's due time on it and on
    // the record's clock are within a millisecond.
    const DWORD moved = GetTickCount();
    DWORD base = moved;
    for (int i = 0; i < 100 && base == moved; ++i, base = GetTickCount()) Sleep(1);
    const double firstQpc = sinceStart() + r.phaseMs;
    const double firstTick = r.phaseMs;  // since base
    record("%s start phase=%.3f", r.name, r.phaseMs);
    // The replayed state, and the next frame to give.
    bool down[256] = {};
    unsigned long given = 0;
    double givenDue = -1;  // since base, the last given frame's due time
    LONG next = stampedCount;  // the next key message to replay
    BYTE before[256] = {};
    HRESULT lastResult = DI_OK;
    for (unsigned long frame = 0; !stopping; ++frame) {
        const double due = firstQpc + frame * r.periodMs;
        for (double now = sinceStart(); now < due && !stopping; now = sinceStart())
            Sleep(due - now > 2 ? static_cast<DWORD>(due - now - 1) : 1);
        if (stallMs && frame % 7 == 3) Sleep(stallMs);
        const double late = sinceStart() - due;
        if (late > kLateMs) record("%s late by=%.1f frame=%lu", r.name, late, frame);

        // The looks whose due time is kHoldMs behind the clock, from the messages taken so far.
        const double givenUntil = ticksSince(base, GetTickCount()) - kHoldMs;
        EnterCriticalSection(&keysLock);
        const LONG taken = stampedCount;
        for (; given < 0x7fffffff; ++given) {
            const double at = firstTick + given * r.periodMs;
            if (at > givenUntil) break;
            bool now[256];
            CopyMemory(now, down, sizeof now);
            for (; next < taken; ++next) {
                const StampedKey& k = stampedKeys[next % kStampedKeys];
                const double stamp = ticksSince(base, k.at);
                if (stamp > at) break;
                if (stamp <= givenDue)
                    record("%s behind by=%.1f frame=%lu", r.name, givenDue - stamp, given - 1);
                if (k.allUp)
                    for (bool& d : now) d = false;
                else
                    now[k.dik] = k.down;
            }
            for (int dik = 0; dik < 256; ++dik)
                if (now[dik] != down[dik])
                    recordAt(firstQpc + given * r.periodMs, "%s %s dik=0x%02x frame=%lu", r.name,
                             now[dik] ? "down" : "up", dik, given);
            CopyMemory(down, now, sizeof down);
            givenDue = at;
        }
        LeaveCriticalSection(&keysLock);

        BYTE state[256];
        const HRESULT hr = r.device->GetDeviceState(sizeof state, state);
        if (hr != lastResult) {
            if (FAILED(hr))
                record("%s error 0x%08lx frame=%lu", r.name, static_cast<unsigned long>(hr), frame);
            else
                record("%s ok frame=%lu", r.name, frame);
            lastResult = hr;
        }
        if (FAILED(hr)) continue;
        for (int dik = 0; dik < 256; ++dik)
            if ((state[dik] & 0x80) != (before[dik] & 0x80))
                record("%s live %s dik=0x%02x frame=%lu", r.name, (state[dik] & 0x80) ? "down" : "up", dik, frame);
        CopyMemory(before, state, sizeof before);
    }
    return 0;
}

IDirectInputDevice8W* createKeyboardDevice(IDirectInput8W* dinput) {
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(dinput->CreateDevice(GUID_SysKeyboard, &device, nullptr))) return nullptr;
    if (FAILED(device->SetDataFormat(&c_dfDIKeyboard)) ||
        FAILED(device->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE))) {
        device->Release();
        return nullptr;
    }
    return device;
}

bool createKeyboard(HINSTANCE instance) {
    IDirectInput8W* dinput = nullptr;
    if (FAILED(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                  reinterpret_cast<void**>(&dinput), nullptr)))
        return false;
    for (FrameReader& r : frameReaders) r.device = createKeyboardDevice(dinput);
    keyboard = createKeyboardDevice(dinput);
    if (!keyboard) return false;
    DIPROPDWORD size{};
    size.diph.dwSize = sizeof size;
    size.diph.dwHeaderSize = sizeof size.diph;
    size.diph.dwHow = DIPH_DEVICE;
    size.dwData = 1024;
    if (FAILED(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph))) return false;
    dinputEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return dinputEvent && SUCCEEDED(keyboard->SetEventNotification(dinputEvent));
}


}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    double phaseMs = -1;
    int f1Port = 0, controlPort = 0;
    bool usage = !argv || argc < 2;
    for (int i = 2; !usage && i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        wchar_t* end = nullptr;
        if (i == 2 && argv[i][0] != L'-') {
            phaseMs = std::wcstod(argv[i], &end);
            usage = *end || phaseMs < 0 || phaseMs > 1000.0 / 30;
            continue;
        }
        if (!hasValue) {
            usage = true;
            break;
        }
        const long value = std::wcstol(argv[i + 1], &end, 10);
        usage = *end != 0;
        if (std::wcscmp(argv[i], L"--f1") == 0 || std::wcscmp(argv[i], L"--codemasters") == 0) {
            f1Port = static_cast<int>(value), usage = usage || value < 1 || value > 65535;
            box.codemasters = std::wcscmp(argv[i], L"--codemasters") == 0;
        }
        else if (std::wcscmp(argv[i], L"--control") == 0)
            controlPort = static_cast<int>(value), usage = usage || value < 1 || value > 65535;
        else if (std::wcscmp(argv[i], L"--top") == 0)
            box.top = static_cast<int>(value), usage = usage || value < 5 || value > 8;
        else if (std::wcscmp(argv[i], L"--stall-ms") == 0)
            stallMs = static_cast<DWORD>(value), usage = usage || value < 0 || value > 1000;
        else if (std::wcscmp(argv[i], L"--shift-ms") == 0)
            box.shiftMs = static_cast<double>(value), usage = usage || value < 0 || value > 2000;
        else
            usage = true;
        ++i;
    }
    usage = usage || (controlPort && !f1Port);
    if (usage) {
        std::fprintf(stderr, "usage: korvanta-game.exe OUTFILE [PHASE_MS] [--f1|--codemasters PORT [--control PORT] [--top 5..8] "
                             "[--shift-ms MS]] [--stall-ms MS]\n");
        return 2;
    }
    logFile = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (logFile == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot write %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    InitializeCriticalSection(&logLock);
    InitializeCriticalSection(&keysLock);
    stampedKeys = new StampedKey[kStampedKeys];
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    // Random phases from the clock's low bits: each run meets the shifts at other offsets.
    unsigned long long bits = static_cast<unsigned long long>(started.QuadPart);
    for (FrameReader& r : frameReaders) {
        r.phaseMs = phaseMs >= 0 ? phaseMs : static_cast<double>(bits % 1009) / 1009 * r.periodMs;
        bits /= 1009;
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"KorvantaTestGame";
    if (!RegisterClassW(&wc)) return 1;
    window = CreateWindowExW(0, wc.lpszClassName, L"Korvanta test game", WS_OVERLAPPEDWINDOW,
                             300, 0, 320, 240, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    if (!createKeyboard(instance)) record("dinput error unavailable");
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    record("ready hwnd=0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));

    if (f1Port && !openGearbox(f1Port, controlPort)) return 1;
    HANDLE threads[6] = {CreateThread(nullptr, 0, pollAsyncKeys, nullptr, 0, nullptr),
                         keyboard ? CreateThread(nullptr, 0, readKeyboardBuffer, nullptr, 0, nullptr) : nullptr};
    for (int i = 0; i < 2; ++i) {
        if (frameReaders[i].device)
            threads[2 + i] = CreateThread(nullptr, 0, readFrames, &frameReaders[i], 0, nullptr);
        else
            record("%s error unavailable", frameReaders[i].name);
    }
    if (box.on) {
        threads[4] = CreateThread(nullptr, 0, sendTelemetry, nullptr, 0, nullptr);
        if (box.control != INVALID_SOCKET) threads[5] = CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    InterlockedExchange(&stopping, 1);
    for (HANDLE t : threads)
        if (t) WaitForSingleObject(t, 1000);
    CloseHandle(logFile);
    return 0;
}
