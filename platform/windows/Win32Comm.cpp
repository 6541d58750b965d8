// Seam headers first: windows.h defines INVALID_HANDLE_VALUE, SETRTS, NOPARITY … as macros.
#include "platform/windows/Win32.h"

#include <cstddef>
#include <cstring>

#include <windows.h>

namespace korvanta::platform {

namespace {

// The seam keeps the DCB's bit fields as one 32-bit word right after BaudRate, as the platform
// lays them out; everything after it has the same offsets in both structs.
constexpr std::size_t dcbFlagsOffset = offsetof(::DCB, BaudRate) + sizeof(DWORD);
static_assert(sizeof(::DCB) == 28 && offsetof(::DCB, BaudRate) == 4 && dcbFlagsOffset == 8 &&
                  offsetof(::DCB, wReserved) == 12 && offsetof(::DCB, wReserved1) == 26,
              "unexpected DCB layout");
static_assert(offsetof(::COMSTAT, cbInQue) == 4 && sizeof(::COMSTAT) == 12,
              "unexpected COMSTAT layout");

::DCB toWin32(const DCB& in) {
    ::DCB out{};
    out.DCBlength = in.DCBlength;
    out.BaudRate = in.BaudRate;
    std::memcpy(reinterpret_cast<unsigned char*>(&out) + dcbFlagsOffset, &in.Flags, sizeof in.Flags);
    out.wReserved = in.wReserved;
    out.XonLim = in.XonLim;
    out.XoffLim = in.XoffLim;
    out.ByteSize = in.ByteSize;
    out.Parity = in.Parity;
    out.StopBits = in.StopBits;
    out.XonChar = in.XonChar;
    out.XoffChar = in.XoffChar;
    out.ErrorChar = in.ErrorChar;
    out.EofChar = in.EofChar;
    out.EvtChar = in.EvtChar;
    out.wReserved1 = in.wReserved1;
    return out;
}

DCB fromWin32(const ::DCB& in) {
    DCB out;
    out.DCBlength = in.DCBlength;
    out.BaudRate = in.BaudRate;
    std::memcpy(&out.Flags, reinterpret_cast<const unsigned char*>(&in) + dcbFlagsOffset, sizeof out.Flags);
    out.wReserved = in.wReserved;
    out.XonLim = in.XonLim;
    out.XoffLim = in.XoffLim;
    out.ByteSize = in.ByteSize;
    out.Parity = in.Parity;
    out.StopBits = in.StopBits;
    out.XonChar = in.XonChar;
    out.XoffChar = in.XoffChar;
    out.ErrorChar = in.ErrorChar;
    out.EofChar = in.EofChar;
    out.EvtChar = in.EvtChar;
    out.wReserved1 = in.wReserved1;
    return out;
}

// Kernel handles are 32-bit values sign-extended to pointer width, so the 32-bit seam handle
// holds them; the invalid handle (-1) becomes 0xFFFFFFFF and back.
HANDLE toHandle(CommHandle h) {
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(static_cast<std::int32_t>(h)));
}
CommHandle fromHandle(HANDLE h) {
    return static_cast<CommHandle>(reinterpret_cast<UINT_PTR>(h));
}

class Win32Comm final : public CommApi {
public:
    CommHandle CreateFileW(const std::wstring& path) override {
        return fromHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    bool GetCommState(CommHandle h, DCB& dcb) override {
        ::DCB native{};
        native.DCBlength = sizeof native;
        if (!::GetCommState(toHandle(h), &native)) return false;
        dcb = fromWin32(native);
        return true;
    }
    bool SetCommState(CommHandle h, const DCB& dcb) override {
        ::DCB native = toWin32(dcb);
        return ::SetCommState(toHandle(h), &native) != FALSE;
    }
    bool SetupComm(CommHandle h, std::uint32_t inQueue, std::uint32_t outQueue) override {
        return ::SetupComm(toHandle(h), inQueue, outQueue) != FALSE;
    }
    bool SetCommTimeouts(CommHandle h, const COMMTIMEOUTS& t) override {
        ::COMMTIMEOUTS native{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                              t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                              t.WriteTotalTimeoutConstant};
        return ::SetCommTimeouts(toHandle(h), &native) != FALSE;
    }
    bool ClearCommError(CommHandle h, std::uint32_t& errors, COMSTAT& stat) override {
        DWORD nativeErrors = 0;
        ::COMSTAT native{};
        if (!::ClearCommError(toHandle(h), &nativeErrors, &native)) return false;
        errors = nativeErrors;
        std::memcpy(&stat.Flags, &native, sizeof stat.Flags);  // the bit fields' word
        stat.cbInQue = native.cbInQue;
        stat.cbOutQue = native.cbOutQue;
        return true;
    }
    bool GetCommModemStatus(CommHandle h, std::uint32_t& status) override {
        DWORD native = 0;
        if (!::GetCommModemStatus(toHandle(h), &native)) return false;
        status = native;
        return true;
    }
    bool EscapeCommFunction(CommHandle h, std::uint32_t func) override {
        return ::EscapeCommFunction(toHandle(h), func) != FALSE;
    }
    bool PurgeComm(CommHandle h, std::uint32_t flags) override {
        return ::PurgeComm(toHandle(h), flags) != FALSE;
    }
    bool ReadFile(CommHandle h, void* buffer, std::uint32_t toRead, std::uint32_t& read) override {
        DWORD done = 0;
        const BOOL ok = ::ReadFile(toHandle(h), buffer, toRead, &done, nullptr);
        read = done;
        return ok != FALSE;
    }
    bool WriteFile(CommHandle h, const void* buffer, std::uint32_t toWrite,
                   std::uint32_t& written) override {
        DWORD done = 0;
        const BOOL ok = ::WriteFile(toHandle(h), buffer, toWrite, &done, nullptr);
        written = done;
        return ok != FALSE;
    }
    bool CloseHandle(CommHandle h) override { return ::CloseHandle(toHandle(h)) != FALSE; }
    std::uint32_t GetLastError() override { return ::GetLastError(); }
    void SetLastError(std::uint32_t code) override { ::SetLastError(code); }
};

}  // namespace

std::unique_ptr<CommApi> createWin32Comm() { return std::make_unique<Win32Comm>(); }

}  // namespace korvanta::platform
