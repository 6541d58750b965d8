#include "platform/sdl/SdlJoystick.h"

// The program's entry point is Qt's, not SDL's (SDL2main is not linked).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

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

std::string nodeAt(int index) {
    const char* path = SDL_JoystickPathForIndex(index);
    return path ? path : "";
}

// An attribute of an evdev node's input device in sysfs ("uniq": its serial number, "phys":
// the port it is plugged into); empty for other nodes, other systems or an empty attribute.
std::string inputAttribute(const std::string& node, const char* attribute) {
    const std::string prefix = "/dev/input/";
    if (node.rfind(prefix + "event", 0) != 0 || node.find('/', prefix.size()) != std::string::npos) return {};
    std::ifstream file("/sys/class/input/" + node.substr(prefix.size()) + "/device/" + attribute);
    std::string value;
    std::getline(file, value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
}

// What tells controller `index` apart, without opening it. SDL's own serial needs the device
// open: `opened`, when the caller has it open, else the serial stays as sysfs gives it.
ControllerInfo identify(int index, SDL_Joystick* opened) {
    ControllerInfo info{index, {}, guidAt(index), 0, 0, {}, {}};
    if (const char* name = SDL_JoystickNameForIndex(index)) info.name = name;
    const std::string node = nodeAt(index);
    info.serial = inputAttribute(node, "uniq");
    if (info.serial.empty() && opened)
        if (const char* serial = SDL_JoystickGetSerial(opened)) info.serial = serial;
    info.path = inputAttribute(node, "phys");
    if (info.path.empty()) info.path = node;
    return info;
}

// Every controller present, opened for a moment where that is needed to tell it apart: the
// counts always when `counts`, SDL's serial for those of the GUID `guid` (empty: all).
std::vector<ControllerInfo> present(bool counts, const std::string& guid) {
    std::vector<ControllerInfo> all;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_Joystick* j = nullptr;
        // Opening one that is open already only counts up.
        if (counts || guid.empty() || guidAt(i) == guid) j = SDL_JoystickOpen(i);
        ControllerInfo info = identify(i, j);
        if (j) {
            info.buttons = SDL_JoystickNumButtons(j);
            info.axes = SDL_JoystickNumAxes(j);
            SDL_JoystickClose(j);
        }
        all.push_back(std::move(info));
    }
    return all;
}

}  // namespace

struct SdlJoystick::Impl {
    bool subsystem = false;
    SDL_Joystick* joystick = nullptr;
    // Which controller this is: the chosen one, or game controller 1 until one was opened,
    // then that one.
    bool known = false;
    ControllerChoice identity;
    std::string node;
    Uint32 lookAt = 0;
    bool updated = false;              // a read updated SDL since the last look
    std::optional<bool> change;        // arrival (true) or removal (false) not yet taken
};

SdlJoystick::SdlJoystick() : impl_(std::make_unique<Impl>()) {
    if (!(impl_->subsystem = initJoysticks())) return;  // no joystick layer: reads are false
    if (SDL_NumJoysticks() < 1) return;
    openAt(0);
}

SdlJoystick::SdlJoystick(const ControllerChoice& choice) : impl_(std::make_unique<Impl>()) {
    impl_->known = true;
    impl_->identity = choice;
    if (!(impl_->subsystem = initJoysticks())) return;
    const auto all = present(false, choice.guid);
    const int found = findController(all, choice);
    if (found >= 0) openAt(all[static_cast<std::size_t>(found)].index);
}

void SdlJoystick::openAt(int index) {
    impl_->joystick = SDL_JoystickOpen(index);
    if (!impl_->joystick) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        impl_->subsystem = false;
        throw std::runtime_error("Das Lenkrad wurde gefunden, lässt sich aber nicht öffnen: " + why);
    }
    impl_->node = nodeAt(index);
    if (!impl_->known) {
        // Game controller 1 is this device from now on: after an unplug it is this one again.
        impl_->identity = choiceOf(identify(index, impl_->joystick));
        impl_->known = true;
    }
}

