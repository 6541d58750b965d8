// What one shift costs beyond its own waits: the 100 ms of the PostMessage method and the
// Arduino drain are virtual time here, so the figures are the routines' own work (and that of
// the test backends they drive). Prints figures; nothing passes or fails.
#include <benchmark/benchmark.h>

#include "output/ShiftActions.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/output/SteppingClock.h"

namespace korvanta {
namespace {

// An input seam that does nothing but let virtual time pass: the routines' cost alone.
class NullInput final : public platform::InputApi {
public:
    explicit NullInput(platform::Clock& clock) : clock_(clock) {}
    void keybd_event(std::uint8_t, std::uint8_t, std::uint32_t) override {}
    unsigned MapVirtualKeyW(unsigned vk) override { return vk == platform::VK_F4 ? 0x3E : 0x3D; }
    bool GetKeyboardState(platform::KeyboardState& out) override {
        out = state_;
        return true;
    }
    bool SetKeyboardState(const platform::KeyboardState& in) override {
        state_ = in;
        return true;
    }
    std::intptr_t SendMessageW(platform::WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override {
        return 0;
    }
    void Sleep(unsigned ms) override { clock_.Sleep(ms); }

private:
    platform::Clock& clock_;
    platform::KeyboardState state_{};
};

// One up shift with the default settings, recording every call.
void BM_UpShiftDefaultRecording(benchmark::State& state) {
    test::VirtualTime time;
    test::RecordingInput input(time);
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    ShiftActions actions(settings, input, comm, time, 0x1);
    std::size_t events = 0;
    for (auto _ : state) {
        actions.hoch_action();
        events = input.events().size();
        input.clear();
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["virtual_ms"] = static_cast<double>(time.now()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpShiftDefaultRecording);

// The same with an input seam that does nothing: the routines and the settings reads alone.
void BM_UpShiftDefaultNullInput(benchmark::State& state) {
    test::VirtualTime time;
    NullInput input(time);
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    ShiftActions actions(settings, input, comm, time, 0x1);
    for (auto _ : state) actions.hoch_action();
}
BENCHMARK(BM_UpShiftDefaultNullInput);

// One up shift with only the Arduino on: TCOM over the scripted port, the drain on a clock that
// moves 1 ms per read (11 rounds of GetChar).
void BM_UpShiftArduinoScripted(benchmark::State& state) {
    test::VirtualTime time;
    test::SteppingClock clock(time);
    test::RecordingInput input(time);
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    settings.arduino = true;
    settings.dinput = settings.postKey = settings.keybd = settings.postMessage = false;
    settings.comPort = "3";
    ShiftActions actions(settings, input, comm, clock, 0x1);
    for (auto _ : state) {
        actions.hoch_action();
        comm.calls.clear();
        comm.tx.clear();
    }
}
BENCHMARK(BM_UpShiftArduinoScripted);

}  // namespace
}  // namespace korvanta

BENCHMARK_MAIN();
