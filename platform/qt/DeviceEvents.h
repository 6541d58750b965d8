#pragma once
// Wakes the UI thread when an input device reports a button change, so the lever is read at
// once instead of at the next poll. Linux: the controller's evdev node, opened a second time
// (every reader of a node gets every event) and watched by the event loop's own notifier; the
// kernel is asked to pass on only key events, so steering and pedals wake nobody. Windows: the
// controller with that device path, read a second time through DirectInput with buttons only,
// its event waited on by the event loop. No thread, no timer. Elsewhere, and for nodes neither
// knows, it watches nothing.
#include <functional>
#include <memory>
#include <string>

#include "platform/EventWatch.h"

namespace korvanta::platform {

class DeviceEvents final : public EventWatch {
public:
    // `changed` runs on the UI thread after a batch of button events; `gone` is true when the
    // device went away (the node reports an error), after which nothing is watched.
    explicit DeviceEvents(std::function<void(bool gone)> changed);
    ~DeviceEvents() override;
    DeviceEvents(const DeviceEvents&) = delete;
    DeviceEvents& operator=(const DeviceEvents&) = delete;

    // Watches this node instead of the one before; empty: none. False when it cannot be watched.
    bool watch(const std::string& node) override;
    bool watching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The watch of this host, for the engine.
EventWatchFactory deviceEventWatch();

}  // namespace korvanta::platform
