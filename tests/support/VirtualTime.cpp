#include "tests/support/VirtualTime.h"

#include <algorithm>
#include <functional>

namespace korvanta::test {

class VirtualTime::VirtualTimer final : public Timer {
public:
    VirtualTimer(VirtualTime& time, int interval, bool enabled) : time_(time), interval_(interval) {
        if (enabled) setEnabled(true);
        time_.timers_.push_back(this);
    }
    ~VirtualTimer() override {
        auto& v = time_.timers_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void setEnabled(bool on) override {
        if (on && !enabled_) due_ = time_.now_ + interval_;
        enabled_ = on;
    }
    bool enabled() const override { return enabled_; }
    int interval() const override { return interval_; }
    void setOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }

    VirtualTime& time_;
    int interval_;
    bool enabled_ = false;
    std::int64_t due_ = 0;
    std::function<void()> handler_;
};

VirtualTime::VirtualTime() = default;
VirtualTime::~VirtualTime() = default;

std::unique_ptr<Timer> VirtualTime::createTimer(int intervalMs, bool enabled) {
    return std::make_unique<VirtualTimer>(*this, intervalMs, enabled);
}

void VirtualTime::advance(std::int64_t ms) {
    const std::int64_t target = now_ + ms;
    for (;;) {
        VirtualTimer* next = nullptr;
        for (VirtualTimer* t : timers_)  // creation order: the first of equal due times wins
            if (t->enabled_ && t->due_ <= target && (!next || t->due_ < next->due_)) next = t;
        if (!next) break;
        now_ = std::max(now_, next->due_);
        // Reschedule before the handler runs; a tick overdue by a whole period restarts the phase.
        next->due_ += next->interval_;
        if (next->due_ < now_) next->due_ = now_ + next->interval_;
        if (next->handler_) next->handler_();
    }
    now_ = std::max(now_, target);
}

}  // namespace korvanta::test
