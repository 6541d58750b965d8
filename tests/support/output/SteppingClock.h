#pragma once
// A clock whose tick count moves on by a step each time it is read, over another clock (virtual
// time): a busy loop that waits for the tick count to move, such as the Arduino drain, ends
// after a known number of rounds without the wall clock.
#include <cstdint>

#include "platform/Clock.h"

namespace korvanta::test {

class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(platform::Clock& time, unsigned stepMs = 1) : time_(time), step_(stepMs) {}
    // The current tick count; time then moves on by the step.
    std::uint32_t GetTickCount() override {
        const std::uint32_t now = time_.GetTickCount();
        time_.Sleep(step_);
        ++reads_;
        return now;
    }
    void Sleep(unsigned ms) override { time_.Sleep(ms); }
    unsigned reads() const { return reads_; }

private:
    platform::Clock& time_;
    unsigned step_;
    unsigned reads_ = 0;
};

}  // namespace korvanta::test
