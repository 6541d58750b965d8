#pragma once
// TForm1, the main window: the gate with the engaged gear, the current, neighbouring and last
// gear, the shift arrows and the connection state; the menus and the gear shortcuts. It owns the
// lever input, the timers and the shift actions.
#include <QMainWindow>

#include <functional>
#include <memory>

#include "core/ButtonRead.h"
#include "core/LeverMap.h"
#include "core/Shifter.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/InputApi.h"
#include "platform/qt/DeviceEvents.h"
#include "platform/qt/QtTimer.h"

class QAction;
class QLabel;
class QMenu;
class TForm2;
class TForm3;

class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    // What the window works with. The application passes the real backends; tests their own.
    struct Backends {
        // Opens game controller 1; called once while the window is created. May throw.
        std::function<std::unique_ptr<korvanta::ButtonRead>()> openJoystick;
        korvanta::platform::InputApi& input;
        korvanta::platform::CommApi& comm;
        korvanta::platform::Clock& clock;
        korvanta::TimerFactory& timers;
        // Where an error that leaves a timer event, a menu command or a shortcut goes.
        korvanta::platform::ErrorHandler onError;
    };

    explicit TForm1(Backends backends, QWidget* parent = nullptr);
    ~TForm1() override;

    // The settings window: its controls become the settings of the shift actions, and the menu
    // "Einstellungen" shows it. Until it is set, the default settings apply.
    void setSettingsWindow(TForm2* settings);
    // The Arduino choice: the function test can no longer run in this run.
    void disableFunctionTest();

    // The window "Lenkrad einrichten": the menu "Programm" gains it after "Einstellungen".
    void setWheelWindow(TForm3* wheel);
    // The player's controller and the buttons of its lever take over from the next poll; the
    // window shows "Lenkrad nicht verbunden!" until that lever engages a gear. No device: no wheel.
    // A controller that goes away shows the red "x" and "Lenkrad nicht verbunden!" at once; its
    // button events run the lever poll at once, beside its ticks.
    void useController(std::unique_ptr<korvanta::ButtonRead> device, const korvanta::GearButtons& buttons);
    void setLeverButtons(const korvanta::GearButtons& buttons) { DxJoystick1_.setButtons(buttons); }
    void setSkippedGears(bool on) { shifter_->model.setSkippedGears(on); }
    // A line in the place of "Lenkrad nicht verbunden!", shown instead of it (a missing
    // controller, stored choices that could not be used); empty: none.
    void setNotice(const QString& text);

    korvanta::Shifter& shifter() { return *shifter_; }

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
    QAction* Einstellungen;
    QAction* LenkradEinrichten = nullptr;  // "Lenkrad einrichten", once that window is set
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

signals:
    // After the window showed a new state of the gear model.
    void stateShown(const korvanta::GearState& state);
    // After a shift action ran to its end (up: F4's direction).
    void shifted(bool up);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Reads the settings window's controls while it exists, the defaults before.
    class SettingsSource final : public korvanta::EmulationSettings {
    public:
        const korvanta::EmulationSettings* window = nullptr;
        korvanta::DefaultEmulationSettings defaults;
        const korvanta::EmulationSettings& now() const { return window ? *window : defaults; }
        bool Arduino() const override { return now().Arduino(); }
        bool DirectXInput() const override { return now().DirectXInput(); }
        bool PostKeyEx32() const override { return now().PostKeyEx32(); }
        bool Keybd() const override { return now().Keybd(); }
        bool PostMessage() const override { return now().PostMessage(); }
        std::string COMPort() const override { return now().COMPort(); }
        std::uint8_t UpKey() const override { return now().UpKey(); }
        std::uint8_t DownKey() const override { return now().DownKey(); }
    };

    // The shift actions, and a signal after each one that ran to its end.
    class SignalledHooks final : public korvanta::ShiftHooks {
    public:
        SignalledHooks(korvanta::ShiftHooks& actions, TForm1& window) : actions_(actions), window_(window) {}
        void hoch_action() override {
            actions_.hoch_action();
            emit window_.shifted(true);
        }
        void runter_action() override {
            actions_.runter_action();
            emit window_.shifted(false);
        }

    private:
        korvanta::ShiftHooks& actions_;
        TForm1& window_;
    };

    void createControls();
    void createMenus();
    QAction* command(QMenu* menu, const QString& text, std::function<void()> run);
    QAction* gearCommand(const QString& text, Qt::Key key, std::function<void()> run);
    void showState(const korvanta::GearState& state);
    // Follows the device the lever reads: its unplug and return, and its button events.
    void followDevice();
    void showNotConnected();
    void showNotice();
    void HilfeClick();
    void UeberClick();

    korvanta::platform::ErrorHandler onError_;
    korvanta::platform::InputApi& input_;
    SettingsSource settings_;
    TForm2* settingsWindow_ = nullptr;
    TForm3* wheelWindow_ = nullptr;
    QString notice_;
    QString deviceNotice_;  // the controller came back without a button of the lever
    // The opened controller, read through the lever's buttons.
    korvanta::LeverMap DxJoystick1_;
    std::unique_ptr<korvanta::ShiftActions> actions_;
    std::unique_ptr<SignalledHooks> hooks_;
    std::unique_ptr<korvanta::Shifter> shifter_;
    std::unique_ptr<korvanta::platform::DeviceEvents> leverEvents_;
};
