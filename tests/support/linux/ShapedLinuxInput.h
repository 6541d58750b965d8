#pragma once
// The Linux key path as the engine wires it, for tests and benchmarks that drive the key routines
// or the shift actions without an engine: the press shaping of output/ (ShapedKeys) over a Linux
// backend (platform/linux/LinuxInput.h) and its port, in one object that owns both.
//     auto input = createShapedLinuxInput({.clock = &time, .keyTimer = time.createTimer(kKeyTimerMs, false)});
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/Timer.h"
#include "output/ShapedKeys.h"
#include "platform/linux/LinuxInput.h"

namespace korvanta::platform {

// LinuxInputOptions, and the shaping's timer in the place it held there.
struct ShapedLinuxInputOptions {
    Clock* clock = &systemClock();
    MessageDelivery deliver{};
    linux_keys::BackendChoice backend = linux_keys::BackendChoice::Automatic;
    std::string display{};
    // Sends what waits; interval kKeyTimerMs, disabled. None: a wait sleeps.
    std::unique_ptr<Timer> keyTimer{};
    std::shared_ptr<linux_keys::KeySink> sink{};
};

namespace detail {
// Made before the shaping, gone after it: its end releases through the backend's port.
struct LinuxHost {
    std::unique_ptr<LinuxInput> host;
};
}  // namespace detail

class ShapedLinuxInput final : private detail::LinuxHost, public ShapedKeys {
public:
    ShapedLinuxInput(std::unique_ptr<LinuxInput> backend, Clock& clock, std::unique_ptr<Timer> timer)
        : LinuxHost{std::move(backend)}, ShapedKeys(*host, host->keys(), clock, std::move(timer)) {}

    LinuxInput& backendInput() { return *host; }
    linux_keys::Backend backend() const { return host->backend(); }
    std::string backendStatus() const { return host->backendStatus(); }
    std::string notice() const { return host->notice(); }
    std::optional<std::string> takeNotice() { return host->takeNotice(); }
};

inline std::unique_ptr<ShapedLinuxInput> createShapedLinuxInput(ShapedLinuxInputOptions options = {}) {
    Clock& clock = options.clock ? *options.clock : systemClock();
    auto backend = createLinuxInput({.clock = &clock,
                                     .deliver = std::move(options.deliver),
                                     .backend = options.backend,
                                     .display = std::move(options.display),
                                     .sink = std::move(options.sink)});
    return std::make_unique<ShapedLinuxInput>(std::move(backend), clock, std::move(options.keyTimer));
}

}  // namespace korvanta::platform
