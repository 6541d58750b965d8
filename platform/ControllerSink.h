#pragma once
// Shifts as controller buttons: the sink a game binds like a button box, beside the keys.
// Each backend shapes its presses with ButtonPresses; the engine sees only this.
#include <string>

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

}  // namespace korvanta::platform
