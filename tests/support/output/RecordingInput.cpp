#include "tests/support/output/RecordingInput.h"

#include "platform/Keys.h"

#include <algorithm>
#include <iomanip>

namespace korvanta::test {

namespace {
InputCall callOf(InputOp op, std::uint32_t at) {
    InputCall call;
    call.op = op;
    call.at = at;
    return call;
}
}  // namespace

InputCall keybd(unsigned vk, unsigned scan, std::uint32_t flags, std::uint32_t at) {
    InputCall call = callOf(InputOp::keybd_event, at);
    call.vk = vk;
    call.scan = scan;
    call.flags = flags;
    return call;
}
InputCall message(platform::WindowHandle window, unsigned msg, std::uintptr_t wParam,
                  std::intptr_t lParam, std::uint32_t at) {
    InputCall call = callOf(InputOp::SendMessageW, at);
    call.window = window;
    call.msg = msg;
    call.wParam = wParam;
    call.lParam = lParam;
    return call;
}
InputCall pause(unsigned ms, std::uint32_t at) {
    InputCall call = callOf(InputOp::Sleep, at);
    call.ms = ms;
    return call;
}
InputCall mapVirtualKey(unsigned vk, std::uint32_t at) {
    InputCall call = callOf(InputOp::MapVirtualKeyW, at);
    call.vk = vk;
    return call;
}
InputCall getKeyboardState(const platform::KeyboardState& handedOut, std::uint32_t at) {
    InputCall call = callOf(InputOp::GetKeyboardState, at);
    call.table = handedOut;
    return call;
}
InputCall setKeyboardState(const platform::KeyboardState& installed, std::uint32_t at) {
    InputCall call = callOf(InputOp::SetKeyboardState, at);
    call.table = installed;
    return call;
}

namespace {
void printTable(const platform::KeyboardState& table, std::ostream& os) {
    os << '{';
    bool first = true;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == 0) continue;
        os << (first ? "" : ", ") << "[0x" << i << "]=0x" << unsigned{table[i]};
        first = false;
    }
    os << '}';
}
}  // namespace

void PrintTo(const InputCall& c, std::ostream* os) {
    *os << std::hex << std::showbase;
    switch (c.op) {
    case InputOp::keybd_event: *os << "keybd_event(" << c.vk << ", " << c.scan << ", " << c.flags << ')'; break;
    case InputOp::MapVirtualKeyW: *os << "MapVirtualKeyW(" << c.vk << ')'; break;
    case InputOp::GetKeyboardState: *os << "GetKeyboardState -> "; printTable(c.table, *os); break;
    case InputOp::SetKeyboardState: *os << "SetKeyboardState "; printTable(c.table, *os); break;
    case InputOp::SendMessageW:
        *os << "SendMessageW(" << c.window << ", " << c.msg << ", " << c.wParam << ", " << c.lParam << ')';
        break;
    case InputOp::Sleep: *os << "Sleep(" << std::dec << c.ms << ')'; break;
    }
    *os << std::dec << std::noshowbase << " at " << c.at << " ms";
}

RecordingInput::RecordingInput(platform::Clock& clock) : clock_(clock) {}

InputCall& RecordingInput::record(InputCall call) {
    call.at = clock_.GetTickCount();
    calls_.push_back(call);
    return calls_.back();
}

void RecordingInput::keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) {
    record(keybd(vk, scan, flags));
}

unsigned RecordingInput::MapVirtualKeyW(unsigned vk) {
    record(mapVirtualKey(vk));
    const auto it = scanCodes.find(vk);
    if (it != scanCodes.end()) return it->second;
    const platform::Key* key = platform::keyForVk(vk);  // else a US keyboard's
    return key ? key->scan : 0;
}

bool RecordingInput::GetKeyboardState(platform::KeyboardState& out) {
    record(getKeyboardState(keyboardState));
    out = keyboardState;
    return true;
}

bool RecordingInput::SetKeyboardState(const platform::KeyboardState& in) {
    record(setKeyboardState(in));
    keyboardState = in;
    return true;
}

std::intptr_t RecordingInput::SendMessageW(platform::WindowHandle window, unsigned msg,
                                           std::uintptr_t wParam, std::intptr_t lParam) {
    const InputCall call = record(message(window, msg, wParam, lParam));
    return onMessage ? onMessage(call) : 0;
}

void RecordingInput::Sleep(unsigned ms) {
    record(pause(ms));
    clock_.Sleep(ms);
}

std::vector<InputCall> RecordingInput::events() const {
    std::vector<InputCall> out;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out), [](const InputCall& c) {
        return c.op == InputOp::keybd_event || c.op == InputOp::SendMessageW || c.op == InputOp::Sleep;
    });
    return out;
}

}  // namespace korvanta::test
