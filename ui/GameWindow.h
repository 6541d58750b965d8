#pragma once
// GameWindow, the window "Spiel-Rückmeldung": which telemetry format the game sends and where
// Korvanta listens for it (off until chosen), and "Gang abgleichen": the game's lowest gear and
// the wheel button that starts it. Each choice commands the engine and the listener at once.
#include <QWidget>

#include <optional>
#include <string>

#include "telemetry/Formats.h"
#include "ui/ChoiceStore.h"

namespace korvanta {
class Engine;
namespace platform {
class UdpTelemetry;
}
}  // namespace korvanta

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

class GameWindow final : public QWidget {
    Q_OBJECT
public:
    GameWindow(korvanta::Engine& engine, korvanta::platform::UdpTelemetry& telemetry, QWidget* parent = nullptr);
    ~GameWindow() override;

    // The main menu's "Spiel-Rückmeldung".
    void Show();
    // Choices restored from an earlier run; they act as if chosen here but emit no choicesChanged.
    void apply(const korvanta::ui::GameChoices& choices);
    korvanta::ui::GameChoices choices() const;

    QLabel* Einleitung;
    QComboBox* CB_Format;       // "Aus", "Automatisch", then the formats
    QLabel* ImSpiel;            // what to set in the game for the chosen (or the heard) format
    QLineEdit* E_Adresse;
    QLabel* AdresseText;        // why another address is rarely wise
    QSpinBox* E_Port;
    QLabel* Status;             // listening, what "Automatisch" heard, the packets counted, or why it does not listen
    QLabel* AbgleichText;
    QComboBox* CB_Niedrigster;  // "R", "N", "1"
    QLabel* Abgleichtaste;      // the learned button, or "keine"
    QPushButton* But_Anlernen;  // "Anlernen"; "Abbrechen" while learning
    QPushButton* But_Keine;
    QPushButton* Schliessen;

signals:
    // The player changed one of the choices.
    void choicesChanged();

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void formatChosen();
    void listen();
    void showStatus();
    void showHint();
    void fitTexts();
    void showButton();
    void learnClicked();
    void stopLearning();

    korvanta::Engine& engine_;
    korvanta::platform::UdpTelemetry& telemetry_;
    QTimer* refresh_;     // the counts, once a second while the window shows
    std::string problem_;  // why the listener does not listen (with "Automatisch": where); empty: it does, or off
    std::optional<korvanta::telemetry::Format> heard_;  // what "Automatisch" heard, as the window shows it
};
