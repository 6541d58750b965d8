#include "output/ButtonPresses.h"

#include "output/PressTiming.h"

namespace korvanta {

namespace {
// Tick differences stay right across the tick count's wrap-around.
std::uint32_t since(std::uint32_t now, std::uint32_t then) { return now - then; }
// A tick counts whole milliseconds, so ms ticks apart may be up to 1 ms less on the clock: a wait
// of at least ms is over only once more than ms ticks have passed.
bool waited(std::uint32_t now, std::uint32_t then, unsigned ms) { return since(now, then) > ms; }
}  // namespace

ButtonPresses::ButtonPresses(ButtonPort& port, platform::Clock& clock, std::unique_ptr<Timer> timer)
    : port_(port), clock_(clock), timer_(std::move(timer)) {
    timer_->setOnTimer([this] { run(); });
}

ButtonPresses::~ButtonPresses() { releaseAll(); }

void ButtonPresses::press(ShiftButton button) {
    waiting_.push_back(button);
    run();
}

void ButtonPresses::releaseAll() {
    waiting_.clear();
    timer_->setEnabled(false);
    const std::uint32_t now = clock_.GetTickCount();
    for (ShiftButton b : {ShiftButton::Up, ShiftButton::Down}) {
        Button& s = state(b);
        if (!s.downSince) continue;
        s.downSince.reset();
        s.upSince = now;
        port_.setButton(b, false);
    }
}

bool ButtonPresses::mayPress(ShiftButton b, std::uint32_t now) const {
    const Button& s = state(b);
    if (s.downSince) return false;
    if (s.upSince && !waited(now, *s.upSince, kShortestGapMs)) return false;
    return !lastPress_ || waited(now, *lastPress_, kShortestGapMs);
}

void ButtonPresses::run() {
    const std::uint32_t now = clock_.GetTickCount();
    for (ShiftButton b : {ShiftButton::Up, ShiftButton::Down}) {
        Button& s = state(b);
        if (!s.downSince || !waited(now, *s.downSince, kShortestPressMs)) continue;
        s.downSince.reset();
        s.upSince = now;
        port_.setButton(b, false);
    }
    // One press at most: the next one waits kShortestGapMs after it anyway.
    if (!waiting_.empty() && mayPress(waiting_.front(), now)) {
        const ShiftButton b = waiting_.front();
        waiting_.pop_front();
        state(b).downSince = now;
        lastPress_ = now;
        port_.setButton(b, true);
    }
    timer_->setEnabled(isDown(ShiftButton::Up) || isDown(ShiftButton::Down) || !waiting_.empty());
}

}  // namespace korvanta
