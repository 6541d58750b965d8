#pragma once
// Milliseconds tick and sleep. Real: the steady clock. Tests: virtual time.
#include <cstdint>

namespace korvanta::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t GetTickCount() = 0;  // wraps like the Windows tick count
    virtual void Sleep(unsigned ms) = 0;
};

// The steady clock of this machine.
Clock& systemClock();

}  // namespace korvanta::platform
