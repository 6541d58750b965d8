// The cost of one 10 ms lever poll tick with the SDL reader doing its reads, on an SDL virtual
// joystick: lever in neutral (seven reads, nothing selected) and in a gear (selection repeats).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>

#include "core/Shifter.h"
#include "platform/sdl/SdlJoystick.h"

namespace {

using namespace korvanta;

class IdleTimer final : public Timer {
public:
    explicit IdleTimer(int interval) : interval_(interval) {}
    void setEnabled(bool on) override { on_ = on; }
    bool enabled() const override { return on_; }
    int interval() const override { return interval_; }
    void setOnTimer(std::function<void()>) override {}

private:
    int interval_;
    bool on_ = false;
};

struct Timers final : TimerFactory {
    std::unique_ptr<Timer> createTimer(int ms, bool) override { return std::make_unique<IdleTimer>(ms); }
};

struct NoShifts final : ShiftRouter {
    void route(const Shift&) override {}
};

void DXCheckTick(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(SDL_INIT_JOYSTICK);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 2, 16, 0);
    {
        platform::SdlJoystick joystick;
        SDL_Joystick* handle = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        if (state.range(0) != 0) SDL_JoystickSetVirtualButton(handle, 11 - 1, SDL_PRESSED);  // gear 3
        Timers timers;
        NoShifts router;
        Shifter shifter(timers, joystick, router);
        for (auto _ : state) shifter.lever.DXCheckTimer();
        state.SetLabel(state.range(0) ? "lever in gear 3" : "lever in neutral");
    }
    SDL_JoystickDetachVirtual(index);
    SDL_Quit();
}

BENCHMARK(DXCheckTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
