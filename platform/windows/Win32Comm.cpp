// Seam headers first: windows.h defines INVALID_HANDLE_VALUE, SETRTS, NOPARITY … as macros.
#include "platform/windows/Win32.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include <windows.h>

namespace korvanta::platform {

namespace {

// The seam's DCB keeps the bit fields as one 32-bit word where the platform has them and every
// other member at the platform's offset, so the two convert by copying bytes.
#define KORVANTA_SAME_OFFSET(member) offsetof(DCB, member) == offsetof(::DCB, member)
// Bit fields have no offsetof, so the place of Flags is derived from its neighbour: BaudRate at 4
// plus its 4 bytes gives 8. A member moved or resized in the seam's DCB stops the build here
// instead of sending wrong settings to the port.
static_assert(sizeof(DCB) == sizeof(::DCB) && sizeof(::DCB) == 28 && std::is_trivially_copyable_v<DCB> &&
                  offsetof(DCB, Flags) == offsetof(::DCB, BaudRate) + sizeof(DWORD) &&
                  KORVANTA_SAME_OFFSET(DCBlength) && KORVANTA_SAME_OFFSET(BaudRate) &&
                  KORVANTA_SAME_OFFSET(wReserved) && KORVANTA_SAME_OFFSET(XonLim) &&
                  KORVANTA_SAME_OFFSET(XoffLim) && KORVANTA_SAME_OFFSET(ByteSize) &&
                  KORVANTA_SAME_OFFSET(Parity) && KORVANTA_SAME_OFFSET(StopBits) &&
                  KORVANTA_SAME_OFFSET(XonChar) && KORVANTA_SAME_OFFSET(XoffChar) &&
                  KORVANTA_SAME_OFFSET(ErrorChar) && KORVANTA_SAME_OFFSET(EofChar) &&
                  KORVANTA_SAME_OFFSET(EvtChar) && KORVANTA_SAME_OFFSET(wReserved1),
              "the seam's DCB must match the platform's layout");
#undef KORVANTA_SAME_OFFSET
// ClearCommError copies the bit fields as one word from the start of the structure, which holds
// only while they fill exactly the 4 bytes before cbInQue.
static_assert(offsetof(::COMSTAT, cbInQue) == 4 && sizeof(::COMSTAT) == 12,
              "unexpected COMSTAT layout");

::DCB toWin32(const DCB& in) {
    ::DCB out;
    // Fills all 28 bytes, so `out` needs no initial value; DCBlength is taken from the caller as
    // it stands.
    std::memcpy(&out, &in, sizeof out);
    return out;
}

DCB fromWin32(const ::DCB& in) {
    DCB out;
    std::memcpy(static_cast<void*>(&out), &in, sizeof out);  // trivially copyable, asserted above
    return out;
}

// Kernel handles are 32-bit values sign-extended to pointer width, so the 32-bit seam handle
// holds them; the invalid handle (-1) becomes 0xFFFFFFFF and back.
HANDLE toHandle(CommHandle h) {
    // The signed step does the sign extension: 0xFFFFFFFF becomes -1 and so INVALID_HANDLE_VALUE.
    // Widened unsigned, it would be 0x00000000FFFFFFFF in a 64-bit build, which is a different
    // handle.
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(static_cast<std::int32_t>(h)));
}
CommHandle fromHandle(HANDLE h) {
    return static_cast<CommHandle>(reinterpret_cast<UINT_PTR>(h));
}

// Holds no state: an open port lives only in the handle the caller keeps and must close. The
// leading :: picks the Win32 function; without it the name would find the member of the same name.
// A failed call returns false and leaves its reason in the thread's last error.
class Win32Comm final : public CommApi {
public:
    // Share mode 0 opens the port for this handle alone, and without FILE_FLAG_OVERLAPPED reads
    // and writes block. The path goes through unchanged, so a port such as COM10 needs its device
    // prefix already in it. Failure returns 0xFFFFFFFF.
    CommHandle CreateFileW(const std::wstring& path) override {
        return fromHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    bool GetCommState(CommHandle h, DCB& dcb) override {
        ::DCB native{};
        // Win32 expects the structure's size to be filled in before the call. On failure the
        // caller's `dcb` stays as it was.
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
        // The sizes are a recommendation to the driver, which may choose its own buffering.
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
        // The call also clears the port's error flags, so `errors` is the one report of them; a
        // caller that drops it cannot ask again. On failure neither output is touched.
        if (!::ClearCommError(toHandle(h), &nativeErrors, &native)) return false;
        errors = nativeErrors;
        std::memcpy(&stat.Flags, &native, sizeof stat.Flags);  // the bit fields' word
        stat.cbInQue = native.cbInQue;
        stat.cbOutQue = native.cbOutQue;
        return true;
    }
    bool GetCommModemStatus(CommHandle h, std::uint32_t& status) override {
        // DWORD is unsigned long, a different type from std::uint32_t, so a local takes the
        // result.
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
        // A read that runs into the port's timeouts still succeeds, so true with `read` at 0 means
        // that nothing came in time, not an error.
        const BOOL ok = ::ReadFile(toHandle(h), buffer, toRead, &done, nullptr);
        read = done;
        return ok != FALSE;
    }
    bool WriteFile(CommHandle h, const void* buffer, std::uint32_t toWrite,
                   std::uint32_t& written) override {
        DWORD done = 0;
        // A write timeout also counts as success, so compare `written` with `toWrite` to learn
        // whether everything went out.
        const BOOL ok = ::WriteFile(toHandle(h), buffer, toWrite, &done, nullptr);
        written = done;
        return ok != FALSE;
    }
    bool CloseHandle(CommHandle h) override { return ::CloseHandle(toHandle(h)) != FALSE; }
    // Ask right after the failed call and on the same thread: the code is kept per thread, and
    // later calls may overwrite it.
    std::uint32_t GetLastError() override { return ::GetLastError(); }
    void SetLastError(std::uint32_t code) override { ::SetLastError(code); }
};

}  // namespace

// Destroying the returned object closes no port; handles still open have to go through CloseHandle
// first.
std::unique_ptr<CommApi> createWin32Comm() { return std::make_unique<Win32Comm>(); }

}  // namespace korvanta::platform
