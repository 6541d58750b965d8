#include "engine/Engine.h"

namespace korvanta {

void Engine::ToldHooks::hoch_action() {
    engine_.actions_.hoch_action();
    if (engine_.shifted_) engine_.shifted_(true);
}

void Engine::ToldHooks::runter_action() {
    engine_.actions_.runter_action();
    if (engine_.shifted_) engine_.shifted_(false);
}

Engine::Engine(Backends backends, std::unique_ptr<ButtonRead> device)
    : input_(backends.input),
      makeController_(std::move(backends.controllerSink)),
      lever_(std::move(device)),
      actions_(settings_, backends.input, backends.comm, backends.clock, {}),
      shifter_(std::make_unique<Shifter>(backends.timers, lever_, hooks_)),
      device_(lever_, [this] { showNotConnected(); },
              backends.eventWatch ? backends.eventWatch([this, onError = backends.onError](bool gone) {
                  // A button event runs the poll's read at once: it selects the gear the lever is
                  // in, as the next tick would. A device that went away is the poll's to notice.
                  if (!gone) platform::runGuarded(onError, [this] { pollTick(); });
              })
                                  : nullptr) {
    // The poll's tick reads the lever, then takes the controller's arrival or removal.
    shifter_->DXCheck->setOnTimer([this] { pollTick(); });
}

Engine::~Engine() {
    // The watch and the timers stop before the objects their handlers reach go away.
    device_.stop();
    shifter_.reset();
}

const platform::ControllerSink* Engine::setControllerButtons(bool on) {
    if (on && !controller_ && makeController_) controller_ = makeController_();
    if (!on) controller_.reset();  // its buttons go up, then the device goes
    actions_.setController(controller_.get());
    settings_.controllerButtons = controller_ != nullptr;
    return controller_.get();
}

void Engine::pollTick() {
    shifter_->lever.DXCheckTimer();
    // A controller opened again is read in the same tick, not one poll later.
    if (device_.follow()) shifter_->lever.DXCheckTimer();
}

void Engine::useController(std::unique_ptr<ButtonRead> device, const GearButtons& buttons) {
    lever_.setDevice(std::move(device));
    lever_.setButtons(buttons);
    device_.restart();
    showNotConnected();
}

void Engine::showNotConnected() {
    shifter_->model.change([](GearState& s) {
        s.Connected = false;
        s.notConnected = true;
        s.notConnected2 = true;
    });
}

}  // namespace korvanta
