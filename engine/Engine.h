#pragma once
// The engine: the lever, the gear model, the shift actions, device following and the event watch
// in one object without widgets. The windows show what it tells them and send it commands; the
// application wires this host's backends into it; tests drive it over virtual time.
//
// Everything runs on one thread: the timers fire one at a time (core/Shifter.h lists them in the
// order ties are broken, the game-sync loop's and the resync's come after them), and a device
// event runs the lever poll's read between two ticks.
//
// Where a shift goes: lever poll → gear model → router (engine/Router.h: the policies in one
// order) → shift actions → serial, controller buttons, keys. The loop's corrections and the plan
// of "Gang abgleichen" are Shifts to the same router.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/ButtonRead.h"
#include "core/Clutch.h"
#include "core/Controller.h"
#include "core/GameSync.h"
#include "core/LeverMap.h"
#include "core/Resync.h"
#include "core/Shifter.h"
#include "engine/DeviceFollowing.h"
#include "engine/Router.h"
#include "output/EmulationSettings.h"
#include "output/ShapedKeys.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/EventWatch.h"
#include "platform/Guard.h"
#include "platform/InputApi.h"

namespace korvanta {

class Engine {
public:
    struct Backends {
        platform::InputApi& input;
        platform::CommApi& comm;
        platform::Clock& clock;
        TimerFactory& timers;
        // Where an error of a device event goes (timers report their own); may be empty.
        platform::ErrorHandler onError;
        // The watch that reads the lever at once on a button event; empty: the poll alone.
        platform::EventWatchFactory eventWatch;
        // Makes the virtual controller for "Controller-Tasten" (never null); the engine shapes its
        // presses (output/ShapedButtons.h). Empty: this host has none.
        std::function<std::unique_ptr<platform::ControllerDevice>()> controllerDevice;
        // Where the keys go as whole presses: the engine shapes the key routines' events into one
        // press per key and shift (output/ShapedKeys.h) and hands them to this port; `input` then
        // keeps the layout, the keyboard state and the messages. Null: the routines' events go to
        // `input` as they come (tests of their order).
        KeyboardPort* keys = nullptr;
    };

    // `device` is game controller 1 or the player's choice, already opened; null: no wheel.
    Engine(Backends backends, std::unique_ptr<ButtonRead> device);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- What the windows see.
    const GearState& state() const { return shifter_->model.state(); }
    // After every command that changed the state. One listener.
    void setObserver(GearModel::Observer observer) { observer_ = std::move(observer); }
    // After a shift action ran to its end (up: towards 6). One listener.
    void setOnShifted(std::function<void(bool up)> shifted) { shifted_ = std::move(shifted); }
    // After the controller went away (false) or came back (true). One listener.
    void setOnDevice(std::function<void(bool connected)> changed) { device_.setOnChange(std::move(changed)); }
    // The controller came back without this lever button; 0: none.
    int missingButton() const { return device_.missingButton(); }
    const GearButtons& leverButtons() const { return lever_.buttons(); }
    bool skippedGears() const { return shifter_->model.skippedGears(); }

    // Shifts of a skipped-gear move still to send, signed (up > 0).
    int pendingShifts() const { return shifter_->model.pendingShifts(); }
    // The function test steps (started, and not held by "Gang abgleichen").
    bool functionTestRunning() const { return shifter_->Test->enabled(); }
    // The arrow of the last shift shows and its 250 ms timer runs.
    bool arrowTimerRunning() const { return shifter_->Schaltinfo_ausblenden->enabled(); }
    // The 20 ms watch for neutral runs (off while the function test runs).
    bool neutralWatchRunning() const { return shifter_->check_GangDrinnen->enabled(); }
    // For the window "Prüfen": a fresh read of the controller in use, beside the poll (a read
    // never changes what the poll sees).
    struct LeverLook {
        bool connected = false;
        std::vector<int> down;    // the buttons held now, ascending
        std::optional<Gear> gear; // through the lever's buttons; none: no gear button held
    };
    LeverLook lookAtLever();

