#pragma once
// A CommApi for exact call-order tests: one simulated port, every call recorded in order, and
// failures scripted per operation with the last-error code each one leaves. Like Windows, a
// successful call leaves the last-error code as it was; a call on a handle that is not open
// fails with ERROR_INVALID_HANDLE, except CloseHandle(INVALID_HANDLE_VALUE), which succeeds (on
// Windows that value is the process's own pseudo-handle).
#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/CommApi.h"

namespace korvanta::test {

enum class CommOp {
    CreateFileW, GetCommState, SetCommState, SetupComm, SetCommTimeouts, ClearCommError,
    GetCommModemStatus, EscapeCommFunction, PurgeComm, ReadFile, WriteFile, CloseHandle,
    GetLastError, SetLastError
};

const char* name(CommOp op);

struct CommCall {
    CommOp op{};
    platform::CommHandle handle = 0;
    std::wstring path;                 // CreateFileW
    platform::DCB dcb{};               // GetCommState (handed out), SetCommState (given)
    platform::COMMTIMEOUTS timeouts{}; // SetCommTimeouts
    std::uint32_t value = 0;           // SetupComm in-queue, escape function, purge flags,
                                       // bytes asked for (ReadFile), last-error code
    std::uint32_t value2 = 0;          // SetupComm out-queue
    std::vector<std::uint8_t> bytes;   // WriteFile: given; ReadFile: handed out
    bool ok = true;                    // the call's result
};

void PrintTo(CommOp op, std::ostream* os);

class ScriptedComm final : public platform::CommApi {
public:
    static constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5,
                                   ERROR_INVALID_HANDLE = 6, ERROR_INVALID_PARAMETER = 87;

    // The next `times` calls of `op` fail and leave `error` as the last-error code.
    void failNext(CommOp op, std::uint32_t error, unsigned times = 1);
    // Every call of `op` fails with `error` from now on.
    void failAlways(CommOp op, std::uint32_t error);

    // The simulated port.
    platform::CommHandle handleToGive = 0x40;  // what CreateFileW returns, counting up
    platform::DCB portDcb = defaultDcb();      // what GetCommState reports; SetCommState replaces it
    std::deque<std::uint8_t> rx;               // bytes waiting to be read
    std::vector<std::uint8_t> tx;              // bytes written
    std::uint32_t outQueue = 0;                // cbOutQue
    std::uint32_t modemStatus = 0;             // GetCommModemStatus
    std::uint32_t lastError = 0;
    std::set<platform::CommHandle> open;

    // A port as a Windows driver reports it: 115200 7E2, every flag bit set (also the reserved
    // ones), so that masks and assignments show.
    static platform::DCB defaultDcb();

    std::vector<CommCall> calls;
    std::vector<CommOp> ops() const;  // just the operations, in order
    std::vector<CommOp> opsWithoutLastError() const;
    std::size_t count(CommOp op) const;
    const CommCall* last(CommOp op) const;

    platform::CommHandle CreateFileW(const std::wstring& path) override;
    bool GetCommState(platform::CommHandle h, platform::DCB& dcb) override;
    bool SetCommState(platform::CommHandle h, const platform::DCB& dcb) override;
    bool SetupComm(platform::CommHandle h, std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool SetCommTimeouts(platform::CommHandle h, const platform::COMMTIMEOUTS& timeouts) override;
    bool ClearCommError(platform::CommHandle h, std::uint32_t& errors, platform::COMSTAT& stat) override;
    bool GetCommModemStatus(platform::CommHandle h, std::uint32_t& status) override;
    bool EscapeCommFunction(platform::CommHandle h, std::uint32_t func) override;
    bool PurgeComm(platform::CommHandle h, std::uint32_t flags) override;
    bool ReadFile(platform::CommHandle h, void* buffer, std::uint32_t toRead, std::uint32_t& read) override;
    bool WriteFile(platform::CommHandle h, const void* buffer, std::uint32_t toWrite,
                   std::uint32_t& written) override;
    bool CloseHandle(platform::CommHandle h) override;
    std::uint32_t GetLastError() override;
    void SetLastError(std::uint32_t code) override;

private:
    // Records the call; false (with the last error set) when it is scripted to fail or, for
    // `needsOpen`, when its handle is not open.
    bool admit(CommCall& call, bool needsOpen = true);

    std::map<CommOp, std::deque<std::uint32_t>> failNext_;
    std::map<CommOp, std::uint32_t> failAlways_;
};

}  // namespace korvanta::test
