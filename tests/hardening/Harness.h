#pragma once
// What the hardening tests share: timers whose handlers stop the one error that travels at their
// edge (as the application's timers do), a shift hook that notes each shift before the real
// action runs, the descriptors of this process, and the keys an event stream leaves held.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Shift.h"
#include "core/Timer.h"
#include "tests/support/output/RecordingInput.h"

namespace korvanta::test {

// Creates timers on another factory (in the same order) and runs every handler guarded: an
// exception that leaves it is counted, as the application's error box would show it.
class GuardedTimers final : public TimerFactory {
public:
    explicit GuardedTimers(TimerFactory& inner) : inner_(inner) {}
    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override;
    int errors = 0;

private:
    TimerFactory& inner_;
};

// Runs a command as a menu command or shortcut does: an error stops at its edge and is counted.
void guarded(int& errors, const std::function<void()>& command);

struct NotedShift {
    std::int64_t at;
    bool up;
    bool operator==(const NotedShift&) const = default;
};

// Notes the shift with the time, then hands it to the real shift actions.
class NotingRouter final : public ShiftRouter {
public:
    NotingRouter(ShiftSink& actions, std::function<std::int64_t()> now)
        : actions_(actions), now_(std::move(now)) {}
    void route(const Shift& shift) override {
        shifts.push_back({now_(), shift.up()});
        actions_.send(shift);
    }
    std::vector<NotedShift> shifts;

private:
    ShiftSink& actions_;
    std::function<std::int64_t()> now_;
};

// Every open descriptor of this process with what it points at (/proc/self/fd), less the one
// used to list them.
std::map<int, std::string> openDescriptors();

// Presses and releases per key as the host sees them: a virtual key and a scan-only event of the
// same key are one key (F4: virtual key 0x73, scan code 0x3E, Linux key code 62).
struct KeyLedger {
    std::map<unsigned, bool> down;      // by key code
    std::vector<std::string> faults;    // releases that nothing explains
    bool afterMessagePause = false;     // between the message step's pause and its key-up messages
    // The releases the PostMessage method sends whether or not the key was pressed: the virtual
    // key's two releases after the pause, and the scan-only release.
    bool specifiedUnmatchedRelease(const InputCall& call) const;
    void apply(const InputCall& call);
    std::vector<unsigned> held() const;
};

}  // namespace korvanta::test
