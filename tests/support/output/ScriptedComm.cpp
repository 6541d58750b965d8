#include "tests/support/output/ScriptedComm.h"

#include <algorithm>
#include <cstring>

namespace korvanta::test {

using platform::CommHandle;
using platform::INVALID_HANDLE_VALUE;

const char* name(CommOp op) {
    switch (op) {
    case CommOp::CreateFileW: return "CreateFileW";
    case CommOp::GetCommState: return "GetCommState";
    case CommOp::SetCommState: return "SetCommState";
    case CommOp::SetupComm: return "SetupComm";
    case CommOp::SetCommTimeouts: return "SetCommTimeouts";
    case CommOp::ClearCommError: return "ClearCommError";
    case CommOp::GetCommModemStatus: return "GetCommModemStatus";
    case CommOp::EscapeCommFunction: return "EscapeCommFunction";
    case CommOp::PurgeComm: return "PurgeComm";
    case CommOp::ReadFile: return "ReadFile";
    case CommOp::WriteFile: return "WriteFile";
    case CommOp::CloseHandle: return "CloseHandle";
    case CommOp::GetLastError: return "GetLastError";
    case CommOp::SetLastError: return "SetLastError";
    }
    return "?";
}

void PrintTo(CommOp op, std::ostream* os) { *os << name(op); }

namespace {
CommCall callOf(CommOp op, CommHandle h = 0) {
    CommCall call;
    call.op = op;
    call.handle = h;
    return call;
}
}  // namespace

platform::DCB ScriptedComm::defaultDcb() {
    platform::DCB dcb;
    dcb.DCBlength = 28;
    dcb.BaudRate = 115200;
    dcb.Flags = 0xFFFFFFFFu;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 7;
    dcb.Parity = 2;
    dcb.StopBits = 2;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = '?';
    dcb.EofChar = 0x1A;
    dcb.EvtChar = '\n';
    return dcb;
}

void ScriptedComm::failNext(CommOp op, std::uint32_t error, unsigned times) {
    for (unsigned i = 0; i < times; ++i) failNext_[op].push_back(error);
}

void ScriptedComm::failAlways(CommOp op, std::uint32_t error) { failAlways_[op] = error; }

std::vector<CommOp> ScriptedComm::ops() const {
    std::vector<CommOp> out;
    for (const CommCall& c : calls) out.push_back(c.op);
    return out;
}

std::vector<CommOp> ScriptedComm::opsWithoutLastError() const {
    std::vector<CommOp> out;
    for (const CommCall& c : calls)
        if (c.op != CommOp::GetLastError && c.op != CommOp::SetLastError) out.push_back(c.op);
    return out;
}

std::size_t ScriptedComm::count(CommOp op) const {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [op](const CommCall& c) { return c.op == op; }));
}

const CommCall* ScriptedComm::last(CommOp op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op == op) return &*it;
    return nullptr;
}

bool ScriptedComm::admit(CommCall& call, bool needsOpen) {
    std::uint32_t error = 0;
    if (auto it = failNext_.find(call.op); it != failNext_.end() && !it->second.empty()) {
        error = it->second.front();
        it->second.pop_front();
    } else if (auto always = failAlways_.find(call.op); always != failAlways_.end()) {
        error = always->second;
    } else if (needsOpen && !open.contains(call.handle)) {
        error = ERROR_INVALID_HANDLE;
    }
    call.ok = error == 0;
    if (!call.ok) lastError = error;
    return call.ok;
}

CommHandle ScriptedComm::CreateFileW(const std::wstring& path) {
    CommCall call = callOf(CommOp::CreateFileW);
    call.path = path;
    CommHandle h = INVALID_HANDLE_VALUE;
    if (admit(call, false)) {
        h = handleToGive++;
        open.insert(h);
    }
    call.handle = h;
    calls.push_back(call);
    return h;
}

bool ScriptedComm::GetCommState(CommHandle h, platform::DCB& dcb) {
    CommCall call = callOf(CommOp::GetCommState, h);
    if (admit(call)) {
        dcb = portDcb;
        call.dcb = dcb;
    }
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::SetCommState(CommHandle h, const platform::DCB& dcb) {
    CommCall call = callOf(CommOp::SetCommState, h);
    call.dcb = dcb;
    if (admit(call)) portDcb = dcb;
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::SetupComm(CommHandle h, std::uint32_t inSize, std::uint32_t outSize) {
    CommCall call = callOf(CommOp::SetupComm, h);
    call.value = inSize;
    call.value2 = outSize;
    admit(call);
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::SetCommTimeouts(CommHandle h, const platform::COMMTIMEOUTS& timeouts) {
    CommCall call = callOf(CommOp::SetCommTimeouts, h);
    call.timeouts = timeouts;
    admit(call);
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::ClearCommError(CommHandle h, std::uint32_t& errors, platform::COMSTAT& stat) {
    CommCall call = callOf(CommOp::ClearCommError, h);
    if (admit(call)) {
        errors = 0;
        stat.Flags = 0;
        stat.cbInQue = static_cast<std::uint32_t>(rx.size());
        stat.cbOutQue = outQueue;
    }
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::GetCommModemStatus(CommHandle h, std::uint32_t& status) {
    CommCall call = callOf(CommOp::GetCommModemStatus, h);
    if (admit(call)) status = modemStatus;
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::EscapeCommFunction(CommHandle h, std::uint32_t func) {
    CommCall call = callOf(CommOp::EscapeCommFunction, h);
    call.value = func;
    admit(call);
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::PurgeComm(CommHandle h, std::uint32_t flags) {
    CommCall call = callOf(CommOp::PurgeComm, h);
    call.value = flags;
    if (admit(call) && (flags & platform::PURGE_RXCLEAR)) rx.clear();
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::ReadFile(CommHandle h, void* buffer, std::uint32_t toRead, std::uint32_t& read) {
    CommCall call = callOf(CommOp::ReadFile, h);
    call.value = toRead;
    read = 0;
    if (admit(call)) {
        while (read < toRead && !rx.empty()) {
            call.bytes.push_back(rx.front());
            rx.pop_front();
            ++read;
        }
        if (!call.bytes.empty()) std::memcpy(buffer, call.bytes.data(), call.bytes.size());
    }
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::WriteFile(CommHandle h, const void* buffer, std::uint32_t toWrite,
                             std::uint32_t& written) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    CommCall call = callOf(CommOp::WriteFile, h);
    call.bytes.assign(bytes, bytes + toWrite);
    written = 0;
    if (admit(call)) {
        tx.insert(tx.end(), bytes, bytes + toWrite);
        written = toWrite;
    }
    calls.push_back(call);
    return call.ok;
}

bool ScriptedComm::CloseHandle(CommHandle h) {
    CommCall call = callOf(CommOp::CloseHandle, h);
    // INVALID_HANDLE_VALUE is the process's pseudo-handle on Windows: closing it succeeds.
    if (admit(call, h != INVALID_HANDLE_VALUE)) open.erase(h);
    calls.push_back(call);
    return call.ok;
}

std::uint32_t ScriptedComm::GetLastError() {
    CommCall call = callOf(CommOp::GetLastError);
    call.value = lastError;
    calls.push_back(call);
    return lastError;
}

void ScriptedComm::SetLastError(std::uint32_t code) {
    CommCall call = callOf(CommOp::SetLastError);
    call.value = code;
    calls.push_back(call);
    lastError = code;
}

}  // namespace korvanta::test
