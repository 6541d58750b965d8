#include "engine/Engine.h"

#include <algorithm>
#include <utility>

#include "core/Controller.h"
#include "output/ShapedButtons.h"

namespace korvanta {

namespace {

// The host's virtual controller under the press shaping; its timer is made with the device.
std::function<std::unique_ptr<platform::ControllerSink>()> shapedController(
    std::function<std::unique_ptr<platform::ControllerDevice>()> makeDevice, platform::Clock& clock,
    TimerFactory& timers) {
    if (!makeDevice) return {};
    return [makeDevice = std::move(makeDevice), &clock, &timers]() -> std::unique_ptr<platform::ControllerSink> {
        auto device = makeDevice();
        if (!device) return nullptr;
        return std::make_unique<ShapedButtons>(std::move(device), clock, timers.createTimer(kKeyTimerMs, false));
    };
}

}  // namespace

Engine::Engine(Backends backends, std::unique_ptr<ButtonRead> device)
    // The key timer is made first, as when the backend made it before the engine.
    : keys_(backends.keys ? std::make_unique<ShapedKeys>(backends.input, *backends.keys, backends.clock,
                                                         backends.timers.createTimer(kKeyTimerMs, false))
                          : nullptr),
      input_(keys_ ? *keys_ : backends.input),
      makeController_(shapedController(std::move(backends.controllerDevice), backends.clock, backends.timers)),
      lever_(std::move(device)),
      actions_(settings_, input_, backends.comm, backends.clock, {}),
      router_(actions_, [this] { return leverGear(); }),
      shifter_(std::make_unique<Shifter>(backends.timers, gate_, router_)),
      sync_(std::make_unique<GameSync>(backends.timers, router_)),
      resync_(std::make_unique<Resync>(backends.timers, router_)),
      device_(lever_, [this] { showNotConnected(); },
              backends.eventWatch ? backends.eventWatch([this, onError = backends.onError](bool gone) {
                  // A button event runs the poll's read at once: it selects the gear the lever is
                  // in, as the next tick would. A device that went away is the poll's to notice.
                  if (!gone) platform::runGuarded(onError, [this] { pollTick(); });
              })
                                  : nullptr) {
    router_.setPolicy(Router::Slot::topGear, &gate_.carGears());
    router_.setPolicy(Router::Slot::loop, sync_.get());
    router_.setPolicy(Router::Slot::resync, resync_.get());
    router_.setOnSent([this](const Shift& shift) {
        if (shifted_) shifted_(shift.up());
    });
    // The poll's tick reads the lever, then takes the controller's arrival or removal.
    shifter_->DXCheck->setOnTimer([this] { pollTick(); });
    shifter_->model.setObserver([this](const GearState& state) { stateChanged(state); });
    sync_->setObserver([this](const GameSyncStatus& status) {
        if (onSync_) onSync_(status);
    });
    resync_->setObserver([this](int remaining) {
        // The loop and the function test rested while the plan ran; the loop closes again with the
        // next packet, the function test goes on from its gear.
        if (remaining == 0) {
            sync_->setEnabled(syncChosen_);
            shifter_->functionTest.hold(false);
        }
        if (onResync_) onResync_(remaining);
    });
}

Engine::~Engine() {
    // The watch and the timers stop before the objects their handlers reach go away.
    device_.stop();
    router_.setPolicy(Router::Slot::topGear, nullptr);
    router_.setPolicy(Router::Slot::loop, nullptr);
    router_.setPolicy(Router::Slot::resync, nullptr);
    resync_.reset();
    sync_.reset();
    shifter_.reset();
}

Gear Engine::leverGear() const {
    // The gear model shows "R", "N", "1" … "6"; the blank never stands in akt_Gang.
    return gearOfText(shifter_->model.state().akt_Gang).value_or(Gear::N);
}

void Engine::stateChanged(const GearState& state) {
    const Gear now = gearOfText(state.akt_Gang).value_or(Gear::N);
    if (now != shownGear_) {
        shownGear_ = now;
        // The loop aims at the new gear; a plan of "Gang abgleichen" aimed at the old one.
        router_.leverMoved(now);
    }
    if (observer_) observer_(state);
}

void Engine::setGameSync(bool on) {
    syncChosen_ = on;
    if (!resync_->running()) sync_->setEnabled(on);
}

void Engine::setGameCarGears(int gears) {
    if (gears == gameCarGears_) return;
    gameCarGears_ = gears;
    gate_.carGears().setReported(gears);
    if (onCarGears_) onCarGears_(gears);
}

void Engine::startResync() {
    sync_->setEnabled(false);
    shifter_->functionTest.hold(true);
    resync_->start(leverGear(), lowest_);
}

void Engine::learnResyncButton(std::function<void(int)> learned) {
    learn_ = std::move(learned);
    heldAtLearn_.assign(kMaxButton + 1, false);
    if (ButtonRead* device = lever_.device())
        for (int n = 1; n <= kMaxButton; ++n) heldAtLearn_[n] = device->Button(n);
}

void Engine::readResyncButton() {
    ButtonRead* device = lever_.device();
    if (!device) return;
    const GearButtons& lever = lever_.buttons();
    const auto leverButton = [&lever](int n) {
        return std::find(lever.button.begin(), lever.button.end(), n) != lever.button.end();
    };
    if (learn_) {
        for (int n = 1; n <= kMaxButton; ++n) {
            const bool down = device->Button(n);
            if (!down) heldAtLearn_[n] = false;
            if (!down || heldAtLearn_[n]) continue;
            if (leverButton(n)) continue;
            // Taken now: the press that taught it does not also start a resync.
            resyncHeld_ = true;
            std::exchange(learn_, {})(n);
            return;
        }
        return;
    }
    // A lever learned after it may have taken the button: then it is the lever's.
    if (resyncButton_ == 0 || leverButton(resyncButton_)) return;
    const bool down = device->Button(resyncButton_);
    if (down && !resyncHeld_) startResync();
    resyncHeld_ = down;
}

const platform::ControllerSink* Engine::setControllerButtons(bool on) {
    if (on && !controller_ && makeController_) controller_ = makeController_();
    if (!on) controller_.reset();  // its buttons go up, then the device goes
    actions_.setController(controller_.get());
    settings_.controllerButtons = controller_ != nullptr;
    return controller_.get();
}

void Engine::pollTick() {
    // Pedals of their own come back as the lever's controller does, looked for before the read so
    // that the read after their return already holds the gear back.
    if (pedalDevice_) pedalDevice_->attached();
    shifter_->lever.DXCheckTimer();
    // A controller opened again is read in the same tick, not one poll later.
    if (device_.follow()) shifter_->lever.DXCheckTimer();
    // From the same read as the lever's buttons.
    readResyncButton();
    if (gate_.waiting() != shownWaiting_) {
        shownWaiting_ = gate_.waiting();
        if (onClutch_) onClutch_(shownWaiting_);
    }
    if (gate_.aboveTop() != shownAboveTop_) {
        shownAboveTop_ = gate_.aboveTop();
        if (onAboveTop_) onAboveTop_(shownAboveTop_);
    }
}

void Engine::setClutch(bool on, const ClutchPedal& pedal, std::unique_ptr<Controller> pedalDevice) {
    pedalDevice_ = std::move(pedalDevice);
    gate_.setClutch(on, pedal, pedalDevice_.get());
}

Engine::LeverLook Engine::lookAtLever() {
    LeverLook look;
    ButtonRead* device = lever_.device();
    auto* controller = dynamic_cast<Controller*>(device);
    if (!device || (controller && !controller->attached())) return look;
    look.connected = true;
    const int count = controller ? std::min(controller->buttonCount(), kMaxButton) : kMaxButton;
    device->update();
    for (int n = 1; n <= count; ++n)
        if (device->Button(n)) look.down.push_back(n);
    look.gear = LeverPoll::engagedGear(lever_);
    return look;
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
