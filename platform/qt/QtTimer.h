#pragma once
// Window timers as QTimer (Qt::PreciseTimer) behind the core Timer.
#include <memory>

#include "core/Timer.h"
#include "platform/Guard.h"

namespace korvanta::platform {

class QtTimerFactory final : public TimerFactory {
public:
    explicit QtTimerFactory(ErrorHandler onError);
    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override;

private:
    ErrorHandler onError_;
};

}  // namespace korvanta::platform
