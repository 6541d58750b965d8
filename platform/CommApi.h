#pragma once
// The serial operations TCOM is built from, shaped like the Windows communications API so the
// Windows backend is a pass-through and the termios backend an honest translation.
#include <cstdint>
#include <string>

namespace korvanta::platform {

using CommHandle = std::uint32_t;
inline constexpr CommHandle INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

// Device control block: the fields of the platform's DCB, with the bit fields kept as one
// 32-bit flag word so that masks apply unchanged.
struct DCB {
    std::uint32_t DCBlength = 0;
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;  // fBinary 0x1, fParity 0x2, fOutxCtsFlow 0x4, fOutxDsrFlow 0x8,
                              // fDtrControl 0x30, … fRtsControl 0x3000, fAbortOnError 0x4000
    std::uint16_t wReserved = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    std::uint16_t wReserved1 = 0;
    bool operator==(const DCB&) const = default;
};

struct COMMTIMEOUTS {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
    bool operator==(const COMMTIMEOUTS&) const = default;
};

struct COMSTAT {
    std::uint32_t Flags = 0;
    std::uint32_t cbInQue = 0;
    std::uint32_t cbOutQue = 0;
};

// Escape functions and purge flags, with the platform's values.
inline constexpr std::uint32_t SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6, RESETDEV = 7;
inline constexpr std::uint32_t PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8;
inline constexpr std::uint32_t MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40,
                               MS_RLSD_ON = 0x80;

class CommApi {
public:
    virtual ~CommApi() = default;
    // Opens a device path such as "\\.\COM3" for reading and writing, unshared.
    virtual CommHandle CreateFileW(const std::wstring& path) = 0;
    virtual bool GetCommState(CommHandle h, DCB& dcb) = 0;
    virtual bool SetCommState(CommHandle h, const DCB& dcb) = 0;
    virtual bool SetupComm(CommHandle h, std::uint32_t inQueue, std::uint32_t outQueue) = 0;
    virtual bool SetCommTimeouts(CommHandle h, const COMMTIMEOUTS& timeouts) = 0;
    virtual bool ClearCommError(CommHandle h, std::uint32_t& errors, COMSTAT& stat) = 0;
    virtual bool GetCommModemStatus(CommHandle h, std::uint32_t& status) = 0;
    virtual bool EscapeCommFunction(CommHandle h, std::uint32_t func) = 0;
    virtual bool PurgeComm(CommHandle h, std::uint32_t flags) = 0;
    virtual bool ReadFile(CommHandle h, void* buffer, std::uint32_t toRead, std::uint32_t& read) = 0;
    virtual bool WriteFile(CommHandle h, const void* buffer, std::uint32_t toWrite,
                           std::uint32_t& written) = 0;
    virtual bool CloseHandle(CommHandle h) = 0;
    virtual std::uint32_t GetLastError() = 0;
    virtual void SetLastError(std::uint32_t code) = 0;
};

}  // namespace korvanta::platform
