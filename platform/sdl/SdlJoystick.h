#pragma once
// Game controllers through SDL2. SdlJoystick reads one of them: by default SDL joystick index 0
// (game controller 1), or the player's chosen controller; SdlControllers lists them.
#include <memory>

#include "core/Controller.h"
#include "platform/Controllers.h"

namespace korvanta::platform {

class SdlJoystick final : public Controller {
public:
    // How often a controller that is not there is looked for, at most: on reads, no timer.
    static constexpr unsigned kLookForMs = 250;

    // Game controller 1. Throws std::runtime_error when a controller is present but refuses to
    // open; with no controller every read answers false until one is plugged in.
    SdlJoystick();
    // The chosen controller (findController); reads false until it is there. Throws like above.
    explicit SdlJoystick(const ControllerChoice& choice);
    ~SdlJoystick() override;
    SdlJoystick(const SdlJoystick&) = delete;
    SdlJoystick& operator=(const SdlJoystick&) = delete;

    // One SDL update of the open controller's state.
    void update() override;
    // Button n (1-based) held at the last update; false for n outside 1 … 128, with no device,
    // or on any failure. Never opens or closes anything.
    bool Button(int n) override;
    // Axis n (1-based) at the last update, as SDL gives it; none for n beyond the device's axes,
    // with no device, or when it is unplugged.
    std::optional<int> Axis(int n) override;
    int buttonCount() const override;
    // A controller that went away is opened again (the same one: serial, path, GUID) when a look
    // finds it back, at most kLookForMs after it came.
    bool attached() override;
    std::optional<bool> followConnection() override;
    std::string eventNode() const override;

    bool active() const;

private:
    struct Impl;
    void openAt(int index);
    void look();
    bool lookAgain();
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
    std::unique_ptr<Controller> follow(const ControllerChoice* choice) override;

private:
    bool subsystem_ = false;
};

}  // namespace korvanta::platform
