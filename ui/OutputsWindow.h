#pragma once
// OutputsWindow, the window "Weitere Ausgaben": the outputs beside the key methods, all off until chosen.
// Each box commands the engine at once; a line under each says what it does and when it helps.
#include <QWidget>

namespace korvanta {
class Engine;
}

class QCheckBox;
class QLabel;
class QPushButton;
class TForm2;

class OutputsWindow final : public QWidget {
    Q_OBJECT
public:
    // settings: "Arduino als Controller" is open to the player while its Arduino box is ticked.
    OutputsWindow(korvanta::Engine& engine, TForm2& settings, QWidget* parent = nullptr);

    // The main menu's "Weitere Ausgaben".
    void Show();

    // Choices restored from an earlier run; they act as if ticked here but emit no choicesChanged.
    void apply(bool controllerButtons, bool arduinoAsController, bool releaseAfterShift);

    bool controllerButtons() const;
    bool arduinoAsController() const;
    bool releaseAfterShift() const;

    QCheckBox* CB_Controller;         // "Controller-Tasten"
    QLabel* ControllerText;
    QLabel* ControllerStatus;         // the device, or why there is none
    QCheckBox* CB_ArduinoController;  // "Arduino als Controller"
    QLabel* ArduinoControllerText;
    QCheckBox* CB_Loslassen;          // "Taste nach jeder Schaltung loslassen"
    QLabel* LoslassenText;
    QPushButton* Schliessen;

signals:
    // The player ticked or unticked one of the boxes.
    void choicesChanged();

private:
    void controllerChosen(bool on);
    void showControllerStatus();

    korvanta::Engine& engine_;
    TForm2& settings_;
    bool noticeShown_ = false;  // the controller's notice is told once a run
};
