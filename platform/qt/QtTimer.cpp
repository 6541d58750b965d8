/*
 * Delivers periodic ticks from the Qt event loop to a replaceable handler, run through runGuarded
 * with the factory's error handler; a timer may tick before a handler is set.
 */
#include "platform/qt/QtTimer.h"

#include <QTimer>


namespace korvanta::platform {

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(int intervalMs, bool enabled, const ErrorHandler& onError) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        // onError is captured by copy, so a timer can outlive its factory; capturing this is sound
        // because timer_ is a member and its connection ends with it.
        QObject::connect(&timer_, &QTimer::timeout, [this, onError] {
            if (handler_) runGuarded(onError, handler_);
        });
        if (enabled) timer_.start();
    }
    void setEnabled(bool on) override {
        // QTimer::start restarts a running timer; an enabled timer keeps its phase.
        if (on && !timer_.isActive()) timer_.start();
        else if (!on) timer_.stop();
    }
    bool enabled() const override { return timer_.isActive(); }
    int interval() const override { return timer_.interval(); }
    // An empty handler silences the ticks while the timer keeps running and enabled() stays true.
    void setOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    QTimer timer_;
    std::function<void()> handler_;
};

}  // namespace

QtTimerFactory::QtTimerFactory(ErrorHandler onError) : onError_(std::move(onError)) {}

std::unique_ptr<Timer> QtTimerFactory::createTimer(int intervalMs, bool enabled) {
    return std::make_unique<QtTimer>(intervalMs, enabled, onError_);
}

}  // namespace korvanta::platform
