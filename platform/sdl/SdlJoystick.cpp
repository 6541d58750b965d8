#include "platform/sdl/SdlJoystick.h"

// The program's entry point is Qt's, not SDL's (SDL2main is not linked).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <stdexcept>
#include <string>

namespace korvanta::platform {

namespace {

// Qt owns the signals; the game has the focus, so joystick input must count in the background.
bool initJoysticks() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetMainReady();  // SDL's own main is not used (SDL_MAIN_HANDLED)
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    // Reads update the state themselves; queued events would only pile up unread.
    SDL_JoystickEventState(SDL_IGNORE);
    return true;
}

std::string guidAt(int index) {
    char text[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
    return text;
}

}  // namespace

struct SdlJoystick::Impl {
    bool subsystem = false;
    SDL_Joystick* joystick = nullptr;
};

SdlJoystick::SdlJoystick() : impl_(std::make_unique<Impl>()) {
    if (!(impl_->subsystem = initJoysticks())) return;  // no joystick layer: reads are false
    if (SDL_NumJoysticks() < 1) return;
    openAt(0);
}

SdlJoystick::SdlJoystick(const ControllerChoice& choice) : impl_(std::make_unique<Impl>()) {
    if (!(impl_->subsystem = initJoysticks())) return;
    std::vector<ControllerInfo> present;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) present.push_back({i, {}, guidAt(i), 0, 0});
    const int found = findController(present, choice);
    if (found >= 0) openAt(present[static_cast<std::size_t>(found)].index);
}

void SdlJoystick::openAt(int index) {
    impl_->joystick = SDL_JoystickOpen(index);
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

bool SdlJoystick::attached() {
    if (!impl_->joystick) return false;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(impl_->joystick)) {
        // A lost device is not acquired again during this run.
        SDL_JoystickClose(impl_->joystick);
        impl_->joystick = nullptr;
        return false;
    }
    return true;
}

bool SdlJoystick::Button(int n) {
    if (n < 1 || n > 128 || !attached()) return false;
    if (n > SDL_JoystickNumButtons(impl_->joystick)) return false;
    return SDL_JoystickGetButton(impl_->joystick, n - 1) != 0;
}

int SdlJoystick::buttonCount() const {
    return impl_->joystick ? SDL_JoystickNumButtons(impl_->joystick) : 0;
}

bool SdlJoystick::active() const { return impl_->joystick != nullptr; }

SdlControllers::SdlControllers() : subsystem_(initJoysticks()) {}

SdlControllers::~SdlControllers() {
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

std::vector<ControllerInfo> SdlControllers::list() {
    std::vector<ControllerInfo> present;
    if (!subsystem_) return present;
    SDL_JoystickUpdate();  // notices controllers plugged in or out since the last look
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        ControllerInfo info{i, {}, guidAt(i), 0, 0};
        if (const char* name = SDL_JoystickNameForIndex(i)) info.name = name;
        // The counts need the device open; opening one that is open already only counts up.
        if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
            info.buttons = SDL_JoystickNumButtons(j);
            info.axes = SDL_JoystickNumAxes(j);
            SDL_JoystickClose(j);
        }
        present.push_back(std::move(info));
    }
    return present;
}

std::unique_ptr<Controller> SdlControllers::open(const ControllerChoice& choice) {
    auto joystick = std::make_unique<SdlJoystick>(choice);
    if (!joystick->active()) return nullptr;
    return joystick;
}

std::unique_ptr<Controller> SdlControllers::openFirst() {
    auto joystick = std::make_unique<SdlJoystick>();
    if (!joystick->active()) return nullptr;
    return joystick;
}

}  // namespace korvanta::platform