    // --- What the windows command.
    // The commands of the "Gänge" menu and its keys; each may throw the shift action's error.
    void Gang(Gear g) { shifter_->model.Gang(g); }
    void But_Hochschalten() { shifter_->model.But_Hochschalten(); }
    void But_Runterschalten() { shifter_->model.But_Runterschalten(); }
    // The menu "Funktionstest": "starten" and "beenden".
    void startFunctionTest() { shifter_->functionTest.starten(); }
    void endFunctionTest() { shifter_->functionTest.beenden(); }
    // The Arduino choice: the function test can no longer run in this run.
    void disableFunctionTest() { shifter_->Test->setEnabled(false); }
    // The settings the shift actions read at every step; null: the defaults.
    void setSettings(const EmulationSettings* settings) { settings_.window = settings; }
    // Where the key messages of the PostMessage method go (the main window).
    void setMainWindow(platform::WindowHandle window) { actions_.setMainWindow(window); }
    // The player's controller and lever buttons take over from the next poll; "Lenkrad nicht
    // verbunden!" shows until that lever engages a gear. Null: no wheel.
    void useController(std::unique_ptr<ButtonRead> device, const GearButtons& buttons);
    void setLeverButtons(const GearButtons& buttons) { lever_.setButtons(buttons); }
    void setSkippedGears(bool on) { shifter_->model.setSkippedGears(on); }
    // Lets go of every key a press-only method still holds: the keys or the methods changed.
    void releaseHeldKeys() { input_.releaseHeldKeys(); }
    // The keys the press shaping holds down now, as the key port numbers them, ascending; empty
    // without a port.
    std::vector<std::uint16_t> heldKeys() const { return keys_ ? keys_->heldKeys() : std::vector<std::uint16_t>{}; }
    // The key types on the player's active keyboard layout (a shift key may be chosen).
    bool typesKey(std::uint8_t vk) { return input_.MapVirtualKeyW(vk) != 0; }

    // --- The further outputs, all off until chosen.
    bool canMakeController() const { return static_cast<bool>(makeController_); }
    // "Controller-Tasten": on makes the virtual controller, off removes it (every button up
    // first). Returns the device while on, to show its status; null when off or not possible.
    const platform::ControllerSink* setControllerButtons(bool on);
    const platform::ControllerSink* controller() const { return controller_.get(); }
    // "Arduino als Controller": the Arduino gets the bytes of its controller buttons.
    void setArduinoAsController(bool on) { settings_.arduinoAsController = on; }
    // "Taste nach jeder Schaltung loslassen".
    void setReleaseAfterShift(bool on) { settings_.releaseAfterShift = on; }

    // --- The game's gear from its telemetry (an explicit choice; off at start).
    // The player's format choice and whether the listener listens: the loop runs exactly while a
    // format is chosen and packets can arrive; it closes with the first good packet. Otherwise
    // every lever shift passes and nothing else is sent.
    void setTelemetry(bool formatChosen, bool listening) { setGameSync(formatChosen && listening); }
    void setGameSync(bool on);
    bool gameSyncChosen() const { return syncChosen_; }
    // The game's gear, once per batch of packets (the telemetry listener's hand-on).
    void gameGear(GameGear g) { sync_->gameGear(g); }
    const GameSyncStatus& gameSync() const { return sync_->status(); }
    // After every change of the loop's status. One listener.
    void setOnGameSync(GameSync::Observer observer) { onSync_ = std::move(observer); }
    // The car's forward gears as the game's telemetry tells them (the listener's hand-on, when
    // they change); 0: unknown (the format does not say, or telemetry is off). Where known it
    // takes precedence over the player's "Gänge im Auto".
    void setGameCarGears(int gears);
    int gameCarGears() const { return gameCarGears_; }
    // After every change of the car's gears. One listener.
    void setOnGameCarGears(std::function<void(int gears)> changed) { onCarGears_ = std::move(changed); }

    // --- The gearbox: "Gänge im Auto" and "Kupplung", both between the lever and the gear model.
    // The player's gear count (6 at start): the lever above it engages the car's top gear.
    void setCarGears(int gears) { gate_.carGears().setChosen(gears); }
    const CarGears& carGears() const { return gate_.carGears(); }
    // "Kupplung" (off at start): a gear engages only with the pedal pressed. `pedalDevice` is the
    // controller the pedal is on when it is not the lever's; null: the lever's own.
    // That controller is looked for again at every poll (as the lever's: at most every 250 ms
    // while it is away), so pedals plugged back in work again.
    void setClutch(bool on, const ClutchPedal& pedal, std::unique_ptr<Controller> pedalDevice = nullptr);
    bool clutchOn() const { return gate_.clutchOn(); }
    // The lever's gear that waits for the pedal; none when nothing waits.
    std::optional<Gear> clutchWaiting() const { return gate_.waiting(); }
    // After every poll whose read changed what waits for the pedal. One listener.
    void setOnClutch(std::function<void(std::optional<Gear> waiting)> changed) { onClutch_ = std::move(changed); }
    // The lever's gear while it stands above the car's top gear (it engages the top, no key goes
    // out); none otherwise.
    std::optional<Gear> leverAboveTop() const { return gate_.aboveTop(); }
    // After every poll whose read changed that. One listener.
    void setOnAboveTop(std::function<void(std::optional<Gear> lever)> changed) { onAboveTop_ = std::move(changed); }

