#pragma once
// The window "Prüfen": live, which buttons of the lever's controller are down and which gear
// that is; and a field that shows every key that arrives while it has the focus, so that the
// function test answers "does my computer get Korvanta's keys?" before a game is started.
#include <QLineEdit>
#include <QWidget>

#include "engine/Engine.h"

class QLabel;
class QTimer;

namespace korvanta::ui {

// Shows the name of each key pressed while it has the focus ("F4 F3 F4"), the newest last;
// takes every key, so Korvanta's one-key shortcuts do not fire while the player tests in it.
class KeyArrivalField final : public QLineEdit {
    Q_OBJECT
public:
    explicit KeyArrivalField(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent*) override {}
};

class CheckWindow final : public QWidget {
    Q_OBJECT
public:
    // engine: its controller in use and the lever's buttons, read afresh at every look
    // (Engine::lookAtLever), so a controller chosen later is followed.
    explicit CheckWindow(korvanta::Engine& engine, QWidget* parent = nullptr);

    static constexpr int kLookMs = 50;

    QLabel* Tasten;  // the buttons that are down
    QLabel* Gang;    // the gear they mean
    KeyArrivalField* Tastenfeld;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void look();
    korvanta::Engine& engine_;
    QTimer* timer_;
};

// Shows the window "Prüfen" of owner for the lever it reads (made at the first call, then
// brought to the front).
void showCheckWindow(QWidget& owner, korvanta::Engine& engine);

}  // namespace korvanta::ui
