#pragma once
// A Timer on the wall clock for benchmarks that run their own loop instead of an event loop: the
// loop calls poll() often, and a due tick runs the handler there. Like Qt's precise timers, the
// next tick keeps the period's phase, and a tick missed while a handler ran fires once afterwards.
#include <chrono>
#include <functional>
#include <utility>

#include "core/Timer.h"

namespace korvanta::bench {

class PolledTimer final : public Timer {
public:
    using Wall = std::chrono::steady_clock;

    explicit PolledTimer(int intervalMs) : interval_(intervalMs) {}
    void setEnabled(bool on) override {
        if (on && !enabled_) due_ = Wall::now() + period();
        enabled_ = on;
    }
    bool enabled() const override { return enabled_; }
    int interval() const override { return interval_; }
    void setOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }
    void poll() {
        const auto now = Wall::now();
        if (!enabled_ || now < due_) return;
        due_ += period();
        if (due_ <= now) due_ = now + period();
        handler_();
    }

private:
    std::chrono::milliseconds period() const { return std::chrono::milliseconds(interval_); }

    int interval_;
    bool enabled_ = false;
    Wall::time_point due_{};
    std::function<void()> handler_;
};

}  // namespace korvanta::bench
