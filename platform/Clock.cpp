/*
 * Implements the Clock interface on std::chrono's steady clock, through one shared instance handed
 * out by reference.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace korvanta::platform {

namespace {

class SteadyClock final : public Clock {
public:
    std::uint32_t GetTickCount() override {
        using namespace std::chrono;
        // Keeps the low 32 bits, so the tick returns to 0 after 4294967295.
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void Sleep(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace korvanta::platform
