#pragma once
// Window timers as QTimer (Qt::PreciseTimer) behind the core Timer.
#include <functional>
#include <memory>
#include <string>

#include "core/Timer.h"

namespace korvanta::platform {

// The one place an error that leaves our logic is reported; called on the UI thread with the
// error's message.
using ErrorHandler = std::function<void(const std::string& message)>;

// Runs one handler of our logic at the edge of a Qt slot: an exception never crosses Qt's
// event loop; it goes to the error handler instead.
void runGuarded(const ErrorHandler& onError, const std::function<void()>& handler);

class QtTimerFactory final : public TimerFactory {
public:
    explicit QtTimerFactory(ErrorHandler onError);
    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override;

private:
    ErrorHandler onError_;
};

}  // namespace korvanta::platform
