#pragma once
// Shifts as controller buttons: the sink a game binds like a button box, beside the keys.
// A backend makes a ControllerDevice, which only sets a button at the host; the press shaping
// above it (output/ShapedButtons.h, over ButtonPresses) makes it a ControllerSink, which is all
// the shift actions see.
#include <string>

#include "output/ButtonPresses.h"

namespace korvanta::platform {

class ControllerSink {
public:
    virtual ~ControllerSink() = default;  // every button up, then the device goes
    // Called for one shift: one press of the up (down) button, now or as soon as the press
    // rules allow; returns at once.
    virtual void shiftUp() = 0;
    virtual void shiftDown() = 0;
    // Every button up now; shifts still waiting are dropped.
    virtual void releaseAll() = 0;
    // The device exists and takes presses.
    virtual bool active() const = 0;
    // Readable for the window: "uinput (/dev/input/event7)", or "keine (why)".
    virtual std::string status() const = 0;
    // The German notice for the player when the device could not be made (how to allow it);
    // empty while it works.
    virtual std::string notice() const = 0;
};

// The backend's virtual controller: setButton (ButtonPort) sets a button at the host now, and
// says how the device stands. Destroying it removes the device.
class ControllerDevice : public ButtonPort {
public:
    // The device exists and takes presses; while it does not, setButton does nothing.
    virtual bool active() const = 0;
    // As ControllerSink::status and notice.
    virtual std::string status() const = 0;
    virtual std::string notice() const = 0;
};

}  // namespace korvanta::platform
