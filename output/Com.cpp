#include "output/Com.h"

#include <string>
#include <vector>

namespace korvanta {

using platform::INVALID_HANDLE_VALUE;

TCOM::TCOM(platform::CommApi& api) : api_(api) {}

TCOM::~TCOM() {
    if (IsOpen()) Close();
}

bool TCOM::Open(int comNo, TRTSMode rtsMode, TDTRMode dtrMode) {
    if (FHandle == INVALID_HANDLE_VALUE) {
        // A successful call need not clear the last error code; without this a stale code from an
        // earlier call would make a good port fail below.
        api_.SetLastError(0);
        const std::wstring path = L"\\\\.\\COM" + std::to_wstring(comNo);
        FHandle = api_.CreateFileW(path);  // kept also when it is the invalid value
        if (FHandle != INVALID_HANDLE_VALUE) {
            FComNo = static_cast<std::uint8_t>(comNo);
            if (api_.GetCommState(FHandle, FDCB)) {
                FDCB.BaudRate = FBaud;
                FDCB.ByteSize = FDatabits;
                FDCB.Parity = FParity;
                FDCB.StopBits = FStopbits;
                FDCB.Flags &= kRtsMask;
                switch (rtsMode) {
                case RTS_ENABLED: FDCB.Flags |= kRtsEnable; break;
                case RTS_HANDSHAKE: FDCB.Flags |= kRtsHandshake; break;
                case RTS_TOGGLE: FDCB.Flags |= kRtsToggle; break;
                case RTS_DISABLED: break;
                }
                FDCB.Flags &= kDtrMask;
                switch (dtrMode) {
                case DTR_ENABLED: FDCB.Flags |= kDtrEnable; break;
                case DTR_HANDSHAKE: FDCB.Flags |= kDtrHandshake; break;
                case DTR_DISABLED: break;
                }
                if (api_.SetCommState(FHandle, FDCB) && api_.SetupComm(FHandle, kQueueSize, kQueueSize)) {
                    // A read waits at most about 1 ms; writes never time out.
                    FTimeouts = {.ReadIntervalTimeout = 0,
                                 .ReadTotalTimeoutMultiplier = 0,
                                 .ReadTotalTimeoutConstant = 1,
                                 .WriteTotalTimeoutMultiplier = 0,
                                 .WriteTotalTimeoutConstant = 0};
                    // Its result is not examined; a failure still shows in the last error below.
                    api_.SetCommTimeouts(FHandle, FTimeouts);
                }
            }
        }
    }
    FError = api_.GetLastError();
    if (FError != 0) Close();
    return FError == 0;
}

bool TCOM::TestComPortAvailable(int comNo) { return Open(comNo, RTS_DISABLED, DTR_DISABLED); }

void TCOM::Close() {
    if (api_.CloseHandle(FHandle)) FHandle = INVALID_HANDLE_VALUE;
    FError = api_.GetLastError();
}

void TCOM::Reset() {
    if (!api_.EscapeCommFunction(FHandle, platform::RESETDEV)) FError = api_.GetLastError();
}

bool TCOM::Purge(std::uint32_t flags) {
    if (IsOpen()) {
        api_.PurgeComm(FHandle, flags);  // judged by the last error code, as the result says
        FError = api_.GetLastError();
    }
    return FError == 0;
}

bool TCOM::RxFlush() { return Purge(platform::PURGE_RXCLEAR); }
bool TCOM::TxFlush() { return Purge(platform::PURGE_TXCLEAR); }

bool TCOM::Send(char16_t c) {
    if (!IsOpen()) return false;
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(c & 0xFF),
                                   static_cast<std::uint8_t>(c >> 8)};
    std::uint32_t written = 0;
    const bool ok = api_.WriteFile(FHandle, bytes, 2, written) && written == 2;
    FError = api_.GetLastError();
    return ok;
}

bool TCOM::Send(const char16_t* text, std::uint32_t length) {
    if (!IsOpen()) return false;
    // The bytes of the text as they lie in memory on the original platform: low byte first.
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(text[i / 2] >> (8 * (i % 2)));
    std::uint32_t written = 0;
    const bool ok = api_.WriteFile(FHandle, bytes.data(), length, written) && written == length;
    FError = api_.GetLastError();
    return ok;
}

bool TCOM::GetChar(char16_t& c) {
    if (!IsOpen()) return false;
    if (InBufUsed() <= 1) return false;  // a single byte stays in the queue
    std::uint8_t bytes[2] = {0, 0};
    std::uint32_t read = 0;
    const bool ok = api_.ReadFile(FHandle, bytes, 2, read) && read == 2;
    FError = api_.GetLastError();
    if (ok) c = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
    return ok;
}

std::uint32_t TCOM::InBufUsed() {
    std::uint32_t errors = 0;
    platform::COMSTAT stat;
    return api_.ClearCommError(FHandle, errors, stat) ? stat.cbInQue : 0;
}

std::uint32_t TCOM::OutBufUsed() {
    std::uint32_t errors = 0;
    platform::COMSTAT stat;
    return api_.ClearCommError(FHandle, errors, stat) ? stat.cbOutQue : 0;
}

bool TCOM::RTS() { return api_.GetCommState(FHandle, FDCB) && (FDCB.Flags & 0x3000u) != 0; }

// The property writers report nothing; a failure shows only in the platform's last error code.
void TCOM::SetRTS(bool on) { api_.EscapeCommFunction(FHandle, on ? platform::SETRTS : platform::CLRRTS); }

bool TCOM::DTR() { return api_.GetCommState(FHandle, FDCB) && (FDCB.Flags & 0x10u) != 0; }

void TCOM::SetDTR(bool on) { api_.EscapeCommFunction(FHandle, on ? platform::SETDTR : platform::CLRDTR); }

bool TCOM::ModemBit(std::uint32_t bit) {
    if (!IsOpen()) return false;
    std::uint32_t status = 0;
    return api_.GetCommModemStatus(FHandle, status) && (status & bit) != 0;
}

bool TCOM::CTS() { return ModemBit(platform::MS_CTS_ON); }
bool TCOM::DSR() { return ModemBit(platform::MS_DSR_ON); }
bool TCOM::RI() { return ModemBit(platform::MS_RING_ON); }
bool TCOM::DCD() { return ModemBit(platform::MS_RLSD_ON); }

}  // namespace korvanta
