#include "platform/sdl/SdlJoystick.h"

// The program's entry point is Qt's, not SDL's (SDL2main is not linked).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <stdexcept>
#include <string>

namespace korvanta::platform {

struct SdlJoystick::Impl {
    bool subsystem = false;
    SDL_Joystick* joystick = nullptr;
};

SdlJoystick::SdlJoystick() : impl_(std::make_unique<Impl>()) {
    // Qt owns the signals; the game has the focus, so joystick input must count in the background.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;  // no joystick layer: reads are false
    impl_->subsystem = true;
    // Reads update the state themselves; queued events would only pile up unread.
    SDL_JoystickEventState(SDL_IGNORE);
    if (SDL_NumJoysticks() < 1) return;
    impl_->joystick = SDL_JoystickOpen(0);
    if (!impl_->joystick) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        impl_->subsystem = false;
        throw std::runtime_error("Das Lenkrad wurde gefunden, lässt sich aber nicht öffnen: " + why);
    }
}

SdlJoystick::~SdlJoystick() {
    if (impl_->joystick) SDL_JoystickClose(impl_->joystick);
    if (impl_->subsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool SdlJoystick::Button(int n) {
    if (n < 1 || n > 128 || !impl_->joystick) return false;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(impl_->joystick)) {
        // A lost device is not acquired again during this run.
        SDL_JoystickClose(impl_->joystick);
        impl_->joystick = nullptr;
        return false;
    }
    if (n > SDL_JoystickNumButtons(impl_->joystick)) return false;
    return SDL_JoystickGetButton(impl_->joystick, n - 1) != 0;
}

bool SdlJoystick::active() const { return impl_->joystick != nullptr; }

}  // namespace korvanta::platform