SdlJoystick::~SdlJoystick() {
    if (impl_->joystick) SDL_JoystickClose(impl_->joystick);
    if (impl_->subsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool SdlJoystick::lookAgain() {
    const Uint32 now = SDL_GetTicks();
    if (!impl_->subsystem || !SDL_TICKS_PASSED(now, impl_->lookAt)) return false;
    impl_->lookAt = now + kLookForMs;
    SDL_JoystickUpdate();  // SDL notices devices plugged in since the last look
    int index = -1;
    if (impl_->known) {
        const auto all = present(false, impl_->identity.guid);
        const int found = findController(all, impl_->identity);
        if (found >= 0) index = all[static_cast<std::size_t>(found)].index;
    } else if (SDL_NumJoysticks() > 0) {
        index = 0;
    }
    if (index < 0) return false;
    impl_->joystick = SDL_JoystickOpen(index);
    if (!impl_->joystick) return false;  // there but refusing: looked for again later
    impl_->node = nodeAt(index);
    if (!impl_->known) {
        impl_->identity = choiceOf(identify(index, impl_->joystick));
        impl_->known = true;
    }
    return true;
}

void SdlJoystick::look() {
    if (!impl_->joystick) {
        if (lookAgain()) impl_->change = true;
        return;
    }
    // The last update (a read's, or this one when there was none) tells whether it is still there.
    if (!impl_->updated) SDL_JoystickUpdate();
    impl_->updated = false;
    if (SDL_JoystickGetAttached(impl_->joystick)) return;
    SDL_JoystickClose(impl_->joystick);
    impl_->joystick = nullptr;
    impl_->node.clear();
    impl_->lookAt = SDL_GetTicks() + kLookForMs;
    impl_->change = false;
}

bool SdlJoystick::attached() {
    look();
    return impl_->joystick != nullptr;
}

std::optional<bool> SdlJoystick::followConnection() {
    look();
    return std::exchange(impl_->change, std::nullopt);
}

void SdlJoystick::update() {
    if (!impl_->joystick) return;
    SDL_JoystickUpdate();
    impl_->updated = true;
}

bool SdlJoystick::Button(int n) {
    if (n < 1 || n > 128 || !impl_->joystick || !SDL_JoystickGetAttached(impl_->joystick)) return false;
    if (n > SDL_JoystickNumButtons(impl_->joystick)) return false;
    return SDL_JoystickGetButton(impl_->joystick, n - 1) != 0;
}

std::optional<int> SdlJoystick::Axis(int n) {
    if (n < 1 || n > kMaxAxis || !impl_->joystick || !SDL_JoystickGetAttached(impl_->joystick)) return std::nullopt;
    if (n > SDL_JoystickNumAxes(impl_->joystick)) return std::nullopt;
    return SDL_JoystickGetAxis(impl_->joystick, n - 1);
}

int SdlJoystick::buttonCount() const {
    return impl_->joystick ? SDL_JoystickNumButtons(impl_->joystick) : 0;
}

bool SdlJoystick::active() const { return impl_->joystick != nullptr; }

std::string SdlJoystick::eventNode() const { return impl_->joystick ? impl_->node : std::string(); }

SdlControllers::SdlControllers() : subsystem_(initJoysticks()) {}

SdlControllers::~SdlControllers() {
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

std::vector<ControllerInfo> SdlControllers::list() {
    if (!subsystem_) return {};
    SDL_JoystickUpdate();  // notices controllers plugged in or out since the last look
    return present(true, {});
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

std::unique_ptr<Controller> SdlControllers::follow(const ControllerChoice* choice) {
    if (choice) return std::make_unique<SdlJoystick>(*choice);
    return std::make_unique<SdlJoystick>();
}

}  // namespace korvanta::platform
