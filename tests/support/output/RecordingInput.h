#pragma once
// An InputApi that records every call in order with the tick count at which it came, keeps a
// keyboard state table like a thread's, maps virtual keys with the set-1 scan codes of the Linux
// backend, lets time pass on a Clock in Sleep, and runs a scriptable handler for SendMessageW
// (which may throw, as a window's handler can).
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "platform/Clock.h"
#include "platform/InputApi.h"

namespace korvanta::test {

enum class InputOp { keybd_event, MapVirtualKeyW, GetKeyboardState, SetKeyboardState, SendMessageW, Sleep };

struct InputCall {
    InputOp op{};
    unsigned vk = 0;            // keybd_event, MapVirtualKeyW
    unsigned scan = 0;          // keybd_event
    std::uint32_t flags = 0;    // keybd_event
    platform::WindowHandle window = 0;  // SendMessageW
    unsigned msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    unsigned ms = 0;            // Sleep
    platform::KeyboardState table{};  // Get: the table handed out; Set: the table installed
    std::uint32_t at = 0;       // tick count when the call came
    bool operator==(const InputCall&) const = default;
};

// Rows for expected tables.
InputCall keybd(unsigned vk, unsigned scan, std::uint32_t flags, std::uint32_t at = 0);
InputCall message(platform::WindowHandle window, unsigned msg, std::uintptr_t wParam,
                  std::intptr_t lParam, std::uint32_t at = 0);
InputCall pause(unsigned ms, std::uint32_t at = 0);
InputCall mapVirtualKey(unsigned vk, std::uint32_t at = 0);
InputCall getKeyboardState(const platform::KeyboardState& handedOut, std::uint32_t at = 0);
InputCall setKeyboardState(const platform::KeyboardState& installed, std::uint32_t at = 0);

void PrintTo(const InputCall& call, std::ostream* os);

class RecordingInput final : public platform::InputApi {
public:
    // Sleep moves `clock` on; every call is stamped with its tick count.
    explicit RecordingInput(platform::Clock& clock);

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override;
    unsigned MapVirtualKeyW(unsigned vk) override;
    void releaseHeldKeys() override { ++heldKeysReleased; }
    bool GetKeyboardState(platform::KeyboardState& out) override;
    bool SetKeyboardState(const platform::KeyboardState& in) override;
    std::intptr_t SendMessageW(platform::WindowHandle window, unsigned msg, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
    void Sleep(unsigned ms) override;
    void beginShift(std::uint8_t) override { brackets.push_back({true, calls_.size()}); }
    void endShift() override { brackets.push_back({false, calls_.size()}); }

    // Every call, in order.
    const std::vector<InputCall>& calls() const { return calls_; }
    // Only what reaches the outside: key events, messages and pauses.
    std::vector<InputCall> events() const;
    void clear() { calls_.clear(); }

    int heldKeysReleased = 0;  // releaseHeldKeys calls

    // The thread's key state table; tests set it up and compare it afterwards.
    platform::KeyboardState keyboardState{};
    // Virtual key to scan code; keys not listed answer as on a US keyboard (platform/Keys.h).
    std::map<unsigned, unsigned> scanCodes{{0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38},
                                           {0x72, 0x3D}, {0x73, 0x3E}};
    // beginShift (true) and endShift (false) in order, each with the number of calls before it.
    struct Bracket {
        bool begin;
        std::size_t at;
        bool operator==(const Bracket&) const = default;
    };
    std::vector<Bracket> brackets;
    // Runs for each SendMessageW after it was recorded; may throw. Its result is the call's.
    std::function<std::intptr_t(const InputCall&)> onMessage;

private:
    InputCall& record(InputCall call);

    platform::Clock& clock_;
    std::vector<InputCall> calls_;
};

}  // namespace korvanta::test
