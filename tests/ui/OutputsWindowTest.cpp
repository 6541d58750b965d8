// The window "Weitere Ausgaben" over the engine, with a controller factory that records what the
// engine makes of it, and the choices stored and restored through a real settings file.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "ui/ErrorBox.h"
#include "ui/PlayerChoices.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "tests/ui/UiRig.h"
#include "ui/OutputsWindow.h"
#include "tests/support/NoControllers.h"

namespace {

using korvanta::test::InputOp;

// What the engine did with the controllers its factory made.
struct ControllerLog {
    // Raised by the constructor and the destructor of LoggedController, so made minus gone is the
    // number of controllers alive at that moment.
    int made = 0, gone = 0;
    std::vector<char> presses;  // 'u' up, 'd' down
    bool opens = true;          // false: as when /dev/uinput cannot be written
};

class LoggedController final : public korvanta::platform::ControllerDevice {
public:
    explicit LoggedController(ControllerLog& log) : log_(log) { ++log_.made; }
    ~LoggedController() override { ++log_.gone; }
    void setButton(korvanta::ShiftButton button, bool down) override {
        if (down) log_.presses.push_back(button == korvanta::ShiftButton::Up ? 'u' : 'd');
    }
    bool active() const override { return log_.opens; }
    std::string status() const override { return log_.opens ? "uinput (/dev/input/event9)" : "keine (kein Zugriff)"; }
    std::string notice() const override { return log_.opens ? "" : "Kein Zugriff auf /dev/uinput."; }

private:
    ControllerLog& log_;
};

// One run of the application's windows over the store in `file`.
struct Run {
    korvanta::test::NoControllers controllers;
    korvanta::ui::ChoiceStore store;
    korvanta::ui::PlayerChoices choices;
    korvanta::test::UiRig rig;
    korvanta::test::VirtualTime& time = rig.time;
    korvanta::test::RecordingInput& input = rig.input;
    std::unique_ptr<korvanta::Engine>& engine = rig.engine;
    std::unique_ptr<TForm1>& form1 = rig.form1;
    TForm2* form2 = rig.form2;
    OutputsWindow* form4 = nullptr;

    // No wheel; `withFactory`: this host can make the virtual controller.
    Run(ControllerLog& log, const QString& file, bool withFactory = true)
        : store(file), choices(store, controllers),
          rig({.device = [](korvanta::test::FakeLever&) { return std::unique_ptr<korvanta::ButtonRead>(); },
               .controllerDevice = withFactory ? std::function<std::unique_ptr<korvanta::platform::ControllerDevice>()>(
                                                   [&log] { return std::make_unique<LoggedController>(log); })
                                             : nullptr}) {
        form4 = new OutputsWindow(*engine, *form2, form1.get());
        form1->setOutputsWindow(form4);
        choices.attachOutputs(*form4);
    }
    void shiftUp() { form1->Hochschalten1->trigger(); }
    void shiftDown() { form1->Runterschalten1->trigger(); }
    // Key releases with a virtual key: the PostMessage method's and the one after each shift.
    int keyReleases() const {
        int n = 0;
        for (const auto& c : input.calls())
            n += c.op == InputOp::keybd_event && c.vk != 0 && (c.flags & korvanta::platform::KEYEVENTF_KEYUP);
        return n;
    }
};

QList<QMessageBox*> notices() {
    QList<QMessageBox*> out;
    // The boxes are reachable only through the application's list of top-level widgets; the object
    // name keeps other message boxes out of the count.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "ControllerNotice") out << box;
    return out;
}

}  // namespace

class OutputsWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The same path for the whole test object, which is what lets a second Run find the choices of
    // the first.
    QString file() const { return dir.filePath(QStringLiteral("korvanta.conf")); }

