#pragma once
// Virtual time for tests: timers and sleeps without the wall clock. advance(ms) fires due timers
// in time order (ties by creation order), one handler at a time; a sleep inside a handler moves
// time on, and ticks missed meanwhile fire once afterwards, as Qt's precise timers do.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Timer.h"
#include "platform/Clock.h"

namespace korvanta::test {

class VirtualTime final : public TimerFactory, public platform::Clock {
public:
    VirtualTime();
    ~VirtualTime() override;

    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override;
    std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(start_ + now_); }
    void Sleep(unsigned ms) override { now_ += ms; }

    // Runs every timer due up to now + ms, then sets now to that point (or later, if a handler slept).
    void advance(std::int64_t ms);
    std::int64_t now() const { return now_; }
    // The tick count starts here; lets tests put its wrap-around close.
    void setTickStart(std::uint32_t start) { start_ = start; }

private:
    class VirtualTimer;
    std::vector<VirtualTimer*> timers_;  // in creation order; owned by their holders
    std::int64_t now_ = 0;
    std::uint32_t start_ = 0;
};

}  // namespace korvanta::test
