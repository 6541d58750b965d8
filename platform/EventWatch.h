#pragma once
// A watch on the controller's own input events: it wakes the lever poll when a button changes,
// between the poll's ticks. Device arrival and removal are not its business; the controller
// reports those (core/Controller.h).
#include <functional>
#include <memory>
#include <string>

namespace korvanta::platform {

class EventWatch {
public:
    virtual ~EventWatch() = default;
    // Watches this device node instead of the one before; empty: none. False when it cannot.
    virtual bool watch(const std::string& node) = 0;
};

// Makes the watch of this host; `changed` runs on the UI thread after a batch of button events,
// with `gone` true when the node reported an error (the device went away).
using EventWatchFactory = std::function<std::unique_ptr<EventWatch>(std::function<void(bool gone)> changed)>;

}  // namespace korvanta::platform
