#pragma once
// The Win32 key path as the engine wires it, for tests that drive the key routines or the shift
// actions without an engine: the press shaping of output/ (ShapedKeys) over the user32 backend
// and its key port, in one object that owns both.
#include <memory>
#include <utility>

#include "core/Timer.h"
#include "output/ShapedKeys.h"
#include "platform/windows/Win32.h"

namespace korvanta::wintest {

struct ShapedWin32InputOptions {
    platform::Clock* clock = &platform::systemClock();
    // Sends what waits; interval kKeyTimerMs, disabled. None: a wait sleeps.
    std::unique_ptr<Timer> keyTimer{};
};

namespace detail {
// Made before the shaping, gone after it: its end releases through the port.
struct Win32Host {
    std::unique_ptr<platform::InputApi> host;
    std::unique_ptr<KeyboardPort> port;
};
}  // namespace detail

class ShapedWin32Input final : private detail::Win32Host, public ShapedKeys {
public:
    ShapedWin32Input(platform::Clock& clock, std::unique_ptr<Timer> timer)
        : Win32Host{platform::createWin32Input({.clock = &clock}), platform::createWin32KeyPort()},
          ShapedKeys(*host, *port, clock, std::move(timer)) {}
};

inline std::unique_ptr<ShapedWin32Input> createShapedWin32Input(ShapedWin32InputOptions options = {}) {
    platform::Clock& clock = options.clock ? *options.clock : platform::systemClock();
    return std::make_unique<ShapedWin32Input>(clock, std::move(options.keyTimer));
}

}  // namespace korvanta::wintest
