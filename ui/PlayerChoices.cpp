#include "ui/PlayerChoices.h"

#include <stdexcept>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/WheelWindow.h"
#include "ui/OutputsWindow.h"
#include "ui/GameWindow.h"

namespace korvanta::ui {

namespace {

QString nameOf(const platform::ControllerChoice& c) {
    return c.name.empty() ? QString::fromStdString(c.guid) : QString::fromStdString(c.name);
}

}  // namespace

PlayerChoices::PlayerChoices(ChoiceStore& store, platform::Controllers& controllers)
    : store_(store), controllers_(controllers), choices_(store.load()) {
    if (store_.problem() != ChoiceStore::Problem::none)
        tell(problemText(store_.problem()), problemDetail(store_.problem(), store_.location()));
}

std::unique_ptr<ButtonRead> PlayerChoices::openAtStart() {
    const platform::ControllerChoice* chosen = choices_.controller ? &*choices_.controller : nullptr;
    // Game controller 1 that cannot be opened throws, as it always did.
    if (!chosen) return checkButtons(controllers_.follow(nullptr));
    const QString name = nameOf(*chosen);
    try {
        auto device = controllers_.follow(chosen);
        if (device->attached()) return checkButtons(std::move(device));
        tell(QStringLiteral("Gewähltes Lenkrad fehlt!"),
             QStringLiteral("Der gewählte Controller „%1“ ist nicht angeschlossen. Korvanta liest ihn, sobald "
                            "er angeschlossen wird, und bis dahin kein anderes Lenkrad; oder wählen Sie hier "
                            "einen anderen.")
                 .arg(name));
        return device;
    } catch (const std::exception& e) {
        tell(QStringLiteral("Gewähltes Lenkrad gestört!"),
             QStringLiteral("Der gewählte Controller „%1“ lässt sich nicht öffnen (%2); Korvanta liest kein Lenkrad.")
                 .arg(name, QString::fromUtf8(e.what())));
    }
    return nullptr;
}

std::unique_ptr<Controller> PlayerChoices::checkButtons(std::unique_ptr<Controller> device) {
    if (!device->attached()) return device;
    // A learned button the device does not have would leave the lever silent.
    const int missing = choices_.buttons.missingFrom(device->buttonCount());
    if (!missing) return device;
    // Refused like any stored choice that makes no sense: the defaults apply, the file stays.
    tell(QStringLiteral("Gelernte Tasten fehlen!"),
         QStringLiteral("Der Controller „%1“ hat nur %2 Tasten, der gelernte Schalthebel braucht Taste %3. "
                        "Es gelten die Standardwerte (erster Controller, Tasten 9–15); die gespeicherte Wahl "
                        "(%4) bleibt unverändert, bis Sie hier etwas ändern.")
             .arg(choices_.controller ? nameOf(*choices_.controller) : QStringLiteral("Erster Controller"))
             .arg(device->buttonCount())
             .arg(missing)
             .arg(store_.location()));
    choices_.buttons = GearButtons{};
    if (!choices_.controller) return device;
    choices_.controller.reset();
    return controllers_.follow(nullptr);
}

void PlayerChoices::attach(TForm1& main, TForm2& settings, WheelWindow& wheel) {
    main_ = &main;
    settings_ = &settings;
    wheel_ = &wheel;
    main.setLeverButtons(choices_.buttons);
    main.setSkippedGears(choices_.skippedGears);
    if (choices_.keys) {
        settings.setShiftKeys(choices_.keys->up, choices_.keys->down);
        // The settings window refuses keys it cannot send or that a command of the main window
        // takes: then F4 and F3 stay, and the stored keys count as values that make no sense.
        if (settings.UpKey() != choices_.keys->up || settings.DownKey() != choices_.keys->down) {
            choices_.keys.reset();
            notice_ = problemText(ChoiceStore::Problem::foreign);
            detail_ = problemDetail(ChoiceStore::Problem::foreign, store_.location());
        }
    }
    wheel.showApplied(choices_.controller, choices_.buttons, choices_.skippedGears);
    wheel.showGearbox(choices_.gearbox);
    applyGearbox();
    tell(notice_, detail_);
    connect(&wheel, &WheelWindow::gearboxChosen, this, [this](const GearboxChoices& gearbox) {
        choices_.gearbox = gearbox;
        applyGearbox();
        save();
    });
    connect(&wheel, &WheelWindow::controllerChosen, this,
            [this](const auto& controller, const auto& buttons) { chooseController(controller, buttons); });
    connect(&wheel, &WheelWindow::skippedGearsChosen, this, [this](bool on) { chooseSkippedGears(on); });
    connect(&settings, &TForm2::shiftKeysChanged, this, [this] {
        choices_.keys = ShiftKeys{settings_->UpKey(), settings_->DownKey()};
        // F4 and F3 are no custom choice: stored as none, the box starts unticked.
        if (*choices_.keys == ShiftKeys{platform::VK_F4, platform::VK_F3}) choices_.keys.reset();
        save();
    });
}

void PlayerChoices::attachOutputs(OutputsWindow& outputs) {
    outputs.apply(choices_.controllerButtons, choices_.arduinoAsController, choices_.releaseAfterShift);
    connect(&outputs, &OutputsWindow::choicesChanged, this, [this, &outputs] {
        choices_.controllerButtons = outputs.controllerButtons();
        choices_.arduinoAsController = outputs.arduinoAsController();
        choices_.releaseAfterShift = outputs.releaseAfterShift();
        save();
    });
}

void PlayerChoices::attachGame(GameWindow& game) {
    game.apply(choices_.game);
    connect(&game, &GameWindow::choicesChanged, this, [this, &game] {
        choices_.game = game.choices();
        save();
    });
}

void PlayerChoices::chooseController(const std::optional<platform::ControllerChoice>& controller,
                                     const GearButtons& buttons) {
    std::unique_ptr<Controller> device;
    try {
        // Game controller 1 is read from when one is plugged in; a chosen one must be there.
        device = controller ? controllers_.open(*controller) : controllers_.follow(nullptr);
    } catch (const std::exception& e) {
        wheel_->setMessage(QString::fromUtf8(e.what()));
        return;
    }
    if (controller && !device) {
        wheel_->setMessage(
            QStringLiteral("„%1“ ist nicht mehr angeschlossen; nichts geändert.").arg(nameOf(*controller)));
        return;
    }
    main_->useController(std::move(device), buttons);
    choices_.controller = controller;
    choices_.buttons = buttons;
    wheel_->showApplied(choices_.controller, choices_.buttons, choices_.skippedGears);
    save();
}

void PlayerChoices::chooseSkippedGears(bool on) {
    main_->setSkippedGears(on);
    choices_.skippedGears = on;
    save();
}

void PlayerChoices::applyGearbox() {
    const GearboxChoices& g = choices_.gearbox;
    Engine& engine = main_->engine();
    engine.setCarGears(g.carGears);
    std::unique_ptr<Controller> pedals;
    if (g.clutch && g.pedalController) {
        try {
            // Read from when it is plugged in, as the lever's controller is.
            pedals = controllers_.follow(&*g.pedalController);
        } catch (const std::exception& e) {
            // Without its pedal the clutch would hold back every gear: it stays off.
            tell(QStringLiteral("Kupplungspedal gestört!"),
                 QStringLiteral("Der Controller des Kupplungspedals „%1“ lässt sich nicht öffnen (%2); Korvanta "
                                "schaltet ohne Kupplung.")
                     .arg(nameOf(*g.pedalController), QString::fromUtf8(e.what())));
            engine.setClutch(false, g.pedal);
            return;
        }
    }
    engine.setClutch(g.clutch, g.pedal, std::move(pedals));
}

void PlayerChoices::chooseMinimizeToTray(bool on) {
    choices_.minimizeToTray = on;
    save();
}

void PlayerChoices::save() {
    if (store_.save(choices_)) {
        // What the notice said no longer holds: the player has chosen.
        tell({}, {});
        return;
    }
    tell(QStringLiteral("Wahl nicht gespeichert!"),
         QStringLiteral("Ihre Wahl gilt, ließ sich aber nicht speichern (%1).").arg(store_.location()));
}

void PlayerChoices::tell(QString notice, QString detail) {
    notice_ = std::move(notice);
    detail_ = std::move(detail);
    if (main_) main_->setNotice(notice_);
    if (wheel_) wheel_->setNotice(detail_);
}

}  // namespace korvanta::ui
