#pragma once
// Korvanta beside a game: its icon in the notification area, with the current gear and the last
// shift in the tooltip and the menu ("Anzeigen", "Funktionstest", "Beenden"), and the two choices
// of the menu "Programm" that belong to it: "Beim Minimieren in den Infobereich" (stored with the
// player's choices) and "Mit der Sitzung starten" (the autostart entry itself). Both are off
// until the player ticks them. While the desktop has no notification area the first is greyed
// and the menu says why; on X11 the choice comes back when a notification area appears.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include "core/GearState.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TForm1;

namespace korvanta::ui {

class Autostart;
class PlayerChoices;

class NotificationArea final : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // trayAvailable: whether the desktop has a notification area at start, as Qt reports it.
    NotificationArea(TForm1& main, PlayerChoices& choices, Autostart& autostart, bool trayAvailable);
    ~NotificationArea() override;

    // The area appeared (or went): the tray choice follows, and the stored tick shows the icon.
    void setTrayAvailable(bool available);

    // In the menu "Programm" of the main window.
    QAction* Infobereich;      // "Beim Minimieren in den Infobereich", checkable
    QAction* Sitzung;          // "Mit der Sitzung starten", checkable
    QAction* KeinInfobereich;  // why the tray choice is greyed; only without a notification area

    // The icon and its menu.
    QSystemTrayIcon* Symbol;
    QMenu* Menue;
    QAction* Gang;             // "Gang: 3", not clickable
    QAction* LetzteSchaltung;  // "Letzte Schaltung: hoch, 2 → 3", not clickable
    QAction* Anzeigen;
    QAction* Beenden;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While there is no notification area: watches the X server's messages for one that appears.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void show(const GearState& state);
    void noteShift(bool up);
    void chooseTray(bool on);
    void chooseAutostart(bool on);
    void warn(const QString& problem);
    void refresh();

    TForm1& main_;
    PlayerChoices& choices_;
    Autostart& autostart_;
    QAction* end_ = nullptr;  // the separator after the two choices
    QString gear_ = QStringLiteral("N");
    QString lastShift_ = QStringLiteral("keine");
};

// The window shown, restored from a minimised or hidden state, raised and given the focus; a
// modal box it shows stays in front of it.
void showInFront(QWidget& window);

}  // namespace korvanta::ui
