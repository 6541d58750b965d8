#pragma once
// An SDL virtual joystick with a name and USB ids of its own, so that two of them differ in
// GUID like a wheel and a shifter that is a USB device of its own. Needs SDL's joystick layer
// initialised while it lives.
#include <SDL.h>

#include <stdexcept>
#include <string>

namespace korvanta::test {

class VirtualController {
public:
    VirtualController(const char* name, Uint16 vendor, Uint16 product, int buttons, int axes = 0) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_WHEEL;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) throw std::runtime_error(SDL_GetError());
        instance_ = SDL_JoystickGetDeviceInstanceID(index);
        // Held open here so that its buttons can be set whoever else opens it.
        joystick_ = SDL_JoystickOpen(index);
        if (!joystick_) throw std::runtime_error(SDL_GetError());
    }
    ~VirtualController() { unplug(); }
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    // The device index now; it moves when devices before it go.
    int index() const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_) return i;
        return -1;
    }
    std::string guid() const {
        char text[33] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick_), text, sizeof text);
        return text;
    }
    void set(int button1Based, bool held) {
        if (SDL_JoystickSetVirtualButton(joystick_, button1Based - 1, held ? SDL_PRESSED : SDL_RELEASED) != 0)
            throw std::runtime_error(SDL_GetError());
    }
    void unplug() {
        if (!joystick_) return;
        const int i = index();
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        if (i >= 0) SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_JoystickID instance_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace korvanta::test