    // --- "Gang abgleichen": brings the game to the lever's gear without telemetry.
    // Down to the lowest gear, then up to the gear the window shows. The loop and the function
    // test rest meanwhile (their shifts would cross the plan); the loop resumes with the next
    // packet, the function test with its next step. A lever move cancels it.
    void startResync();
    void cancelResync() { resync_->cancel(); }
    int resyncRemaining() const { return resync_->remaining(); }
    // After every resync shift and at the end (0: done or cancelled). One listener.
    void setOnResync(Resync::Observer observer) { onResync_ = std::move(observer); }
    void setLowestGear(LowestGear lowest) { lowest_ = lowest; }
    LowestGear lowestGear() const { return lowest_; }
    // The controller's button that starts "Gang abgleichen", read by the lever poll; 0: none.
    void setResyncButton(int button) { resyncButton_ = button; }
    int resyncButton() const { return resyncButton_; }
    // Learns that button: the next button of the controller in use that goes down, not one of the
    // lever's and not one held when learning began, is told once to `learned`. Replaces a learning
    // under way; cancelLearning() ends it without telling.
    void learnResyncButton(std::function<void(int button)> learned);
    void cancelLearning() { learn_ = {}; }
    bool learning() const { return static_cast<bool>(learn_); }

private:
    // Reads the settings window's controls while it exists, the defaults before; the further
    // outputs are the engine's own.
    class SettingsSource final : public EmulationSettings {
    public:
        const EmulationSettings* window = nullptr;
        DefaultEmulationSettings defaults;
        bool controllerButtons = false, arduinoAsController = false, releaseAfterShift = false;
        const EmulationSettings& now() const { return window ? *window : defaults; }
        bool Arduino() const override { return now().Arduino(); }
        bool DirectXInput() const override { return now().DirectXInput(); }
        bool PostKeyEx32() const override { return now().PostKeyEx32(); }
        bool Keybd() const override { return now().Keybd(); }
        bool PostMessage() const override { return now().PostMessage(); }
        std::string COMPort() const override { return now().COMPort(); }
        std::uint8_t UpKey() const override { return now().UpKey(); }
        std::uint8_t DownKey() const override { return now().DownKey(); }
        bool ControllerButtons() const override { return controllerButtons; }
        bool ArduinoAsController() const override { return arduinoAsController; }
        bool ReleaseAfterShift() const override { return releaseAfterShift; }
    };

    void pollTick();
    void readResyncButton();
    void showNotConnected();
    void stateChanged(const GearState& state);
    Gear leverGear() const;

    std::unique_ptr<ShapedKeys> keys_;  // before input_, which is it when there is a port
    platform::InputApi& input_;
    std::function<std::unique_ptr<platform::ControllerSink>()> makeController_;
    std::unique_ptr<platform::ControllerSink> controller_;  // while "Controller-Tasten" is on
    SettingsSource settings_;
    LeverMap lever_;  // DxJoystick1: the opened controller, read through the lever's buttons
    std::unique_ptr<Controller> pedalDevice_;  // the clutch pedal's controller, when a separate one
    LeverGate gate_{lever_, [this] { return leverGear(); }};  // what the poll reads
    std::optional<Gear> shownWaiting_;
    std::function<void(std::optional<Gear>)> onAboveTop_;
    std::optional<Gear> shownAboveTop_;
    std::function<void(std::optional<Gear>)> onClutch_;
    ShiftActions actions_;
    Router router_;
    std::function<void(bool)> shifted_;
    std::unique_ptr<Shifter> shifter_;
    // Made after the shifter: their timers come after its timers.
    std::unique_ptr<GameSync> sync_;
    std::unique_ptr<Resync> resync_;
    bool syncChosen_ = false;
    GameSync::Observer onSync_;
    int gameCarGears_ = 0;
    std::function<void(int)> onCarGears_;
    Resync::Observer onResync_;
    GearModel::Observer observer_;
    Gear shownGear_ = Gear::N;
    LowestGear lowest_ = LowestGear::R;
    int resyncButton_ = 0;
    bool resyncHeld_ = false;  // the button was down at the last poll: one press, one resync
    std::function<void(int)> learn_;
    std::vector<bool> heldAtLearn_;  // buttons down when learning began, until let go
    DeviceFollowing device_;
};

}  // namespace korvanta
