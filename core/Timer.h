#pragma once
// A window timer as the logic sees it. Real timers live in platform/qt, virtual ones in tests.
#include <functional>
#include <memory>

namespace korvanta {

class Timer {
public:
    virtual ~Timer() = default;
    // Enabling an enabled timer keeps its phase; enabling a disabled one starts a full period.
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    virtual int interval() const = 0;
    // The tick handler; runs on the UI thread, never overlapping another handler.
    virtual void setOnTimer(std::function<void()> handler) = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) = 0;
};

}  // namespace korvanta
