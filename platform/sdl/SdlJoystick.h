#pragma once
// Game controller 1 through SDL2: SDL joystick index 0, opened once on construction.
#include <memory>

#include "core/ButtonRead.h"

namespace korvanta::platform {

class SdlJoystick final : public ButtonRead {
public:
    // Throws std::runtime_error when a controller is present but refuses to open;
    // with no controller it stays inactive and every read answers false.
    SdlJoystick();
    ~SdlJoystick() override;
    SdlJoystick(const SdlJoystick&) = delete;
    SdlJoystick& operator=(const SdlJoystick&) = delete;

    // Button n (1-based) held; false for n outside 1 … 128, with no device, once the device
    // was lost (it is never opened again), or on any failure. Updates SDL first on every call.
    bool Button(int n) override;

    bool active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvanta::platform
