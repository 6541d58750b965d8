#pragma once
// TCOM: a small serial-port class over the communications seam. Every method answers
// with a Boolean or a value and keeps the platform's last error code in Error(); none throws.
#include <cstdint>

#include "platform/CommApi.h"

namespace korvanta {

// Ordinals are the values written into the platform's structures.
enum TRTSMode : std::uint8_t { RTS_DISABLED, RTS_ENABLED, RTS_HANDSHAKE, RTS_TOGGLE };
enum TDTRMode : std::uint8_t { DTR_DISABLED, DTR_ENABLED, DTR_HANDSHAKE };
enum TParity : std::uint8_t { NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY };
enum TStopbits : std::uint8_t { ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS };

class TCOM {
public:
    // Masks and flag bits of the DCB flag word that Open rewrites.
    static constexpr std::uint32_t kRtsMask = 0x0000CFFBu;  // clears fOutxCtsFlow, fRtsControl, bits 16-31
    static constexpr std::uint32_t kDtrMask = 0x0000FFC7u;  // clears fOutxDsrFlow, fDtrControl
    static constexpr std::uint32_t kRtsEnable = 0x1000u, kRtsHandshake = 0x2004u, kRtsToggle = 0x3000u;
    static constexpr std::uint32_t kDtrEnable = 0x10u, kDtrHandshake = 0x28u;
    static constexpr std::uint32_t kQueueSize = 1024;

    // The seam outlives the object. No owner: the creator frees it (the shift action by RAII).
    explicit TCOM(platform::CommApi& api);
    // Closes the port when it is open.
    ~TCOM();
    TCOM(const TCOM&) = delete;
    TCOM& operator=(const TCOM&) = delete;

    // Opens "\\.\COM<comNo>" with Baud, Databits, Parity, Stopbits and the two line modes;
    // true when the platform's last error code is 0 after the sequence. A failed Open closes.
    bool Open(int comNo, TRTSMode rtsMode, TDTRMode dtrMode);
    // Open with RTS_DISABLED and DTR_DISABLED; on success the port stays open.
    bool TestComPortAvailable(int comNo);
    // CloseHandle on whatever the handle holds; closed only when that succeeds. Records the error.
    void Close();
    // EscapeCommFunction RESETDEV; records the error on failure.
    void Reset();
    // PurgeComm of the input resp. output queue when open; true when the recorded error is 0.
    bool RxFlush();
    bool TxFlush();
    // Writes the two bytes of c, low byte first; true when both were written.
    bool Send(char16_t c);
    // Writes `length` bytes (not characters) from the start of text, low byte of each character
    // first; true when all were written.
    bool Send(const char16_t* text, std::uint32_t length);
    // Reads two bytes (low byte first) when at least two are waiting; a single byte stays queued.
    bool GetChar(char16_t& c);

    // Properties.
    std::uint8_t ComNo() const { return FComNo; }
    std::uint16_t Baud() const { return FBaud; }
    void SetBaud(std::uint16_t baud) { FBaud = baud; }
    std::uint8_t Databits() const { return FDatabits; }
    void SetDatabits(std::uint8_t bits) { FDatabits = bits; }
    TStopbits Stopbits() const { return FStopbits; }
    void SetStopbits(TStopbits bits) { FStopbits = bits; }
    TParity Parity() const { return FParity; }
    void SetParity(TParity parity) { FParity = parity; }
    bool IsOpen() const { return FHandle != platform::INVALID_HANDLE_VALUE; }
    std::uint32_t InBufUsed();   // cbInQue of ClearCommError, 0 when it fails
    std::uint32_t OutBufUsed();  // cbOutQue of ClearCommError, 0 when it fails
    std::uint32_t Error() const { return FError; }
    bool RTS();  // the configured RTS control is not "disable" (not the line level)
    void SetRTS(bool on);
    bool CTS();
    bool DTR();  // the configured DTR control is "enable"
    void SetDTR(bool on);
    bool DSR();
    bool RI();
    bool DCD();

private:
    bool Purge(std::uint32_t flags);
    bool ModemBit(std::uint32_t bit);

    platform::CommApi& api_;
    // Fields, in declaration order.
    platform::DCB FDCB{};
    platform::CommHandle FHandle = platform::INVALID_HANDLE_VALUE;
    platform::COMMTIMEOUTS FTimeouts{};
    std::uint32_t FError = 0;
    std::uint8_t FComNo = 0;
    std::uint16_t FBaud = 9600;
    TParity FParity = NOPARITY;
    std::uint8_t FDatabits = 8;
    TStopbits FStopbits = ONESTOPBIT;
};

}  // namespace korvanta
