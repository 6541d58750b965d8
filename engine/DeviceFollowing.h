#pragma once
// Follows the controller the lever reads: its unplug and return, which it learns from the
// controller between reads (never from inside one), and the event watch on its input node, which
// it points at the node the controller has now.
#include <functional>
#include <memory>

#include "core/Controller.h"
#include "core/LeverMap.h"
#include "platform/EventWatch.h"

namespace korvanta {

class DeviceFollowing {
public:
    // `lever` is the engine's lever map, whose device this follows; `gone` runs when the device
    // went away; `watch` may be null (no event watch on this host).
    DeviceFollowing(LeverMap& lever, std::function<void()> gone, std::unique_ptr<platform::EventWatch> watch);

    // Once per poll tick, after the lever was read: takes the controller's connection change.
    // True when the controller came back (opened again) in this call.
    bool follow();
    // A new device: watched from now on; what was missing is about the old one and forgotten.
    void restart();
    // The controller came back without this lever button; 0: none.
    int missingButton() const { return missing_; }
    void setOnChange(std::function<void(bool connected)> changed) { changed_ = std::move(changed); }
    // The watch stops before the objects its events reach go away.
    void stop() { watch_.reset(); }

private:
    void watchNode();

    LeverMap& lever_;
    // The lever's device as a controller (null: it is none), looked up once per device rather
    // than at every tick; the device changes only with restart().
    Controller* controller_;
    std::function<void()> gone_;
    std::function<void(bool)> changed_;
    std::unique_ptr<platform::EventWatch> watch_;
    int missing_ = 0;
};

}  // namespace korvanta
