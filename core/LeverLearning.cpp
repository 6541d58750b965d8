#include "core/LeverLearning.h"

#include <algorithm>

namespace korvanta {

LeverLearning::LeverLearning(TimerFactory& timers, Listener listener)
    : poll_(timers.createTimer(kPollMs, false)), listener_(std::move(listener)) {
    poll_->setOnTimer([this] { tick(); });
}

void LeverLearning::start(Controller& device) {
    cancel();
    if (!device.attached()) return listener_({Event::detached});
    const int count = std::min(device.buttonCount(), kMaxButton);
    if (count < static_cast<int>(kOrder.size())) return listener_({Event::tooFewButtons});
    device_ = &device;
    held_.assign(static_cast<std::size_t>(count), false);
    device.update();
    for (int b = 1; b <= count; ++b) held_[static_cast<std::size_t>(b - 1)] = device.Button(b);
    step_ = 0;
    idleTicks_ = 0;
    learned_ = GearButtons{};
    poll_->setEnabled(true);
    listener_({Event::ask, kOrder[0]});
}

void LeverLearning::cancel() {
    poll_->setEnabled(false);
    device_ = nullptr;
}

void LeverLearning::finish(const Report& report) {
    cancel();
    listener_(report);
}

void LeverLearning::tick() {
    if (!device_) return;
    if (!device_->attached()) return finish({Event::detached, kOrder[step_]});
    device_->update();
    std::vector<int> down;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        const bool now = device_->Button(static_cast<int>(i) + 1);
        if (now && !held_[i]) down.push_back(static_cast<int>(i) + 1);
        held_[i] = now;
    }
    if (down.size() > 1) {
        // Which of them is the gear cannot be told: the same gear is asked for again.
        idleTicks_ = 0;
        listener_({Event::together, kOrder[step_], down[0], Gear::R, down[1]});
        return;
    }
    if (down.size() == 1) {
        const int button = down[0];
        idleTicks_ = 0;
        for (std::size_t s = 0; s < step_; ++s)
            if (learned_.button[GearButtons::slot(kOrder[s])] == button)
                return listener_({Event::taken, kOrder[step_], button, kOrder[s]});
        learned_.button[GearButtons::slot(kOrder[step_])] = button;
        if (++step_ == kOrder.size()) return finish({Event::done});
        return listener_({Event::ask, kOrder[step_]});
    }
    if (++idleTicks_ * kPollMs >= kStepTimeoutMs) finish({Event::timeout, kOrder[step_]});
}

}  // namespace korvanta
