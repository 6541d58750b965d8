#pragma once
// The choices the shift actions obey, read afresh at every use. The settings window implements
// them; DefaultEmulationSettings holds the values every run starts with.
#include <cstdint>
#include <string>

#include "platform/InputApi.h"

namespace korvanta {

class EmulationSettings {
public:
    virtual ~EmulationSettings() = default;
    virtual bool Arduino() const = 0;         // CB_Arduino
    virtual bool DirectXInput() const = 0;    // CB_dinput
    virtual bool PostKeyEx32() const = 0;     // CB_PostKey
    virtual bool Keybd() const = 0;           // CB_Keybd
    virtual bool PostMessage() const = 0;     // CB_PostMessage
    virtual std::string COMPort() const = 0;  // COMPort text, digits only, at most two
    // The virtual keys every key method sends for an up and a down shift (Hochschalttaste,
    // Runterschalttaste); the scan codes follow from them.
    virtual std::uint8_t UpKey() const { return platform::VK_F4; }
    virtual std::uint8_t DownKey() const { return platform::VK_F3; }
    // The further outputs, all off unless chosen ("Weitere Ausgaben"):
    // each shift also presses the virtual controller's button for its direction;
    virtual bool ControllerButtons() const { return false; }
    // the Arduino presses its controller button instead of typing F4 or F3;
    virtual bool ArduinoAsController() const { return false; }
    // a key that only the press-only methods pressed is let go after the shortest press.
    virtual bool ReleaseAfterShift() const { return false; }
};

struct DefaultEmulationSettings final : EmulationSettings {
    bool arduino = false, dinput = true, postKey = true, keybd = true, postMessage = true;
    std::string comPort = "1";
    std::uint8_t upKey = platform::VK_F4, downKey = platform::VK_F3;
    bool controllerButtons = false, arduinoAsController = false, releaseAfterShift = false;
    bool Arduino() const override { return arduino; }
    bool DirectXInput() const override { return dinput; }
    bool PostKeyEx32() const override { return postKey; }
    bool Keybd() const override { return keybd; }
    bool PostMessage() const override { return postMessage; }
    std::string COMPort() const override { return comPort; }
    std::uint8_t UpKey() const override { return upKey; }
    std::uint8_t DownKey() const override { return downKey; }
    bool ControllerButtons() const override { return controllerButtons; }
    bool ArduinoAsController() const override { return arduinoAsController; }
    bool ReleaseAfterShift() const override { return releaseAfterShift; }
};

}  // namespace korvanta
