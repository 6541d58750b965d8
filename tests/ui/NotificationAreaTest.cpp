// Korvanta beside a game: the notification-area icon with the gear and the last shift, its menu,
// minimising into it, and the autostart entry, over the real windows and virtual time. Out of the
// box none of it changes the main window; without a notification area the tray choice is greyed
// until one appears.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/ui/UiRig.h"
#include "ui/Autostart.h"
#include "ui/ChoiceStore.h"
#include "ui/NotificationArea.h"
#include "ui/PlayerChoices.h"
#include "ui/WheelWindow.h"
#include "tests/support/NoControllers.h"

using korvanta::test::UiRig;
using korvanta::ui::Autostart;
using korvanta::ui::NotificationArea;

namespace {

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kProgram = QStringLiteral("/opt/Spiele Werkzeuge/korvanta");

// One run: the windows as the application builds them, the stored choices in a folder of the
// test, and the autostart folder beside them.
struct Run {
    korvanta::test::NoControllers controllers;
    korvanta::ui::ChoiceStore store;
    korvanta::ui::PlayerChoices choices{store, controllers};
    Autostart autostart;
    UiRig rig;
    NotificationArea* area = nullptr;

    Run(const QString& storeFile, const QString& autostartFolder, bool trayAvailable)
        : store(storeFile), autostart(kProgram, autostartFolder) {
        auto* form3 = new WheelWindow(controllers, rig.time, rig.form1.get());
        rig.form1->setWheelWindow(form3);
        choices.attach(*rig.form1, *rig.form2, *form3);
        area = new NotificationArea(*rig.form1, choices, autostart, trayAvailable);
        rig.form1->show();
    }
    TForm1& main() { return *rig.form1; }
};

}  // namespace

class NotificationAreaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Run> run;

    QString storeFile() const { return dir->filePath(QStringLiteral("Korvanta.conf")); }
    QString autostartFolder() const { return dir->filePath(QStringLiteral("autostart")); }
    QString entry() const { return dir->filePath(QStringLiteral("autostart/korvanta.desktop")); }
    void start(bool trayAvailable = true) {
        run.reset();
        run = std::make_unique<Run>(storeFile(), autostartFolder(), trayAvailable);
        QVERIFY(QTest::qWaitForWindowExposed(&run->main()));
    }
    NotificationArea& area() { return *run->area; }
    void minimise() {
        run->main().setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The warning box the area opened, if any; closed after reading.
    QString warning() {
        for (auto* box : run->main().findChildren<QMessageBox*>())
            if (box->isVisible()) {
                const QString text = box->text();
                box->close();
                return text;
            }
        return {};
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        start();
    }
    void cleanup() { run.reset(); }

    // Nothing ticked, no icon; minimising leaves the window minimised, not hidden.
    void outOfTheBoxNothingChanges() {
        QVERIFY(area().Infobereich->isEnabled() && area().Sitzung->isEnabled());
        QVERIFY(!area().Infobereich->isChecked() && !area().Sitzung->isChecked());
        QVERIFY(!area().Symbol->isVisible());
        QVERIFY(!area().KeinInfobereich);
        QVERIFY(run->main().Programm->actions().contains(area().Infobereich));
        minimise();
        QVERIFY(run->main().isVisible());
        QVERIFY(!QFile::exists(storeFile()));
        QVERIFY(!QFile::exists(entry()));
    }

    // Ticked: the icon shows, minimising hides the window into it, "Anzeigen" brings it back;
    // the choice is kept for the next start and unticking it is kept too.
    void minimisingIntoTheAreaIsRemembered() {
        area().Infobereich->trigger();
        QVERIFY(area().Symbol->isVisible());
        QVERIFY(contents(storeFile()).contains("tray=true"));
        minimise();
        QVERIFY(QTest::qWaitFor([&] { return run->main().isHidden(); }, 1000));
        area().Anzeigen->trigger();
        QVERIFY(run->main().isVisible() && !run->main().isMinimized());

        start();
        QVERIFY(area().Infobereich->isChecked() && area().Symbol->isVisible());
        minimise();
        QVERIFY(QTest::qWaitFor([&] { return run->main().isHidden(); }, 1000));
        // Unticked while hidden: without the icon the window must come back by itself.
        area().Infobereich->trigger();
        QVERIFY(!area().Symbol->isVisible());
        QVERIFY(run->main().isVisible());
        QVERIFY(contents(storeFile()).contains("tray=false"));
        start();
        QVERIFY(!area().Infobereich->isChecked() && !area().Symbol->isVisible());
    }

    // The tooltip and the menu follow the gear within one poll of the lever, and name the last
    // shift; "Funktionstest" and "Beenden" of the icon's menu are the main window's.
    void tooltipAndMenuFollowTheLever() {
        QVERIFY(area().Symbol->toolTip().contains(QStringLiteral("Gang: N")));
        QVERIFY(area().Symbol->toolTip().contains(QStringLiteral("Letzte Schaltung: keine")));
        run->rig.time.advance(2000);  // neutral registered
        run->rig.lever.press(9);      // gear 1
        run->rig.time.advance(10);    // one poll
        QCOMPARE(area().Symbol->toolTip(),
                 QStringLiteral("Korvanta\nGang: 1\nLetzte Schaltung: hoch, N → 1"));
        QCOMPARE(area().Gang->text(), QStringLiteral("Gang: 1"));
        run->rig.lever.held.reset();
        run->rig.lever.press(10);  // gear 2
        run->rig.time.advance(10);
        run->rig.lever.held.reset();
        run->rig.lever.press(9);  // back to 1
        run->rig.time.advance(10);
        QCOMPARE(area().LetzteSchaltung->text(), QStringLiteral("Letzte Schaltung: runter, 2 → 1"));
        QCOMPARE(run->rig.ups(), 2);
        QCOMPARE(run->rig.downs(), 1);

        QVERIFY(area().Menue->actions().contains(run->main().Funktionstest->menuAction()));
        run->main().starten->trigger();
        QVERIFY(run->main().engine().functionTestRunning());
        area().Beenden->trigger();
        QVERIFY(!run->main().isVisible());
    }

    // Without a notification area: the tray choice greyed with the reason in the menu, a stored
    // tick not applied; the autostart entry needs no area and can be ticked. When a panel starts
    // later, the tray choice comes back with the stored tick and the icon.
    void noNotificationAreaGreysTheTrayChoiceUntilOneAppears() {
        area().Infobereich->trigger();
        start(false);
        QVERIFY(!area().Infobereich->isEnabled());
        QVERIFY(!area().Infobereich->isChecked());
        QVERIFY(area().KeinInfobereich);
        QVERIFY(area().KeinInfobereich->text().startsWith(QStringLiteral("Kein Infobereich")));
        QVERIFY(run->main().Programm->actions().contains(area().KeinInfobereich));
        QVERIFY(!area().Symbol->isVisible());
        minimise();
        QVERIFY(run->main().isVisible());

        QVERIFY(area().Sitzung->isEnabled());
        area().Sitzung->trigger();
        QVERIFY(area().Sitzung->isChecked());
        QVERIFY(QFile::exists(entry()));

        area().setTrayAvailable(true);
        QVERIFY(area().Infobereich->isEnabled() && area().Infobereich->isChecked());
        QVERIFY(area().Symbol->isVisible());
        QVERIFY(!area().KeinInfobereich);
        QVERIFY(area().Sitzung->isChecked());
        run->main().showNormal();
        minimise();
        QVERIFY(QTest::qWaitFor([&] { return run->main().isHidden(); }, 1000));
    }

    // "Mit der Sitzung starten" makes an autostart entry that starts this program and takes it
    // away again; the tick at the next start is read from the entry.
    void autostartEntryMadeAndRemoved() {
        area().Sitzung->trigger();
        QVERIFY(area().Sitzung->isChecked());
        const QByteArray text = contents(entry());
        QVERIFY2(text.startsWith("[Desktop Entry]\n"), text.constData());
        QVERIFY2(text.contains("\nExec=\"/opt/Spiele Werkzeuge/korvanta\"\n"), text.constData());
        QVERIFY(text.contains("\nType=Application\n"));
        start();
        QVERIFY(area().Sitzung->isChecked());
        area().Sitzung->trigger();
        QVERIFY(!area().Sitzung->isChecked());
        QVERIFY(!QFile::exists(entry()));
        QVERIFY(QFile::exists(autostartFolder()));  // the folder is the desktop's, not ours
        QVERIFY(warning().isEmpty());
    }

    // Korvanta's own entry whose program is gone (it moved) shows ticked and starts this program
    // from now on; unticking removes it. One that starts another copy still there is kept.
    void autostartEntryOfAMovedProgramIsRepaired() {
        QVERIFY(QDir().mkpath(autostartFolder()));
        const QByteArray otherCopy = "[Desktop Entry]\nType=Application\nName=Korvanta\nExec=" +
                                     korvanta::ui::desktopExec(QCoreApplication::applicationFilePath()).toUtf8() +
                                     "\nX-Korvanta-Autostart=true\n";
        {
            QFile f(entry());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(otherCopy);
        }
        start();
        QVERIFY(area().Sitzung->isChecked());
        QCOMPARE(contents(entry()), otherCopy);

        {
            QFile f(entry());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Desktop Entry]\nType=Application\nName=Korvanta\nExec=\"/alt/korvanta\"\n"
                    "X-Korvanta-Autostart=true\n");
        }
        start();
        QVERIFY(area().Sitzung->isChecked());
        const QByteArray text = contents(entry());
        QVERIFY2(text.contains("\nExec=\"/opt/Spiele Werkzeuge/korvanta\"\n"), text.constData());
        QVERIFY2(!text.contains("/alt/korvanta"), text.constData());
        QCoreApplication::processEvents();
        QVERIFY(warning().isEmpty());
        area().Sitzung->trigger();
        QVERIFY(!area().Sitzung->isChecked());
        QVERIFY(!QFile::exists(entry()));
    }

    // An entry of the same name that Korvanta did not make is neither replaced nor removed; a
    // folder that cannot be written is said so; the tick shows what is.
    void autostartProblemsAreSaidAndChangeNothing() {
        QVERIFY(QDir().mkpath(autostartFolder()));
        const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Mein Korvanta\nExec=korvanta --x\n";
        {
            QFile f(entry());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(foreign);
        }
        start();
        QVERIFY(!area().Sitzung->isChecked());
        area().Sitzung->trigger();
        QVERIFY(!area().Sitzung->isChecked());
        QVERIFY(warning().contains(QStringLiteral("stammt nicht von Korvanta")));
        QCOMPARE(contents(entry()), foreign);
        QVERIFY(run->autostart.disable().isEmpty());
        QCOMPARE(contents(entry()), foreign);

        // A file where the autostart folder belongs: nothing can be written there, not even by root.
        QVERIFY(QFile::remove(entry()) && QDir().rmdir(autostartFolder()));
        {
            QFile f(autostartFolder());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        area().Sitzung->trigger();
        QVERIFY(!area().Sitzung->isChecked());
        QVERIFY(warning().contains(QStringLiteral("ließ sich nicht schreiben")));
        QVERIFY(QFileInfo(autostartFolder()).isFile());
        QVERIFY(!QFile::exists(storeFile()));  // nothing else stored on the way
    }

    // The Exec line starts exactly the program, whatever its path holds, and names it again when
    // read back.
    void execLineQuoting_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/korvanta" << R"("/usr/bin/korvanta")";
        QTest::newRow("space") << "/opt/a b/korvanta" << R"("/opt/a b/korvanta")";
        QTest::newRow("quote and dollar") << R"(/x/"$HOME"/k)" << R"("/x/\\"\\$HOME\\"/k")";
        QTest::newRow("backtick") << "/x/`id`/k" << R"("/x/\\`id\\`/k")";
        QTest::newRow("backslash") << R"(/x/a\b/k)" << R"("/x/a\\\\b/k")";
        QTest::newRow("percent") << "/x/100%/k" << R"("/x/100%%/k")";
        QTest::newRow("newline") << "/x/a\nExec=evil" << "";
    }
    void execLineQuoting() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(korvanta::ui::desktopExec(program), exec);
        // Read back from an entry: the same program.
        if (!exec.isEmpty())
            QCOMPARE(korvanta::ui::autostartProgram("[Desktop Entry]\nExec=" + exec.toUtf8() + "\nName=K\n"), program);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    NotificationAreaTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NotificationAreaTest.moc"
