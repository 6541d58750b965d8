#include "engine/DeviceFollowing.h"

#include "core/Controller.h"

namespace korvanta {

namespace {
Controller* controllerOf(const LeverMap& lever) { return dynamic_cast<Controller*>(lever.device()); }
}  // namespace

DeviceFollowing::DeviceFollowing(LeverMap& lever, std::function<void()> gone,
                                 std::unique_ptr<platform::EventWatch> watch)
    : lever_(lever), controller_(controllerOf(lever)), gone_(std::move(gone)), watch_(std::move(watch)) {
    watchNode();
}

bool DeviceFollowing::follow() {
    Controller* device = controller_;
    if (!device) return false;
    const auto connected = device->followConnection();
    if (!connected) return false;
    watchNode();
    if (!*connected) {
        gone_();
    } else {
        // Back again: "Lenkrad verbunden!" returns with the next gear the lever selects, unless it
        // came back with fewer buttons than the lever's (then it stays silent, and says why).
        missing_ = lever_.buttons().missingFrom(device->buttonCount());
    }
    if (changed_) changed_(*connected);
    return *connected;
}

void DeviceFollowing::restart() {
    controller_ = controllerOf(lever_);
    missing_ = 0;
    watchNode();
}

void DeviceFollowing::watchNode() {
    if (!watch_) return;
    watch_->watch(controller_ ? controller_->eventNode() : std::string());
}

}  // namespace korvanta