private slots:
    // Qt Test runs this after each test function, when its Run is already gone. Without it a
    // leftover notice would be counted by the next test, and stored choices would be ticked at its
    // start.
    void cleanup() {
        for (QMessageBox* box : notices()) delete box;
        QFile::remove(file());
    }

    void theMenuOpensItAfterEinstellungenWithEveryChoiceOff() {
        ControllerLog log;
        Run run(log, file());
        QStringList programm;
        // A separator has no caption of its own, so it is written as "-" to let the list check its
        // position as well.
        for (QAction* a : run.form1->Programm->actions()) programm << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(programm, QStringList({"Funktionstest", "Gang abgleichen", "-", "Einstellungen", "Weitere Ausgaben", "Beenden"}));
        run.form1->WeitereAusgaben->trigger();
        QVERIFY(run.form4->isVisible());
        QCOMPARE(run.form4->windowTitle(), QStringLiteral("Weitere Ausgaben"));
        QCOMPARE(run.form4->CB_Controller->text(), QStringLiteral("Controller-Tasten"));
        QCOMPARE(run.form4->CB_ArduinoController->text(), QStringLiteral("Arduino als Controller"));
        QCOMPARE(run.form4->CB_Loslassen->text(), QStringLiteral("Taste nach jeder Schaltung loslassen"));
        for (QCheckBox* box : {run.form4->CB_Controller, run.form4->CB_ArduinoController, run.form4->CB_Loslassen})
            QVERIFY2(!box->isChecked(), qPrintable(box->text()));
        for (QLabel* line : {run.form4->ControllerText, run.form4->ArduinoControllerText, run.form4->LoslassenText})
            QVERIFY(!line->text().isEmpty());
        QCOMPARE(log.made, 0);  // no device until chosen
        // "Arduino als Controller" only means something with the Arduino ticked.
        QVERIFY(!run.form4->CB_ArduinoController->isEnabled());
        // The box in the other window must follow this click at once; nothing is reopened in
        // between.
        run.form2->CB_Arduino->click();
        QVERIFY(run.form4->CB_ArduinoController->isEnabled());
    }

    void tickingMakesTheControllerAndUntickingRemovesIt() {
        ControllerLog log;
        Run run(log, file());
        run.shiftUp();
        QVERIFY(log.presses.empty());
        run.form4->CB_Controller->click();
        QCOMPARE(log.made, 1);
        QVERIFY(run.form4->ControllerStatus->text().contains(QStringLiteral("/dev/input/event9")));
        run.shiftUp();
        run.shiftDown();
        run.time.advance(200);  // the second press waits for its gap
        QCOMPARE(log.presses, (std::vector<char>{'u', 'd'}));
        run.form4->CB_Controller->click();
        QCOMPARE(log.gone, 1);
        QVERIFY(!run.engine->controller());
        run.shiftUp();
        QCOMPARE(log.presses.size(), 2u);
        run.form4->CB_Controller->click();
        QCOMPARE(log.made, 2);
        run.form1.reset();
        run.engine.reset();  // Korvanta ends
        QCOMPARE(log.gone, 2);
        QVERIFY(notices().isEmpty());
    }

    void aControllerThatCannotBeMadeIsToldOnceAndShownInTheWindow() {
        ControllerLog log;
        log.opens = false;
        Run run(log, file());
        run.form4->CB_Controller->click();
        // The notice does not have to be there when click returns, so this waits with the event
        // loop running until one appears.
        QTRY_COMPARE(notices().size(), 1);
        QCOMPARE(notices().front()->text(), QStringLiteral("Kein Zugriff auf /dev/uinput."));
        QVERIFY(run.form4->ControllerStatus->text().contains(QStringLiteral("keine (kein Zugriff)")));
        // Off and on again, which is a second failed attempt. The short wait gives a second notice
        // time to appear before the count is checked.
        run.form4->CB_Controller->click();
        run.form4->CB_Controller->click();
        QTest::qWait(20);
        QCOMPARE(notices().size(), 1);
    }

    void withoutAControllerFactoryTheChoiceIsGreyedWithTheReason() {
        ControllerLog log;
        Run run(log, file(), /*withFactory=*/false);
        QVERIFY(!run.form4->CB_Controller->isEnabled());
        QVERIFY(run.form4->ControllerStatus->text().contains(QStringLiteral("Nur unter Linux")));
    }

    void theReleaseAfterEachShiftReachesTheShiftActions() {
        ControllerLog log;
        Run run(log, file());
        run.form2->CB_user->click();  // "Benutzerdefiniert": the methods may be changed
        // Clicking a disabled box does nothing, so CB_user has to come first. The three clicks
        // untick these methods and leave only CB_dinput.
        for (QCheckBox* box : {run.form2->CB_PostKey, run.form2->CB_Keybd, run.form2->CB_PostMessage}) box->click();
        run.shiftUp();
        QCOMPARE(run.keyReleases(), 0);  // DirectX Input alone: the key stays down
        run.form4->CB_Loslassen->click();
        run.shiftUp();
        // The log of calls covers both shifts: none from the first and one from the second.
        QCOMPARE(run.keyReleases(), 1);
    }

    void theChoicesAreStoredAndTheNextRunStartsWithThem() {
        ControllerLog log;
        {
            // The inner scope ends the first run before the file is read and before the second run
            // starts.
            Run run(log, file());
            // Needed first, since CB_ArduinoController is disabled until the Arduino is ticked and
            // would ignore its click.
            run.form2->CB_Arduino->click();
            for (QCheckBox* box : {run.form4->CB_Controller, run.form4->CB_ArduinoController, run.form4->CB_Loslassen})
                box->click();
        }
        {
            // Opened separately from the application's store, and compared as text, so the test
            // fixes the key names and the written form of the values.
            QSettings stored(file(), QSettings::NativeFormat);
            for (const char* key : {"outputs/controller", "outputs/arduinoController", "outputs/releaseAfterShift"})
                QCOMPARE(stored.value(QLatin1String(key)).toString(), QStringLiteral("true"));
        }
        // Compares the two counters rather than a fixed number: whatever the first run made, none
        // of it may survive into the second.
        QCOMPARE(log.gone, log.made);
        Run again(log, file());
        QVERIFY(again.form4->CB_Controller->isChecked());
        QVERIFY(again.form4->CB_ArduinoController->isChecked());
        QVERIFY(again.form4->CB_Loslassen->isChecked());
        QVERIFY(again.engine->controller());  // made at start
        again.shiftDown();
        // Both runs share one log, and the first never shifted, so the single 'd' comes from the
        // restored controller.
        QCOMPARE(log.presses, (std::vector<char>{'d'}));
        // Unticked by the player: stored as off.
        again.form4->CB_Controller->click();
        // Read while the second run is still alive, so the choice has to be stored at the click
        // and not when the run ends.
        QSettings stored(file(), QSettings::NativeFormat);
        QCOMPARE(stored.value(QStringLiteral("outputs/controller")).toString(), QStringLiteral("false"));
    }

    void eachKeyMethodSaysWhatItDoesAlone() {
        ControllerLog log;
        Run run(log, file());
        const auto tip = [&](QCheckBox* box) { return box->toolTip(); };
        QVERIFY(tip(run.form2->CB_dinput).contains(QStringLiteral("bis zur nächsten Schaltung")));
        QVERIFY(tip(run.form2->CB_Keybd).contains(QStringLiteral("bis zur nächsten Schaltung")));
        QVERIFY(tip(run.form2->CB_dinput).contains(QStringLiteral("Taste nach jeder Schaltung loslassen")));
        QVERIFY(tip(run.form2->CB_PostKey).contains(QStringLiteral("kurzer Druck")));
        QVERIFY(tip(run.form2->CB_PostMessage).contains(QStringLiteral("nur Korvantas eigenes Fenster")));
        // The Arduino box is not a key method, so it carries no such explanation.
        QVERIFY(run.form2->CB_Arduino->toolTip().isEmpty());
    }
};

QTEST_MAIN(OutputsWindowTest)
#include "OutputsWindowTest.moc"
