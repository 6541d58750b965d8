#pragma once
// hoch_action and runter_action: a shift that passed the router, as output through every method
// the settings enable: the Arduino byte, the controller button, then the four key-injection
// methods.
#include "core/Shift.h"
#include "output/EmulationSettings.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/ControllerSink.h"
#include "platform/InputApi.h"

namespace korvanta {

class ShiftActions final : public ShiftSink {
public:
    // mainWindow receives the key messages of the PostMessage method.
    ShiftActions(const EmulationSettings& settings, platform::InputApi& input,
                 platform::CommApi& comm, platform::Clock& clock, platform::WindowHandle mainWindow);

    // The main window, once it exists: until then the key messages go to no window.
    void setMainWindow(platform::WindowHandle mainWindow) { mainWindow_ = mainWindow; }
    // The virtual controller while "Controller-Tasten" is chosen; null: none.
    void setController(platform::ControllerSink* controller) { controller_ = controller; }

    // A shift that passed the router: hoch_action or runter_action.
    void send(const Shift& shift) override { shift.up() ? hoch_action() : runter_action(); }
    // May throw ConvertError when Arduino is on and the COM port text is not a number.
    void hoch_action();
    void runter_action();

private:
    struct Codes;
    void run(const Codes& codes);
    void ArduinoSend(char byte);
    bool keyLeftDown() const;

    const EmulationSettings& settings_;
    platform::InputApi& input_;
    platform::CommApi& comm_;
    platform::Clock& clock_;
    platform::WindowHandle mainWindow_;
    platform::ControllerSink* controller_ = nullptr;
};

}  // namespace korvanta
