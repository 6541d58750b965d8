#pragma once
// The player's choices kept between runs: controller, lever buttons, skipped gears, the two
// shift keys, whether minimising goes to the notification area, the further outputs and the
// game's telemetry with "Gang abgleichen", in the
// platform's usual place for settings (QSettings, native format). The methods of the settings
// window are not kept; they start from their defaults every run.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "core/CarGears.h"
#include "core/Clutch.h"
#include "core/LeverMap.h"
#include "core/Resync.h"
#include "platform/Controllers.h"
#include "telemetry/Formats.h"

namespace korvanta::ui {

struct ShiftKeys {
    std::uint8_t up = 0;    // virtual keys
    std::uint8_t down = 0;
    bool operator==(const ShiftKeys&) const = default;
};

// "Spiel-Rückmeldung": the game's telemetry and "Gang abgleichen".
struct GameChoices {
    std::optional<telemetry::Format> format;                // none: no telemetry (the default)
    std::string address = telemetry::kDefaultAddress;       // as the player typed it
    std::uint16_t port = 0;                                 // 0: the format's default port
    LowestGear lowest = LowestGear::R;                      // where shifting down stops in the game
    int resyncButton = 0;                                   // the wheel's button; 0: none
    bool automatic = false;                                 // "Automatisch": every format (then no `format`)
    bool operator==(const GameChoices&) const = default;
};

// The gearbox: "Gänge im Auto" and "Kupplung"; files from before them read as 6 and off.
struct GearboxChoices {
    int carGears = kLeverForwardGears;
    bool clutch = false;
    ClutchPedal pedal;                                      // axis 0: none learned
    std::optional<platform::ControllerChoice> pedalController;  // none: the lever's controller
    bool operator==(const GearboxChoices&) const = default;
};

struct Choices {
    std::optional<platform::ControllerChoice> controller;  // none: game controller 1
    GearButtons buttons;                                    // default: 9 … 15
    bool skippedGears = false;
    std::optional<ShiftKeys> keys;                          // none: F4 and F3
    bool minimizeToTray = false;                            // "Beim Minimieren in den Infobereich"
    // "Weitere Ausgaben"; files from before them read as off.
    bool controllerButtons = false;                         // "Controller-Tasten"
    bool arduinoAsController = false;                       // "Arduino als Controller"
    bool releaseAfterShift = false;                         // "Taste nach jeder Schaltung loslassen"
    GameChoices game;
    GearboxChoices gearbox;
    bool operator==(const Choices&) const = default;
};

class ChoiceStore {
public:
    // The version written; a file of a later one is left alone.
    static constexpr int kFormat = 1;

    enum class Problem {
        none,        // read, or nothing stored yet
        unreadable,  // the file cannot be read or parsed
        newer,       // written by a later Korvanta
        foreign      // not ours, or values that make no sense
    };

    // fileName empty: Korvanta's settings in the platform's usual place.
    explicit ChoiceStore(QString fileName = {});

    // The stored choices; the defaults, with problem() set, when they cannot be used. Never
    // writes: a file that could not be used stays as it is until save().
    Choices load();
    Problem problem() const { return problem_; }
    // Replaces everything stored with these choices. False when it could not be written.
    bool save(const Choices& choices);
    // Where the choices live (a file, or a registry key on Windows).
    QString location() const;

private:
    QString fileName_;
    Problem problem_ = Problem::none;
};

// The German line the windows show for a problem; empty for none.
QString problemText(ChoiceStore::Problem problem);
// The same at length, with where the choices live, for the window "Lenkrad einrichten".
QString problemDetail(ChoiceStore::Problem problem, const QString& location);

}  // namespace korvanta::ui
