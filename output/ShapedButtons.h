#pragma once
// The virtual controller, shaped: each shift one press of its button (ButtonPresses), set at the
// host by the backend's ControllerDevice. The engine makes one over the device the host makes.
#include <memory>
#include <string>
#include <utility>

#include "core/Timer.h"
#include "output/ButtonPresses.h"
#include "platform/Clock.h"
#include "platform/ControllerSink.h"

namespace korvanta {

class ShapedButtons final : public platform::ControllerSink {
public:
    // device: never null. timer: interval kKeyTimerMs, disabled.
    ShapedButtons(std::unique_ptr<platform::ControllerDevice> device, platform::Clock& clock,
                  std::unique_ptr<Timer> timer)
        : device_(std::move(device)), presses_(*device_, clock, std::move(timer)) {}
    // Members go in reverse: the presses first, which release what is down, then the device.

    void shiftUp() override { presses_.press(ShiftButton::Up); }
    void shiftDown() override { presses_.press(ShiftButton::Down); }
    void releaseAll() override { presses_.releaseAll(); }
    bool active() const override { return device_->active(); }
    std::string status() const override { return device_->status(); }
    std::string notice() const override { return device_->notice(); }

private:
    std::unique_ptr<platform::ControllerDevice> device_;
    ButtonPresses presses_;
};

}  // namespace korvanta
