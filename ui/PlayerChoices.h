#pragma once
// The player's choices of controller, lever buttons, skipped gears and shift keys: read from the
// store at start, handed to the windows, and stored again whenever the player changes one.
// Nothing is written before that, so a stored file that could not be used stays as it is.
#include <QObject>
#include <QString>

#include <memory>

#include "core/ButtonRead.h"
#include "platform/Controllers.h"
#include "ui/ChoiceStore.h"

class TForm1;
class TForm2;
class WheelWindow;
class OutputsWindow;
class GameWindow;

namespace korvanta::ui {

class PlayerChoices final : public QObject {
    Q_OBJECT
public:
    // Loads the stored choices at once.
    PlayerChoices(ChoiceStore& store, platform::Controllers& controllers);

    // For the main window while it is created: the chosen controller, or game controller 1
    // without a choice, read from when it is plugged in. A chosen controller that is missing
    // gives a notice and no other wheel; one that cannot be opened gives no wheel and a notice;
    // game controller 1 that cannot be opened throws, as it always did. Learned buttons the
    // controller does not have are refused with a notice: the defaults apply.
    std::unique_ptr<ButtonRead> openAtStart();

    // Shows the choices in the windows and listens to the player's changes there.
    void attach(TForm1& main, TForm2& settings, WheelWindow& wheel);
    // The same for the window "Weitere Ausgaben": the stored outputs are switched on there.
    void attachOutputs(OutputsWindow& outputs);
    // The same for the window "Spiel-Rückmeldung": a stored format starts listening there.
    void attachGame(GameWindow& game);

    const Choices& choices() const { return choices_; }
    // "Beim Minimieren in den Infobereich", ticked or unticked by the player: stored.
    void chooseMinimizeToTray(bool on);
    // The short line for the main window and the long one for "Lenkrad einrichten"; empty: none.
    const QString& notice() const { return notice_; }
    const QString& noticeDetail() const { return detail_; }

private:
    std::unique_ptr<Controller> checkButtons(std::unique_ptr<Controller> device);
    void chooseController(const std::optional<platform::ControllerChoice>& controller, const GearButtons& buttons);
    void chooseSkippedGears(bool on);
    // Hands the gearbox to the engine: the car's gears, and the clutch with its pedal's controller.
    void applyGearbox();
    void save();
    void tell(QString notice, QString detail);

    ChoiceStore& store_;
    platform::Controllers& controllers_;
    Choices choices_;
    QString notice_, detail_;
    TForm1* main_ = nullptr;
    TForm2* settings_ = nullptr;
    WheelWindow* wheel_ = nullptr;
};

}  // namespace korvanta::ui
