#pragma once
// WheelWindow, the window "Lenkrad einrichten": which controller is the lever, which of its buttons
// are the gears (learned: R, then 1 … 6), whether skipped gears are shifted, and the gearbox: the
// car's gears and the clutch pedal (learned on any controller). It tells what the player chose;
// PlayerChoices applies and keeps it.
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "core/LeverLearning.h"
#include "core/LeverMap.h"
#include "platform/Controllers.h"
#include "ui/ChoiceStore.h"

class QCheckBox;
class QSpinBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

class WheelWindow final : public QWidget {
    Q_OBJECT
public:
    WheelWindow(korvanta::platform::Controllers& controllers, korvanta::TimerFactory& timers,
           QWidget* parent = nullptr);
    ~WheelWindow() override;

    // The main menu's "Lenkrad einrichten": shows the window with a fresh list of controllers.
    void Show();

    // What is in use now: the controller (none: game controller 1), its buttons, skipped gears.
    void showApplied(const std::optional<korvanta::platform::ControllerChoice>& controller,
                     const korvanta::GearButtons& buttons, bool skippedGears);
    // The gearbox in use.
    void showGearbox(const korvanta::ui::GearboxChoices& gearbox);
    // A line about the stored choices or a missing controller; empty: none.
    void setNotice(const QString& text);
    // What went wrong with the player's last step, in place of the notice until the next step.
    void setMessage(const QString& text);

    // The list's entry for a controller: name, buttons and axes.
    static QString entryText(const korvanta::platform::ControllerInfo& info);

    QFrame* Shape1;
    QLabel* Label1;
    QLabel* Label2;
    QListWidget* Controllerliste;  // row 0: game controller 1, then every controller present
    QPushButton* But_Aktualisieren;
    QPushButton* But_Uebernehmen;
    QLabel* Label3;
    QLabel* Belegung;              // the buttons of R, 1 … 6 in use or just learned
    QPushButton* But_Anlernen;     // "Anlernen"; "Abbrechen" while learning
    QLabel* Anleitung;             // what to do with the lever now
    QLabel* Label4;
    QCheckBox* CB_Uebersprungen;
    QLabel* Label5;
    QLabel* Label6;                // "Getriebe:"
    QLabel* Label7;
    QSpinBox* SE_Gaenge;           // "Gänge im Auto", 1 … 6
    QCheckBox* CB_Kupplung;        // "Kupplung"
    QPushButton* But_Pedal;        // "Pedal anlernen"; "Abbrechen" while learning
    QSpinBox* SE_Schwelle;         // how far down the pedal counts as pressed, in percent
    QLabel* Pedal;                 // the learned pedal, or what to do with it now
    QFrame* Shape2;
    QLabel* Meldung;               // the notice, or what went wrong
    QPushButton* Button1;

signals:
    // The player applied a controller (none: game controller 1) with these buttons.
    void controllerChosen(std::optional<korvanta::platform::ControllerChoice> controller,
                          korvanta::GearButtons buttons);
    // The player ticked or unticked "Übersprungene Gänge schalten".
    void skippedGearsChosen(bool on);
    // The player changed the car's gears, the clutch, its pedal or its threshold.
    void gearboxChosen(korvanta::ui::GearboxChoices gearbox);

protected:
    // Hiding the window ends a learning under way; nothing changes.
    void hideEvent(QHideEvent* event) override;

private:
    void refreshList();
    std::optional<korvanta::platform::ControllerChoice> candidate() const;
    // The list's row of the controller in use (0: game controller 1); -1 when it is missing.
    int appliedRow() const;
    void showButtons(const korvanta::GearButtons& buttons, bool learned);
    void But_UebernehmenClick();
    void But_AnlernenClick();
    void learned(const korvanta::LeverLearning::Report& report);
    void stopLearning();
    void But_PedalClick();
    void pedalTick();
    void stopPedalLearning();
    void showPedal();
    void chooseGearbox();

    korvanta::platform::Controllers& controllers_;
    std::vector<korvanta::platform::ControllerInfo> present_;
    std::optional<korvanta::platform::ControllerChoice> applied_;
    korvanta::GearButtons appliedButtons_;
    std::unique_ptr<korvanta::Controller> learningDevice_;
    std::optional<korvanta::platform::ControllerChoice> learningChoice_;
    korvanta::LeverLearning learning_;
    QString notice_;
    korvanta::ui::GearboxChoices gearbox_;
    // Learning the pedal: every controller present, each with the axes as they rested.
    struct PedalCandidate {
        std::unique_ptr<korvanta::Controller> device;
        korvanta::platform::ControllerChoice choice;
        bool lever;  // the lever's own controller
        korvanta::ClutchLearning learning;
    };
    std::vector<PedalCandidate> pedalCandidates_;
    std::unique_ptr<korvanta::Timer> pedalTimer_;
    int pedalTicks_ = 0;
};
