// The main and settings windows, built for real over virtual time.
#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "platform/qt/QtTimer.h"
#include "tests/ui/UiRig.h"
#include "ui/HelpWindow.h"

using korvanta::test::UiRig;

namespace {

// Looks the box up by object name among the top-level windows and skips hidden ones, so a null
// result means that no error box is on screen. The tests use both answers: null right after a
// failing command, non-null once the event loop has run.
QWidget* errorBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ErrorBox") && w->isVisible()) return w;
    return nullptr;
}

// Closes boxes with that name whether or not they are visible, then runs the event loop once, so
// that what the closing posted is handled before the caller goes on. It does nothing harmful when
// no box is open, which is why cleanup() can call it after each test.
void closeErrorBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ErrorBox")) w->close();
    QCoreApplication::processEvents();
}

// Tries the text-bearing widget kinds in turn. A widget of another kind gives an empty string, the
// same as a label without text, so the tables can put "" for pictures and shapes. For a key field
// the result is the key's name, such as "F4".
QString textOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* k = qobject_cast<QKeySequenceEdit*>(w)) return k->keySequence().toString();
    return {};
}

// Runs f on the modal box that the next command opens, then closes that box.
void onNextModalBox(std::function<void(QMessageBox*)> f) {
    // Has to be called before the command, because a modal box runs its own event loop and the
    // command does not return until the box is closed. The zero timer is queued first and fires
    // inside that loop. If the QVERIFY fails it leaves only this lambda, not the test function.
    QTimer::singleShot(0, [f = std::move(f)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        f(box);
        // Ends the box's event loop, which lets the blocked command return to the test.
        box->accept();
    });
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiRig> rig;

    // Shorthand for the rig's main window, not the program's entry point. The reference is valid
    // between init() and cleanup(), while the rig exists.
    TForm1& main() { return *rig->form1; }
    TForm2& settings() { return *rig->form2; }

    // The shortcut tests need an active window, so this waits until the window system has really
    // activated it instead of trusting the request. A failed wait is recorded as a failure but
    // returns from this helper alone.
    void showMain() {
        main().show();
        QApplication::setActiveWindow(&main());
        QVERIFY(QTest::qWaitForWindowActive(&main()));
    }
    // Opens the window through its menu entry, as a player does, and then makes it the active one.
    // Focus and Tab tests depend on that activation.
    void showSettings() {
        main().Einstellungen->trigger();
        QApplication::setActiveWindow(&settings());
        QVERIFY(QTest::qWaitForWindowActive(&settings()));
    }
    // The char form sends the key without a modifier, so 'R' matches the shortcut R and not
    // Shift+R. That is why the tables can name letter keys by their capital.
    void press(QWidget* where, char key) {
        QTest::keyClick(where, key);
    }

private slots:
    void init() {
        // QTEST_MAIN makes the application object, so there is no main() here in which to set the
        // display name. It is set before the rig builds the windows.
        QApplication::setApplicationDisplayName(korvanta::ui::kApplicationTitle);
        rig = std::make_unique<UiRig>();
    }
    void cleanup() {
        // Error boxes are top-level windows. One left open by a test that stopped early would be
        // found by errorBox() in the next test, so they go before the rig does.
        closeErrorBoxes();
        rig.reset();
    }

    // One row per control: its object name, its place relative to its parent, its text and whether
    // it shows at the start. Some controls share a place and are shown in turn: the two arrows
    // have the same rectangle, and the three status texts all sit at height 340, of which just
    // "Lenkrad nicht verbunden!" is visible here.
    void mainStartState_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::newRow("Image1") << "Image1" << QRect(0, 0, 249, 265) << "" << true;
        QTest::newRow("kn_1") << "kn_1" << QRect(8, 40, 65, 65) << "" << false;
        QTest::newRow("kn_3") << "kn_3" << QRect(64, 40, 65, 65) << "" << false;
        QTest::newRow("kn_5") << "kn_5" << QRect(128, 40, 65, 65) << "" << false;
        QTest::newRow("kn_n") << "kn_n" << QRect(64, 104, 65, 65) << "" << true;
        QTest::newRow("kn_2") << "kn_2" << QRect(8, 168, 65, 65) << "" << false;
        QTest::newRow("kn_4") << "kn_4" << QRect(64, 168, 65, 65) << "" << false;
        QTest::newRow("kn_6") << "kn_6" << QRect(128, 168, 65, 65) << "" << false;
        QTest::newRow("kn_r") << "kn_r" << QRect(184, 168, 65, 65) << "" << false;
        QTest::newRow("notConnected") << "notConnected" << QRect(45, 231, 48, 116) << "x" << true;
        QTest::newRow("Image2") << "Image2" << QRect(30, 266, 75, 81) << "" << true;
        QTest::newRow("hochgeschaltet") << "hochgeschaltet" << QRect(111, 278, 50, 69) << "" << false;
        QTest::newRow("runtergeschaltet") << "runtergeschaltet" << QRect(111, 278, 50, 69) << "" << false;
        QTest::newRow("akt_Gang") << "akt_Gang" << QRect(199, 271, 23, 42) << "N" << true;
        QTest::newRow("vor_Gang") << "vor_Gang" << QRect(181, 287, 12, 23) << "R" << true;
        QTest::newRow("nae_Gang") << "nae_Gang" << QRect(228, 287, 10, 23) << "1" << true;
        // Before the first shift this text is a single space, not an empty string; the model's
        // letzter_Gang holds the same space, as digitStaysInComPort() checks.
        QTest::newRow("letzter_Gang") << "letzter_Gang" << QRect(199, 319, 23, 23) << " " << true;
        QTest::newRow("notConnected2") << "notConnected2" << QRect(8, 340, 123, 13) << "Lenkrad nicht verbunden!" << true;
        QTest::newRow("Connected") << "Connected" << QRect(22, 340, 97, 13) << "Lenkrad verbunden!" << false;
        QTest::newRow("Testrun") << "Testrun" << QRect(25, 340, 94, 13) << "Funktionstest läuft!" << false;
        QTest::newRow("Version") << "Version" << QRect(217, 8, 22, 13) << "v1.0" << true;
    }
    // The window has to be shown first, since a child of a hidden window reports itself as not
    // visible, whatever its own state. Place and height must match exactly. The width may be
    // larger for labels, except for letzter_Gang, which must keep its 23 pixels.
    void mainStartState() {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        showMain();
        auto* w = main().centralWidget()->findChild<QWidget*>(control);
        QVERIFY2(w, qPrintable(control));
        QCOMPARE(w->isVisible(), visible);
        QVERIFY(w->isEnabled());
        QCOMPARE(textOf(w), text);
        QCOMPARE(w->pos(), geometry.topLeft());
        QCOMPARE(w->height(), geometry.height());
        // Labels keep their place and may grow to the right for a wider font.
        if (qobject_cast<QLabel*>(w) && control != "letzter_Gang")
            QVERIFY(w->width() >= geometry.width());
        else
            QCOMPARE(w->width(), geometry.width());
    }

    // Checks the frame around the controls: title, colour, fixed size, and the menus with their
    // order and shortcuts.
    void mainWindow() {
        showMain();
        QCOMPARE(main().windowTitle(), QStringLiteral("Korvanta"));
        QCOMPARE(main().centralWidget()->size(), QSize(249, 355));
        QCOMPARE(main().centralWidget()->palette().color(QPalette::Window), QColor(10, 10, 10));
        // The 355 pixels are the central area alone. The menu bar's height depends on style and
        // font, so it is read from the window and added rather than written as a number.
        QCOMPARE(main().size(), QSize(249, 355 + main().menuBar()->height()));
        // Equal minimum and maximum sizes mean that the player cannot resize the window.
        QCOMPARE(main().minimumSize(), main().maximumSize());
        // Menus in order; "Gänge" is not in the menu bar.
        QStringList bar;
        for (QAction* a : main().menuBar()->actions()) bar << a->text();
        QCOMPARE(bar, QStringList({"Programm", "?"}));
        QStringList programm;
        for (QAction* a : main().Programm->actions()) programm << (a->isSeparator() ? "-" : a->text());
        // "Lenkrad einrichten" is absent here. In WheelWindowTest, where setWheelWindow() is
        // called on the main window, the same menu lists it between "Einstellungen" and "Beenden".
        QCOMPARE(programm, QStringList({"Funktionstest", "Gang abgleichen", "-", "Einstellungen", "Beenden"}));
        QCOMPARE(main().Beenden->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        QStringList test;
        for (QAction* a : main().Funktionstest->actions()) test << a->text();
        QCOMPARE(test, QStringList({"starten", "beenden"}));
        QStringList gears;
        for (QAction* a : main().Gaenge->actions())
            gears << (a->isSeparator() ? "-" : a->text() + " [" + a->shortcut().toString() + "]");
        // Each entry is compared with its shortcut in brackets, because these actions are what the
        // keys trigger in shortcuts(): a letter or digit picks a gear, A and Y step up and down.
        QCOMPARE(gears, QStringList({"R [R]", "N [N]", "1 [1]", "2 [2]", "3 [3]", "4 [4]", "5 [5]",
                                     "6 [6]", "-", "Hochschalten [A]", "Runterschalten [Y]"}));
        QStringList help;
        for (QAction* a : main().Fragezeichen->actions()) help << a->text();
        QCOMPARE(help, QStringList({"Hilfe", "Prüfen", "Über..."}));
        QVERIFY(!settings().isVisible());
    }

    // The four key methods start ticked but locked, and so do the two key fields with F4 and F3,
    // until CB_user is ticked. The last column is 1 for ticked, 0 for unticked and -1 for a
    // control that is no check box, which makes the test skip that comparison.
    void settingsStartState_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("checked");  // -1: not a check box
        QTest::newRow("Shape1") << "Shape1" << QRect(0, 0, 349, 57) << "" << true << -1;
        QTest::newRow("Label1") << "Label1" << QRect(8, 16, 125, 25) << "Einstellungen" << true << -1;
        QTest::newRow("Label2") << "Label2" << QRect(8, 72, 179, 13) << "Emulationsmethode auswählen:" << true << -1;
        QTest::newRow("CB_dinput") << "CB_dinput" << QRect(20, 106, 157, 17) << "DirectX Input (empfohlen)" << false << 1;
        QTest::newRow("CB_PostKey") << "CB_PostKey" << QRect(20, 137, 97, 17) << "PostKeyEx32" << false << 1;
        QTest::newRow("CB_Keybd") << "CB_Keybd" << QRect(20, 168, 157, 17) << "Pascal Keybd Event" << false << 1;
        QTest::newRow("CB_PostMessage") << "CB_PostMessage" << QRect(20, 200, 97, 17) << "PostMessage" << false << 1;
        QTest::newRow("CB_Arduino") << "CB_Arduino" << QRect(20, 232, 174, 17) << "Arduino micro / Leonardo" << true << 0;
        QTest::newRow("Label3") << "Label3" << QRect(200, 96, 40, 13) << "Hinweis:" << true << -1;
        QTest::newRow("Label4") << "Label4" << QRect(200, 115, 142, 102)
                                << "Die Emulationsmethode kann geändert werden, wenn das Programm, das Sie "
                                   "steuern möchten auf keine Steuerbefehle reagiert. DirectX Input sollte "
                                   "für Spiele dennoch standardmäßig aktiviert sein." << true << -1;
        QTest::newRow("CB_user") << "CB_user" << QRect(200, 232, 142, 17) << "Benutzerdefiniert" << true << 0;
        QTest::newRow("Label5") << "Label5" << QRect(8, 264, 137, 13) << "Tastenbelegung ändern:" << true << -1;
        QTest::newRow("Label6") << "Label6" << QRect(20, 283, 68, 13) << "Hochschalten:" << true << -1;
        QTest::newRow("Hochschalttaste") << "Hochschalttaste" << QRect(103, 283, 53, 19) << "F4" << false << -1;
        QTest::newRow("Label7") << "Label7" << QRect(20, 308, 77, 13) << "Runterschalten:" << true << -1;
        QTest::newRow("Runterschalttaste") << "Runterschalttaste" << QRect(103, 308, 53, 19) << "F3" << false << -1;
        QTest::newRow("Label8") << "Label8" << QRect(200, 264, 40, 13) << "Hinweis:" << true << -1;
        QTest::newRow("Label9") << "Label9" << QRect(200, 283, 142, 99)
                                << "Ändern Sie die Tasten, die zum Hoch- und Runterschalten emuliert werden "
                                   "sollen, falls die Tastenbelegungen nicht im Spiel geändert werden können."
                                << true << -1;
        QTest::newRow("Label10") << "Label10" << QRect(8, 333, 176, 13) << "COM-Port ändern (für Arduino):" << true << -1;
        QTest::newRow("Label11") << "Label11" << QRect(20, 352, 51, 13) << "COM-Port:" << true << -1;
        QTest::newRow("COMPort") << "COMPort" << QRect(103, 352, 53, 21) << "1" << true << -1;
        QTest::newRow("Shape2") << "Shape2" << QRect(0, 388, 349, 57) << "" << true << -1;
        // The text is compared as stored, so it includes the ampersand that marks the button's
        // access key.
        QTest::newRow("Button1") << "Button1" << QRect(245, 403, 89, 25) << "&OK" << true << -1;
    }
    // Both windows are opened because visibility is checked for each control. The geometry rules
    // differ by kind: a wrapped label keeps its width and may grow in height, a single line keeps
    // its height and may grow in width, and the rest must match exactly.
    void settingsStartState() {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(int, checked);
        showMain();
        showSettings();
        auto* w = settings().findChild<QWidget*>(control);
        QVERIFY2(w, qPrintable(control));
        QVERIFY(w->isVisible());
        QCOMPARE(w->isEnabled(), enabled);
        QCOMPARE(textOf(w), text);
        if (checked >= 0) QCOMPARE(qobject_cast<QCheckBox*>(w)->isChecked(), checked == 1);
        QCOMPARE(w->pos(), geometry.topLeft());
        // Labels keep their place; one line grows to the right, wrapped text downwards.
        auto* l = qobject_cast<QLabel*>(w);
        if (l && l->wordWrap()) {
            QCOMPARE(w->width(), geometry.width());
            QVERIFY(w->height() >= geometry.height());
            // The table's height is a minimum taken for one font. A wider font can need more
            // lines, so the label is also asked what height its text takes at this width;
            // otherwise cut-off text would pass.
            QVERIFY(w->height() >= l->heightForWidth(w->width()));
        } else if (l) {
            QVERIFY(w->width() >= geometry.width());
            QCOMPARE(w->height(), geometry.height());
        } else {
            QCOMPARE(w->size(), geometry.size());
        }
    }

    void settingsWindow() {
        QCOMPARE(settings().windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(settings().size(), QSize(350, 443));
        QVERIFY(settings().windowFlags().testFlag(Qt::Tool));
        QVERIFY(!settings().isVisible());
        showMain();
        showSettings();
        QVERIFY(settings().isVisible());
        // The main window stays usable: the window is modeless.
        QVERIFY(!settings().isModal());
        // The settings as the shift actions read them.
        const korvanta::EmulationSettings& s = settings();
        // Read through the EmulationSettings interface: the four key methods are on and the
        // Arduino is off, the same state that settingsStartState() sees in the boxes.
        QVERIFY(!s.Arduino() && s.DirectXInput() && s.PostKeyEx32() && s.Keybd() && s.PostMessage());
        QCOMPARE(s.COMPort(), std::string("1"));
        QTest::mouseClick(settings().Button1, Qt::LeftButton);
        QVERIFY(!settings().isVisible());
        // Closing with the button hides the window but leaves its values readable, so shifts made
        // afterwards still get the port.
        QCOMPARE(s.COMPort(), std::string("1"));
    }

    // Walks the focus with Tab and records where it lands. There are ten focus stops, so the start
    // plus ten presses gives eleven names; the last one is Button1 again, which proves that the
    // chain closes.
    void tabOrder() {
        showMain();
        showSettings();
        // Unlocks the four methods and the two key fields, so they take the focus; Tab passes
        // through a key field instead of becoming its key.
        settings().CB_user->setChecked(true);
        settings().Button1->setFocus();
        QStringList order{settings().focusWidget()->objectName()};
        for (int i = 0; i < 10; ++i) {
            // The focused widget is asked for anew on each pass, because the key has to go to the
            // control that the previous Tab reached.
            QTest::keyClick(settings().focusWidget(), Qt::Key_Tab);
            order << settings().focusWidget()->objectName();
        }
        QCOMPARE(order, QStringList({"Button1", "CB_user", "CB_dinput", "CB_PostKey", "CB_Keybd",
                                     "CB_PostMessage", "Hochschalttaste", "Runterschalttaste",
                                     "CB_Arduino", "COMPort", "Button1"}));
        // The Tab that passed through this field was not recorded as its new shift key.
        QCOMPARE(settings().Hochschalttaste->keySequence().toString(), QStringLiteral("F4"));
    }

    // Keys act like the lever: prepared by keys, then one key; shifts counted at the keyboard.
    void shortcuts_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<char>("key");
        QTest::addColumn<bool>("inSettings");
        QTest::addColumn<QString>("gear");
        QTest::addColumn<int>("ups");
        QTest::addColumn<int>("downs");
        // The gears form the chain R N 1 2 3 4 5 6. A move to the next place sends one up, a move
        // to the place before sends one down, and a longer jump or the same gear sends nothing. So
        // 2 to 3 is one up, N to R is one down, and 2 to 6 is neither.
        QTest::newRow("3 from 2") << "2" << '3' << false << "3" << 1 << 0;
        QTest::newRow("3 from 4") << "4" << '3' << false << "3" << 0 << 1;
        QTest::newRow("3 from N") << "" << '3' << false << "3" << 0 << 0;
        QTest::newRow("3 from 3") << "3" << '3' << false << "3" << 0 << 0;
        QTest::newRow("1 from N") << "" << '1' << false << "1" << 1 << 0;
        QTest::newRow("2 from 1") << "1" << '2' << false << "2" << 1 << 0;
        QTest::newRow("4 from 5") << "5" << '4' << false << "4" << 0 << 1;
        QTest::newRow("5 from 4") << "4" << '5' << false << "5" << 1 << 0;
        QTest::newRow("6 from 5") << "5" << '6' << false << "6" << 1 << 0;
        QTest::newRow("6 from 2") << "2" << '6' << false << "6" << 0 << 0;
        QTest::newRow("R from N") << "" << 'R' << false << "R" << 0 << 1;
        QTest::newRow("N from R") << "R" << 'N' << false << "N" << 1 << 0;
        QTest::newRow("N from 1") << "1" << 'N' << false << "N" << 0 << 1;
        QTest::newRow("R from 6") << "6" << 'R' << false << "R" << 0 << 0;
        QTest::newRow("A from N") << "" << 'A' << false << "1" << 1 << 0;
        QTest::newRow("A from R") << "R" << 'A' << false << "N" << 1 << 0;
        // A and Y at the ends of the chain: there is no gear beyond 6 or below R, so the gear
        // stays and nothing is sent.
        QTest::newRow("A at 6") << "6" << 'A' << false << "6" << 0 << 0;
        QTest::newRow("Y from N") << "" << 'Y' << false << "R" << 0 << 1;
        QTest::newRow("Y from 6") << "6" << 'Y' << false << "5" << 0 << 1;
        QTest::newRow("Y at R") << "R" << 'Y' << false << "R" << 0 << 0;
        // The same keys have to work while the settings window is the active one.
        QTest::newRow("settings in front: 3 from 2") << "2" << '3' << true << "3" << 1 << 0;
        QTest::newRow("settings in front: Y from 4") << "4" << 'Y' << true << "3" << 0 << 1;
        QTest::newRow("settings in front: R from N") << "" << 'R' << true << "R" << 0 << 1;
    }
    void shortcuts() {
        QFETCH(QString, before);
        QFETCH(char, key);
        QFETCH(bool, inSettings);
        QFETCH(QString, gear);
        QFETCH(int, ups);
        QFETCH(int, downs);
        showMain();
        QWidget* where = &main();
        if (inSettings) {
            showSettings();
            settings().CB_user->setFocus();
            where = settings().CB_user;
        }
        // Reaches the starting gear with real key presses. The rows use at most one key, and an
        // empty string stays in neutral, which the next check relies on.
        for (QChar c : before) press(where, c.toLatin1());
        QCOMPARE(QString::fromStdString(rig->state().akt_Gang), before.isEmpty() ? "N" : before);
        // The preparation can send shifts itself, so the test counts from here. In "2 from 1" the
        // step from N to 1 is already one up; key 2 makes it two, and the difference is the
        // expected one.
        const int upsBefore = rig->ups(), downsBefore = rig->downs();
        const korvanta::GearState was = rig->state();
        press(where, key);
        QCOMPARE(QString::fromStdString(rig->state().akt_Gang), gear);
        QCOMPARE(rig->ups() - upsBefore, ups);
        QCOMPARE(rig->downs() - downsBefore, downs);
        // The window shows the model.
        QCOMPARE(main().akt_Gang->text(), gear);
        QCOMPARE(main().letzter_Gang->text(), QString::fromStdString(rig->state().letzter_Gang));
        QCOMPARE(main().hochgeschaltet->isVisible(), rig->state().hochgeschaltet);
        QCOMPARE(main().runtergeschaltet->isVisible(), rig->state().runtergeschaltet);
        // A step key at the end of the chain must leave the whole state as it was, including the
        // last gear and the arrows, not just the current gear.
        if (ups + downs == 0 && (key == 'A' || key == 'Y')) QCOMPARE(rig->state(), was);
    }

    // While the port field has the focus, digits belong to it and must not select gears. The field
    // holds two characters and digits alone: 2, 3, 4 gives "23", and Backspace followed by x
    // leaves "2".
    void digitStaysInComPort() {
        showMain();
        showSettings();
        settings().COMPortEdit->setFocus();
        settings().COMPortEdit->clear();
        QTest::keyClick(settings().COMPortEdit, '2');
        QTest::keyClick(settings().COMPortEdit, '3');
        QTest::keyClick(settings().COMPortEdit, '4');  // at most two digits
        QCOMPARE(settings().COMPortEdit->text(), QStringLiteral("23"));
        QTest::keyClick(settings().COMPortEdit, Qt::Key_Backspace);
        QTest::keyClick(settings().COMPortEdit, 'x');  // digits only
        QCOMPARE(settings().COMPortEdit->text(), QStringLiteral("2"));
        // Gear, last gear and both shift counts are checked, so a shortcut that fired and was then
        // undone would still be noticed.
        QCOMPARE(rig->state().akt_Gang, std::string("N"));
        QCOMPARE(rig->state().letzter_Gang, std::string(" "));
        QCOMPARE(rig->ups() + rig->downs(), 0);
        // Elsewhere in the same window the digit is a gear again.
        settings().CB_Arduino->setFocus();
        QTest::keyClick(settings().CB_Arduino, '1');
        QCOMPARE(rig->state().akt_Gang, std::string("1"));
        QCOMPARE(rig->ups(), 1);
    }

    // A key pressed in an open error box must not shift. The same key is pressed again after
    // closing it and then does select gear 1, which shows that the box held it back and not a dead
    // shortcut.
    void noShortcutWhileMessageBoxOpen() {
        showMain();
        korvanta::ui::showErrorLater("Fehler");
        // showErrorLater() only queues the box; it appears when the event loop runs.
        QCoreApplication::processEvents();
        QWidget* box = errorBox();
        QVERIFY(box);
        QTest::keyClick(box, '1');
        QCOMPARE(rig->state().akt_Gang, std::string("N"));
        closeErrorBoxes();
        // The main window is made active again before the second key press, as the shortcut needs
        // an active window.
        QApplication::setActiveWindow(&main());
        QTest::keyClick(&main(), '1');
        QCOMPARE(rig->state().akt_Gang, std::string("1"));
    }

    // The final states of the six check boxes (checked, enabled) after the clicks of a row.
    void settingsRules_data() {
        // Each row lists the boxes to click, in order. The states use two characters per box: "c"
        // for checked and "e" for enabled, with "-" where that is not so. "c-" is therefore ticked
        // but locked, and "-e" is free but unticked.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("states");  // dinput PostKey Keybd PostMessage Arduino user: ce
        QTest::addColumn<QString>("arduinoText");
        QTest::addColumn<bool>("testMenu");
        QTest::newRow("default") << QStringList{} << "c- c- c- c- -e -e" << "Arduino micro / Leonardo" << true;
        QTest::newRow("custom on") << QStringList{"CB_user"} << "ce ce ce ce -e ce" << "Arduino micro / Leonardo" << true;
        QTest::newRow("custom on and off") << QStringList{"CB_user", "CB_user"} << "c- c- c- c- -e -e"
                                           << "Arduino micro / Leonardo" << true;
        // Unticking CB_user locks the four methods again but does not restore their ticks:
        // PostMessage stays off.
        QTest::newRow("custom, untick PostMessage, off") << QStringList{"CB_user", "CB_PostMessage", "CB_user"}
                                                         << "c- c- c- -- -e -e" << "Arduino micro / Leonardo" << true;
        QTest::newRow("Arduino from default") << QStringList{"CB_Arduino"} << "-e -e -e -e c- c-"
                                              << "Arduino (zum entfernen neustarten)" << false;
        // Choosing the Arduino clears the four methods in both this row and the one above, but
        // here, after CB_user had unlocked them, they end up locked, while from the default they
        // end up unlocked. In both cases the Arduino and CB_user boxes are left ticked and locked.
        QTest::newRow("Arduino after custom") << QStringList{"CB_user", "CB_Arduino"} << "-- -- -- -- c- c-"
                                              << "Arduino (zum entfernen neustarten)" << false;
        // A key method can be ticked again beside the Arduino; conversionErrorBox() uses that
        // combination.
        QTest::newRow("Arduino, then a key method again") << QStringList{"CB_Arduino", "CB_Keybd"}
                                                          << "-e -e ce -e c- c-" << "Arduino (zum entfernen neustarten)" << false;
    }
    void settingsRules() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, states);
        QFETCH(QString, arduinoText);
        QFETCH(bool, testMenu);
        showMain();
        showSettings();
        for (const QString& name : clicks) {
            auto* box = settings().findChild<QCheckBox*>(name);
            // A click on a disabled box would be ignored and the row would then fail with a
            // misleading state, so the box must be found and enabled at each step.
            QVERIFY(box && box->isEnabled());
            // Aims near the left edge, where the tick mark is. Depending on the style a check box
            // reacts only on its mark and text, so the middle of a wide box can miss.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        }
        const QList<QCheckBox*> boxes{settings().CB_dinput, settings().CB_PostKey, settings().CB_Keybd,
                                      settings().CB_PostMessage, settings().CB_Arduino, settings().CB_user};
        QStringList seen;
        for (QCheckBox* b : boxes)
            seen << QString(b->isChecked() ? "c" : "-") + (b->isEnabled() ? "e" : "-");
        QCOMPARE(seen.join(' '), states);
        QCOMPARE(settings().CB_Arduino->text(), arduinoText);
        QCOMPARE(main().Funktionstest->menuAction()->isEnabled(), testMenu);
        // The settings the shift actions read are the controls.
        QCOMPARE(settings().Arduino(), settings().CB_Arduino->isChecked());
        QCOMPARE(settings().PostMessage(), settings().CB_PostMessage->isChecked());
        QCOMPARE(settings().DirectXInput(), settings().CB_dinput->isChecked());
    }

    void conversionErrorBox() {
        showMain();
        showSettings();
        QTest::mouseClick(settings().CB_Arduino, Qt::LeftButton, {}, QPoint(8, 8));
        settings().COMPortEdit->clear();
        settings().CB_dinput->setChecked(true);  // a key method on: the error must stop it too
        QApplication::setActiveWindow(&main());
        QTest::keyClick(&main(), '1');
        // The box opens after the failing command has finished.
        QVERIFY(!errorBox());
        QCOMPARE(rig->state().akt_Gang, std::string("1"));
        QVERIFY(main().hochgeschaltet->isVisible());  // the arrow stays: its timer was not enabled
        QVERIFY(!rig->form1->engine().arrowTimerRunning());
        QVERIFY(main().notConnected->isVisible());     // the selection ended early
        QVERIFY(rig->noKeyEvents());
        QCOMPARE(rig->comm.count(korvanta::test::CommOp::CreateFileW), std::size_t{0});
        QCoreApplication::processEvents();
        auto* box = qobject_cast<QMessageBox*>(errorBox());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Korvanta"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->text(), QStringLiteral("'' ist kein gültiger Integer-Wert."));
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box->isModal());
        // The timers go on behind the box.
        rig->time.advance(100);
        closeErrorBoxes();
        // The next selection works as usual; with a port number the port is tried.
        settings().COMPortEdit->setText(QStringLiteral("3"));
        QApplication::setActiveWindow(&main());
        QTest::keyClick(&main(), '2');
        QCoreApplication::processEvents();
        QVERIFY(!errorBox());
        QCOMPARE(rig->comm.count(korvanta::test::CommOp::CreateFileW), std::size_t{1});
        QCOMPARE(rig->ups(), 1);
        QVERIFY(main().Connected->isVisible());
    }

    void functionTestOffAfterArduino() {
        showMain();
        main().starten->trigger();
        rig->time.advance(2000);
        QCOMPARE(rig->state().akt_Gang, std::string("1"));
        settings().CB_Arduino->click();
        QVERIFY(!rig->form1->engine().functionTestRunning());
        QVERIFY(!main().Funktionstest->menuAction()->isEnabled());
        settings().COMPortEdit->setText(QStringLiteral("4"));
        rig->time.advance(6000);
        QCOMPARE(rig->state().akt_Gang, std::string("1"));
        QCOMPARE(rig->comm.count(korvanta::test::CommOp::CreateFileW), std::size_t{0});
    }

    // A press-only method holds its key until the next shift; choosing the Arduino (which ticks
    // the key methods off) or ticking one off lets it go at once, not when Korvanta ends.
    void keyMethodTickedOffLetsGoOfItsKey_data() {
        QTest::addColumn<QString>("box");
        QTest::newRow("Arduino chosen") << "CB_Arduino";
        QTest::newRow("Keybd ticked off") << "CB_Keybd";
    }
    void keyMethodTickedOffLetsGoOfItsKey() {
        QFETCH(QString, box);
        showMain();
        // Has to come first: the methods are locked until CB_user is ticked, and click() does
        // nothing on a disabled box.
        settings().CB_user->click();
        for (QCheckBox* method : {settings().CB_dinput, settings().CB_PostKey, settings().CB_PostMessage})
            method->click();  // only Keybd: a press that nothing releases
        // From N to 1 is one step up, so Keybd presses its key and keeps it held.
        main().Gang_1->trigger();
        const int before = rig->input.heldKeysReleased;
        settings().findChild<QCheckBox*>(box)->click();
        // Compared with the count taken just before the click, because earlier steps may have
        // released keys too. Exactly one release must come from the click itself.
        QCOMPARE(rig->input.heldKeysReleased, before + 1);
    }

    void functionTest() {
        showMain();
        main().starten->trigger();
        struct Step { std::int64_t at; const char* gear; int ups; int downs; };
        const Step steps[] = {{1999, "N", 0, 0}, {2000, "1", 1, 0}, {4000, "2", 2, 0}, {12000, "6", 6, 0},
                              {14000, "5", 6, 1}, {16000, "6", 7, 1}, {17999, "6", 7, 1}};
        for (const Step& s : steps) {
            rig->time.advance(s.at - rig->time.now());
            QCOMPARE(rig->state().akt_Gang, std::string(s.gear));
            QCOMPARE(rig->ups(), s.ups);
            QCOMPARE(rig->downs(), s.downs);
        }
        QVERIFY(main().Testrun->isVisible());
        QVERIFY(!main().Connected->isVisible());
        QVERIFY(!main().notConnected->isVisible());
        QVERIFY(!main().notConnected2->isVisible());

        main().beenden->trigger();
        QVERIFY(!main().Testrun->isVisible());
        QVERIFY(main().notConnected->isVisible());
        QVERIFY(main().notConnected2->isVisible());
        QVERIFY(!rig->form1->engine().functionTestRunning());
        // The neutral watch runs again: the lever in neutral is registered within 2 s.
        QVERIFY(rig->form1->engine().neutralWatchRunning());
        rig->time.advance(2000);
        QCOMPARE(rig->state().akt_Gang, std::string("N"));
        QCOMPARE(rig->state().letzter_Gang, std::string("6"));
        // The lever moves: the next poll tick selects its gear, the window shows it.
        rig->lever.engage(korvanta::Gear::G1);
        rig->time.advance(10);
        QCOMPARE(main().akt_Gang->text(), QStringLiteral("1"));
        QVERIFY(main().Connected->isVisible());
        QVERIFY(!main().notConnected->isVisible());
        QCOMPARE(rig->ups(), 8);
    }

    // Follows one lever movement from the poll to the end of the arrow. The poll at 10 ms selects
    // gear 1 and the action waits 100 ms, which gives 110. The arrow is still there at 359 and
    // gone at 360.
    void leverAndArrows() {
        showMain();
        rig->lever.engage(korvanta::Gear::G1);
        rig->time.advance(10);
        QVERIFY(main().kn_1->isVisible());
        QVERIFY(!main().kn_n->isVisible());
        QVERIFY(main().hochgeschaltet->isVisible());
        // The action waited 100 ms; the arrow goes 250 ms after the action returned.
        QCOMPARE(rig->time.now(), std::int64_t{110});
        rig->time.advance(249);
        QVERIFY(main().hochgeschaltet->isVisible());
        rig->time.advance(1);
        QVERIFY(!main().hochgeschaltet->isVisible());
        QCOMPARE(main().akt_Gang->text(), QStringLiteral("1"));
        QCOMPARE(main().vor_Gang->text(), QStringLiteral("N"));
        QCOMPARE(main().nae_Gang->text(), QStringLiteral("2"));
        // The last gear already names the gear just selected, not the one that was left, which was
        // N.
        QCOMPARE(main().letzter_Gang->text(), QStringLiteral("1"));
        QCOMPARE(rig->ups(), 1);
    }

    void settingsShownByMenu() {
        showMain();
        main().Einstellungen->trigger();
        QVERIFY(settings().isVisible());
        const QPoint where = settings().pos();
        // Choosing the entry while the window is open must neither hide it nor move it.
        main().Einstellungen->trigger();
        QVERIFY(settings().isVisible());
        QCOMPARE(settings().pos(), where);
        settings().Button1->click();
        QVERIFY(!settings().isVisible());
        QVERIFY(main().isVisible());
    }

    void helpAndAbout() {
        showMain();
        QString about, aboutTitle;
        // "Hilfe" opens the guide as a window of its own, not modal; a second click brings the
        // same window back.
        main().Hilfe->trigger();
        // The help window is a child of the main window and is looked up after the first click.
        // The pointer is used again below, so closing the window must hide it and not delete it.
        auto* help = main().findChild<korvanta::ui::HelpWindow*>();
        QVERIFY(help && help->isVisible());
        QVERIFY(!help->isModal());
        QCOMPARE(help->windowTitle(), QStringLiteral("Hilfe"));
        // This is the guide's markup source, not the displayed text, so the expected parts contain
        // tags and escaped quotation marks.
        const QString guide = help->Anleitung->text();
        for (const char* part : {"H-Schalthebel", "Erste Schritte", "Funktionstest", "Prüfen", "Einstellungen",
                                 "Emulationsmethoden", "PostMessage&quot;: erreicht nur Korvantas eigenes Fenster",
                                 "Korvanta-Team", "<ol>", "<li>"})
            QVERIFY2(guide.contains(QString::fromUtf8(part)), part);
#ifdef __linux__
        QVERIFY(guide.contains("sudo udevadm control --reload-rules &amp;&amp; sudo modprobe uinput"));
#endif
        help->close();
        main().Hilfe->trigger();
        // Still a single help window after the second click: the first one was shown again and no
        // other was made.
        QCOMPARE(main().findChildren<korvanta::ui::HelpWindow*>().size(), 1);
        QVERIFY(help->isVisible());
        help->close();
        // Copies the texts while the box is open, as they are needed after it has closed.
        // Capturing by reference works because the trigger below does not return before the box
        // has closed.
        onNextModalBox([&](QMessageBox* box) { about = box->text(); aboutTitle = box->windowTitle(); });
        main().Ueber->trigger();
        for (const char* part : {"Korvanta", "das Korvanta-Team", "2026", "SDL2", "zlib", "Qt 6", "LGPL v3"})
            QVERIFY2(about.contains(QString::fromUtf8(part)), part);
        QVERIFY(!about.contains("DxJoystick"));
        QVERIFY(!about.contains("WinSoft"));
    }

    // A Qt timer's handler that throws reaches the error handler; the timer goes on.
    void qtTimerErrorsReachTheHandler() {
        std::vector<std::string> errors;
        korvanta::platform::QtTimerFactory timers([&](const std::string& m) { errors.push_back(m); });
        // Interval 0 ticks on each pass of the event loop. The timer starts enabled, but no pass
        // happens before the handler is set below, so no tick is lost.
        const auto timer = timers.createTimer(0, true);
        QVERIFY(timer->enabled());
        QCOMPARE(timer->interval(), 0);
        int ticks = 0;
        timer->setOnTimer([&] {
            // Switches the timer off before the throw, since nothing after the throw would run.
            // That limits the test to exactly two errors.
            if (++ticks == 2) timer->setEnabled(false);
            throw std::runtime_error("Tick " + std::to_string(ticks));
        });
        timer->setEnabled(true);  // already running: stays as it is
        // Runs the event loop until the second tick has switched the timer off, for at most one
        // second.
        QVERIFY(QTest::qWaitFor([&] { return !timer->enabled(); }, 1000));
        QCOMPARE(errors, (std::vector<std::string>{"Tick 1", "Tick 2"}));
    }

    void beendenEndsWhileTestRuns() {
        showMain();
        main().starten->trigger();
        // Queued before exec(), which blocks: the action then runs inside the loop and ends it.
        // Without it the test would never return.
        QTimer::singleShot(0, main().Beenden, &QAction::trigger);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!main().isVisible());
    }
};

// Supplies main() with a QApplication, which the windows need, and runs the slots of the class.
QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
