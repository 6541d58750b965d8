#pragma once
// TForm1, the main window: the gate with the engaged gear, the current, neighbouring and last
// gear, the shift arrows and the connection state; the menus and the gear shortcuts. It shows the
// engine's state and sends it commands; the engine (engine/Engine.h) owns the lever input, the
// timers and the shift actions.
#include <QMainWindow>

#include <functional>
#include <memory>

#include "core/LeverMap.h"
#include "engine/Engine.h"
#include "platform/Guard.h"
#include "platform/InputApi.h"

class QAction;
class QLabel;
class QMenu;
class TForm2;
class WheelWindow;
class OutputsWindow;
class GameWindow;

class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    // Shows the engine's state and commands it; `onError` gets what leaves a menu command or a
    // shortcut. The engine outlives the window.
    TForm1(korvanta::Engine& engine, korvanta::platform::ErrorHandler onError, QWidget* parent = nullptr);
    ~TForm1() override;

    // The settings window: its controls become the settings of the shift actions, and the menu
    // "Einstellungen" shows it. Until it is set, the default settings apply.
    void setSettingsWindow(TForm2* settings);
    // The Arduino choice: the function test can no longer run in this run.
    void disableFunctionTest();

    // The window "Lenkrad einrichten": the menu "Programm" gains it after "Einstellungen".
    void setWheelWindow(WheelWindow* wheel);
    // The window "Weitere Ausgaben": the menu "Programm" gains it right after "Einstellungen".
    void setOutputsWindow(OutputsWindow* outputs);
    // The window "Spiel-Rückmeldung": the menu "Programm" gains it right after "Weitere Ausgaben".
    void setGameWindow(GameWindow* game);
    // The player's controller and the buttons of its lever take over from the next poll; the
    // window shows "Lenkrad nicht verbunden!" until that lever engages a gear. No device: no wheel.
    void useController(std::unique_ptr<korvanta::ButtonRead> device, const korvanta::GearButtons& buttons);
    void setLeverButtons(const korvanta::GearButtons& buttons) { engine_.setLeverButtons(buttons); }
    void setSkippedGears(bool on) { engine_.setSkippedGears(on); }
    // What a move without the clutch sounds like; QApplication::beep unless set (tests count it).
    void setGrind(std::function<void()> grind) { grind_ = std::move(grind); }
    // A line in the place of "Lenkrad nicht verbunden!", shown instead of it (a missing
    // controller, stored choices that could not be used); empty: none.
    void setNotice(const QString& text);

    korvanta::Engine& engine() { return engine_; }
    // A key message of the PostMessage method (WM_KEYDOWN, WM_KEYUP with a virtual key) arrives
    // here as a key event of this window, handled before the call returns. Answers 0.
    std::intptr_t deliverMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    // The handle under which the key messages of the shift actions reach this window.
    korvanta::platform::WindowHandle handle() const;

    // Menus and commands, by their names.
    QMenu* Programm;
    QMenu* Funktionstest;
    QAction* starten;
    QAction* beenden;
    QAction* GangAbgleichen;  // "Gang abgleichen", Strg+G
    QAction* Einstellungen;
    QAction* LenkradEinrichten = nullptr;  // "Lenkrad einrichten", once that window is set
    QAction* WeitereAusgaben = nullptr;    // "Weitere Ausgaben", once that window is set
    QAction* SpielRueckmeldung = nullptr;  // "Spiel-Rückmeldung", once that window is set
    QAction* Beenden;
    QMenu* Gaenge;  // "Gänge", never shown in the menu bar
    QAction* Gang_R;
    QAction* Gang_N;
    QAction* Gang_1;
    QAction* Gang_2;
    QAction* Gang_3;
    QAction* Gang_4;
    QAction* Gang_5;
    QAction* Gang_6;
    QAction* Hochschalten1;
    QAction* Runterschalten1;
    QMenu* Fragezeichen;  // "?"
    QAction* Hilfe;
    QAction* Pruefen;  // "Prüfen": the lever's buttons and the keys that arrive, live
    QAction* Ueber;

    // Controls, in the order they are stacked (later ones lie on top).
    QLabel* Image1;
    QLabel* kn_1;
    QLabel* kn_3;
    QLabel* kn_5;
    QLabel* kn_n;
    QLabel* kn_2;
    QLabel* kn_4;
    QLabel* kn_6;
    QLabel* kn_r;
    QLabel* notConnected;
    QLabel* Image2;
    QLabel* hochgeschaltet;
    QLabel* runtergeschaltet;
    QLabel* akt_Gang;
    QLabel* vor_Gang;
    QLabel* nae_Gang;
    QLabel* letzter_Gang;
    QLabel* notConnected2;
    QLabel* Connected;
    QLabel* Testrun;
    QLabel* Version;
    QLabel* Meldung;  // the notice, in the place of notConnected2
    // Below the gate while telemetry is chosen or "Gang abgleichen" runs: the game's gear and
    // what Korvanta does about it. The window grows by their strip then, and only then.
    QLabel* Spielgang;
    QLabel* Rueckmeldung;
    // "Kupplung": the lever's gear that waits for the pedal, as a faint knob at that gear, and
    // "Kupplung!" over the gate; both hidden while nothing waits.
    QLabel* kn_wartet;
    QLabel* Kupplung;
    // "Gänge im Auto": while the lever stands above the car's top gear, which gear it engages.
    QLabel* Autogaenge;

signals:
    // After the window showed a new state of the gear model.
    void stateShown(const korvanta::GearState& state);
    // After a shift action ran to its end (up: F4's direction).
    void shifted(bool up);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    QAction* command(QMenu* menu, const QString& text, std::function<void()> run);
    QAction* gearCommand(const QString& text, Qt::Key key, std::function<void()> run);
    // A menu item of "Programm" that shows one of the further windows, placed before `before`.
    QAction* windowItem(const QString& text, QAction* before, std::function<void()> show);
    QAction* itemAfter(QAction* item) const;
    void showState(const korvanta::GearState& state);
    void showNotice();
    void showGameSync();
    void showClutch(std::optional<korvanta::Gear> waiting);
    void showAboveTop(std::optional<korvanta::Gear> lever);
    void HilfeClick();
    void UeberClick();

    korvanta::Engine& engine_;
    korvanta::platform::ErrorHandler onError_;
    TForm2* settingsWindow_ = nullptr;
    WheelWindow* wheelWindow_ = nullptr;
    OutputsWindow* outputsWindow_ = nullptr;
    GameWindow* gameWindow_ = nullptr;
    QWidget* client_ = nullptr;
    QString notice_;
    std::function<void()> grind_;
};
