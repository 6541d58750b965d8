#pragma once
// Game controllers through SDL2. SdlJoystick reads one of them: by default SDL joystick index 0
// (game controller 1), or the player's chosen controller; SdlControllers lists them.
#include <memory>

#include "core/Controller.h"
#include "platform/Controllers.h"

namespace korvanta::platform {

class SdlJoystick final : public Controller {
public:
    // Game controller 1. Throws std::runtime_error when a controller is present but refuses to
    // open; with no controller it stays inactive and every read answers false.
    SdlJoystick();
    // The chosen controller (findController); inactive when it is not there. Throws like above.
    explicit SdlJoystick(const ControllerChoice& choice);
    ~SdlJoystick() override;
    SdlJoystick(const SdlJoystick&) = delete;
    SdlJoystick& operator=(const SdlJoystick&) = delete;

    // Button n (1-based) held; false for n outside 1 … 128, with no device, once the device
    // was lost (it is never opened again), or on any failure. Updates SDL first on every call.
    bool Button(int n) override;
    int buttonCount() const override;
    bool attached() override;

    bool active() const;

private:
    struct Impl;
    void openAt(int index);
    std::unique_ptr<Impl> impl_;
};

class SdlControllers final : public Controllers {
public:
    SdlControllers();
    ~SdlControllers() override;
    SdlControllers(const SdlControllers&) = delete;
    SdlControllers& operator=(const SdlControllers&) = delete;

    std::vector<ControllerInfo> list() override;
    std::unique_ptr<Controller> open(const ControllerChoice& choice) override;
    std::unique_ptr<Controller> openFirst() override;

private:
    bool subsystem_ = false;
};

}  // namespace korvanta::platform
