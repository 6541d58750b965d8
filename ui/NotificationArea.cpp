#include "ui/NotificationArea.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTimer>

#ifndef _WIN32
#include <xcb/xcb.h>
#endif

#include "ui/Autostart.h"
#include "ui/ErrorBox.h"
#include "ui/PlayerChoices.h"
#include "ui/Unit1.h"
#include "ui/WindowPlacement.h"

namespace korvanta::ui {

void showInFront(QWidget& window) {
    if (window.isHidden()) placeOnScreen(window);
    if (window.isMinimized() || window.isHidden()) window.showNormal();
    window.raise();
    window.activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
}

NotificationArea::NotificationArea(TForm1& main, PlayerChoices& choices, Autostart& autostart, bool trayAvailable)
    : QObject(&main), main_(main), choices_(choices), autostart_(autostart) {
    QMenu& programm = *main.Programm;
    programm.insertSeparator(main.Beenden);
    Infobereich = new QAction(QStringLiteral("Beim Minimieren in den Infobereich"), this);
    Sitzung = new QAction(QStringLiteral("Mit der Sitzung starten"), this);
    for (QAction* a : {Infobereich, Sitzung}) {
        a->setCheckable(true);
        programm.insertAction(main.Beenden, a);
    }
    // Moved since the player ticked it: the entry starts this program again.
    if (const QString problem = autostart.repair(); !problem.isEmpty())
        QTimer::singleShot(0, this, [this, problem] { warn(problem); });
    Sitzung->setChecked(autostart.on());
    KeinInfobereich = nullptr;
    end_ = programm.insertSeparator(main.Beenden);
    // Only the player's clicks: ticks set from code are not choices.
    connect(Infobereich, &QAction::triggered, this, [this](bool on) { chooseTray(on); });
    connect(Sitzung, &QAction::triggered, this, [this](bool on) { chooseAutostart(on); });

    Menue = new QMenu();
    Gang = Menue->addAction(QString());
    LetzteSchaltung = Menue->addAction(QString());
    Gang->setEnabled(false);
    LetzteSchaltung->setEnabled(false);
    Menue->addSeparator();
    Anzeigen = Menue->addAction(QStringLiteral("Anzeigen"));
    Menue->addMenu(main.Funktionstest);  // the same "starten" and "beenden" as in "Programm"
    Beenden = Menue->addAction(QStringLiteral("Beenden"));
    connect(Anzeigen, &QAction::triggered, this, [this] { showInFront(main_); });
    connect(Beenden, &QAction::triggered, main.Beenden, &QAction::trigger);

    Symbol = new QSystemTrayIcon(QIcon(QStringLiteral(":/korvanta/korvanta.png")), this);
    Symbol->setContextMenu(Menue);
    connect(Symbol, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) showInFront(main_);
    });
    setTrayAvailable(trayAvailable);
    // A panel may start after Korvanta (a session's autostart): on X11 its notification area
    // announces itself to every client; Qt keeps the icon in a panel that restarts.
    if (!trayAvailable) QCoreApplication::instance()->installNativeEventFilter(this);

    connect(&main, &TForm1::stateShown, this, [this](const GearState& s) { show(s); });
    connect(&main, &TForm1::shifted, this, [this](bool up) { noteShift(up); });
    main.installEventFilter(this);
    show(main.engine().state());
}

NotificationArea::~NotificationArea() {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    delete Menue;
}

bool NotificationArea::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
#ifndef _WIN32
    // A new owner of the notification area's selection sends a client message (MANAGER) to the
    // root window, whose structure events Qt has selected for that. Asked once Qt has seen it.
    if (type == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
        QTimer::singleShot(0, this, [this] {
            if (!KeinInfobereich || !QSystemTrayIcon::isSystemTrayAvailable()) return;
            setTrayAvailable(true);
        });
#else
    (void)type;
    (void)message;
#endif
    return false;
}

void NotificationArea::show(const GearState& state) {
    gear_ = QString::fromStdString(state.akt_Gang);
    refresh();
}

void NotificationArea::noteShift(bool up) {
    // The action runs after the selection: the model holds the move that made it.
    const GearState& s = main_.engine().state();
    lastShift_ = QStringLiteral("%1, %2 → %3")
                     .arg(up ? QStringLiteral("hoch") : QStringLiteral("runter"),
                          QString::fromStdString(s.letzter_Gang), QString::fromStdString(s.akt_Gang));
    refresh();
}

void NotificationArea::refresh() {
    Gang->setText(QStringLiteral("Gang: %1").arg(gear_));
    LetzteSchaltung->setText(QStringLiteral("Letzte Schaltung: %1").arg(lastShift_));
    Symbol->setToolTip(QStringLiteral("Korvanta\n%1\n%2").arg(Gang->text(), LetzteSchaltung->text()));
}

void NotificationArea::setTrayAvailable(bool available) {
    // Only the tray choice needs the area; the autostart entry does not.
    const QString why = QStringLiteral("Kein Infobereich: Ihr Desktop zeigt keine Symbole neben der Uhr.");
    Infobereich->setEnabled(available);
    Infobereich->setToolTip(available ? QString() : why);
    Infobereich->setChecked(available && choices_.choices().minimizeToTray);
    Symbol->setVisible(Infobereich->isChecked());
    if (available) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        delete KeinInfobereich;
        KeinInfobereich = nullptr;
    } else if (!KeinInfobereich) {
        KeinInfobereich = new QAction(why, this);
        KeinInfobereich->setEnabled(false);
        main_.Programm->insertAction(end_, KeinInfobereich);
        main_.Programm->setToolTipsVisible(true);
    }
}

void NotificationArea::chooseTray(bool on) {
    choices_.chooseMinimizeToTray(on);
    Symbol->setVisible(on);
    // Without the icon a hidden window could not be reached again.
    if (!on && main_.isHidden()) showInFront(main_);
}

void NotificationArea::chooseAutostart(bool on) {
    const QString problem = on ? autostart_.enable() : autostart_.disable();
    {
        const QSignalBlocker quiet(Sitzung);
        Sitzung->setChecked(autostart_.on());
    }
    if (!problem.isEmpty()) warn(problem);
}

void NotificationArea::warn(const QString& problem) {
    // Not modal for the loop: the lever keeps being read while the box is up.
    auto* box = new QMessageBox(QMessageBox::Warning, kApplicationTitle, problem, QMessageBox::Ok, &main_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool NotificationArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &main_ && event->type() == QEvent::WindowStateChange && main_.isMinimized() &&
        Infobereich->isChecked() && Infobereich->isEnabled()) {
        // Hidden after the state change is through; the icon brings it back.
        QTimer::singleShot(0, &main_, [this] {
            if (main_.isMinimized()) main_.hide();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvanta::ui
