// Another wheel, on a private Xvfb with real Qt timers: a wheel and a shifter that is a USB
// device of its own with other button numbers (two SDL virtual joysticks), the shifter learned
// in "Lenkrad einrichten", remembered in the settings file and used after a restart; skipped
// gears reaching a focused X window as separate presses. XTest keyboard; a temporary file as
// the store.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <SDL.h>

#include <chrono>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/linux/LinuxInput.h"
#include "platform/qt/QtTimer.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/sdl/VirtualController.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/XvfbServer.h"
#include "ui/ErrorBox.h"
#include "ui/PlayerChoices.h"
#include "platform/qt/DeviceEvents.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/WheelWindow.h"

namespace {

std::string display;  // the private Xvfb's

constexpr unsigned kF4 = 70;  // X keycodes on Xvfb
constexpr unsigned kF3 = 69;

using korvanta::test::FocusedKeyWindow;
using korvanta::test::VirtualController;

// One run of the application as Project1 builds it, with XTest on the private display.
struct App {
    explicit App(const QString& storeFile) : store(storeFile), choices(store, controllers) {
        korvanta::platform::LinuxInputOptions options;
        options.backend = korvanta::platform::linux_keys::BackendChoice::XTest;
        options.display = display;
        options.deliver = [this](korvanta::platform::WindowHandle, unsigned msg, std::uintptr_t wParam,
                                 std::intptr_t lParam) -> std::intptr_t {
            return form1 ? form1->deliverMessage(msg, wParam, lParam) : 0;
        };
        input = korvanta::platform::createLinuxInput(std::move(options));
        engine = std::make_unique<korvanta::Engine>(
            korvanta::Engine::Backends{*input, comm, korvanta::platform::systemClock(), timers,
                                       korvanta::ui::showErrorLater, korvanta::platform::deviceEventWatch(), {},
                                       &input->keys()},
            choices.openAtStart());
        form1 = std::make_unique<TForm1>(*engine, korvanta::ui::showErrorLater);
        form2 = new TForm2([this] { form1->disableFunctionTest(); }, form1.get());
        form1->setSettingsWindow(form2);
        form3 = new WheelWindow(controllers, timers, form1.get());
        form1->setWheelWindow(form3);
        choices.attach(*form1, *form2, *form3);
        form1->show();
    }
    ~App() {
        form1.reset();
        engine.reset();
    }
    const korvanta::GearState& state() const { return form1->engine().state(); }

    korvanta::platform::QtTimerFactory timers{korvanta::ui::showErrorLater};
    korvanta::test::ScriptedComm comm;  // no Arduino here
    korvanta::platform::SdlControllers controllers;
    korvanta::ui::ChoiceStore store;
    korvanta::ui::PlayerChoices choices;
    std::unique_ptr<korvanta::platform::LinuxInput> input;
    std::unique_ptr<korvanta::Engine> engine;
    std::unique_ptr<TForm1> form1;
    TForm2* form2 = nullptr;
    WheelWindow* form3 = nullptr;
};

// The add-on shifter's buttons: gears 1 … 6 on 3 … 8, R on 20.
constexpr int kShifterButton[] = {20, 3, 4, 5, 6, 7, 8};  // R, 1 … 6

}  // namespace

class WheelEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<VirtualController> wheel, shifter;
    std::unique_ptr<App> app;

    // A picture of the window as the X server shows it, for a person to look at.
    static void save(QWidget& window, const char* name) {
        QCoreApplication::processEvents();
        const QDir dir(QStringLiteral(KORVANTA_SCREENSHOT_DIR));
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        QVERIFY(window.screen()->grabWindow(window.winId()).save(dir.filePath(QString::fromLatin1(name))));
    }

    QString storeFile() const { return dir.filePath(QStringLiteral("Korvanta.conf")); }

    // Puts the shifter's lever into the gear of `button` (0: neutral).
    void shift(int button) {
        for (int b : kShifterButton) shifter->set(b, false);
        if (button) shifter->set(button, true);
    }
    // Waits, with Korvanta's timers running, until the game has seen `count` releases of `key`.
    static bool heard(FocusedKeyWindow& game, unsigned key, int count) {
        return QTest::qWaitFor([&] {
            game.readFor(std::chrono::milliseconds(0));
            return game.releases(key) == count;
        }, 2000);
    }
    bool shiftTo(int button, const char* gear) {
        shift(button);
        return QTest::qWaitFor([&] { return app->state().akt_Gang == gear; }, 1000);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        QCOMPARE(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        wheel = std::make_unique<VirtualController>("Testlenkrad", 0x1234, 0x0001, 16, 3);
        shifter = std::make_unique<VirtualController>("Testschalthebel", 0x1234, 0x0002, 24);
    }
    void cleanupTestCase() {
        app.reset();
        shifter.reset();
        wheel.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    void shifterLearnedRememberedAndUsedAfterARestart() {
        app = std::make_unique<App>(storeFile());
        QVERIFY(QTest::qWaitForWindowExposed(app->form1.get()));
        QCOMPARE(app->input->backend(), korvanta::platform::linux_keys::Backend::XTest);
        app->form1->LenkradEinrichten->trigger();
        WheelWindow& w = *app->form3;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.Controllerliste->count(), 3);
        QCOMPARE(w.Controllerliste->item(2)->text(), QStringLiteral("Testschalthebel – 24 Tasten, 0 Achsen"));
        w.Controllerliste->setCurrentRow(2);
        QTest::mouseClick(w.But_Anlernen, Qt::LeftButton);
        for (int b : kShifterButton) {
            shift(0);
            QTest::qWait(40);
            shift(b);
            QTest::qWait(40);
        }
        shift(0);
        QVERIFY(QTest::qWaitFor([&] { return w.Anleitung->text() == "Schalthebel gelernt und übernommen."; }, 1000));
        QCOMPARE(w.Belegung->text(), QStringLiteral("R: 20   1: 3   2: 4   3: 5   4: 6   5: 7   6: 8"));
        save(w, "wheel-learned.png");
        QVERIFY(QTest::qWaitFor([&] { return app->state().akt_Gang == "N"; }, 3000));

        // In use at once: the game sees F4 for 2 → 3 on the shifter; the wheel's 9 … 15 mean nothing.
        {
            FocusedKeyWindow game(display);
            QVERIFY(shiftTo(4, "2"));
            QVERIFY(shiftTo(5, "3"));
            // Korvanta's event loop runs while the game reads: the message method's releases come on
            // the keyboard's timer, 100 ms after the press.
            QVERIFY(QTest::qWaitFor([&] { return game.readFor(std::chrono::milliseconds(1)), game.releases(kF4) == 1; },
                                   1000));
            wheel->set(10, true);  // the wheel's old gear 2 button
            QTest::qWait(100);
            QCOMPARE(app->state().akt_Gang, std::string("3"));
            wheel->set(10, false);
            game.readFor(std::chrono::milliseconds(100));
            QCOMPARE(game.presses(kF4), 1);
            QCOMPARE(game.presses(kF3), 0);
        }

        // A restart: the stored choice opens the shifter with its learned buttons.
        app.reset();
        shift(0);
        app = std::make_unique<App>(storeFile());
        QVERIFY(QTest::qWaitForWindowExposed(app->form1.get()));
        QCOMPARE(app->choices.notice(), QString());
        QVERIFY(app->choices.choices().controller);
        QCOMPARE(app->choices.choices().controller->guid, shifter->guid());
        FocusedKeyWindow game(display);
        QVERIFY(shiftTo(6, "4"));
        QVERIFY(app->form1->Connected->isVisible());
        QVERIFY(shiftTo(7, "5"));
        QVERIFY(shiftTo(6, "4"));
        QVERIFY(QTest::qWaitFor([&] { return game.readFor(std::chrono::milliseconds(1)), game.releases(kF3) == 1; },
                               1000));
        game.readFor(std::chrono::milliseconds(100));
        QCOMPARE(game.presses(kF4), 1);
        QCOMPARE(game.presses(kF3), 1);
        QCOMPARE(app->engine->heldKeys(), std::vector<std::uint16_t>{});
    }

    // With the stored shifter unplugged: no wheel, the line in the window, and the file as it was.
    void storedShifterMissingAtStart() {
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        f.close();
        app.reset();
        shifter->unplug();
        app = std::make_unique<App>(storeFile());
        QVERIFY(QTest::qWaitForWindowExposed(app->form1.get()));
        QVERIFY(app->form1->Meldung->isVisible());
        QVERIFY(!app->form1->notConnected2->isVisible());
        save(*app->form1, "main-controller-missing.png");
        wheel->set(11, true);
        QTest::qWait(200);
        QCOMPARE(app->state().akt_Gang, std::string("N"));
        wheel->set(11, false);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), stored);
        app.reset();
        shifter = std::make_unique<VirtualController>("Testschalthebel", 0x1234, 0x0002, 24);
    }

    // Skipped gears at the game: 5 → 3 gives two F3 presses, 1 → R two more, each released
    // before the next is pressed.
    void skippedGearsAtTheGame() {
        app = std::make_unique<App>(storeFile());
        QVERIFY(QTest::qWaitForWindowExposed(app->form1.get()));
        app->form1->LenkradEinrichten->trigger();
        QTest::mouseClick(app->form3->CB_Uebersprungen, Qt::LeftButton);
        QVERIFY(app->form1->engine().skippedGears());
        FocusedKeyWindow game(display);
        QVERIFY(shiftTo(7, "5"));  // N → 5: neutral keeps its rules, nothing
        game.readFor(std::chrono::milliseconds(50));
        QVERIFY(game.events().empty());

        using KeyEvent = FocusedKeyWindow::KeyEvent;
        const std::vector<KeyEvent> twoDowns{{kF3, true}, {kF3, false}, {kF3, true}, {kF3, false}};
        QVERIFY(shiftTo(5, "3"));
        QVERIFY(heard(game, kF3, 2));
        QTest::qWait(150);
        game.readFor(std::chrono::milliseconds(0));
        QCOMPARE(game.events(), twoDowns);
        game.clear();

        QVERIFY(shiftTo(3, "1"));  // 3 → 1: two more
        QVERIFY(heard(game, kF3, 2));
        game.clear();
        QVERIFY(shiftTo(20, "R"));  // 1 → R, through neutral: two
        QVERIFY(heard(game, kF3, 2));
        QTest::qWait(150);
        game.readFor(std::chrono::milliseconds(0));
        QCOMPARE(game.events(), twoDowns);
        QCOMPARE(app->form1->engine().pendingShifts(), 0);
    }

    // The stored shifter unplugged while Korvanta runs: the red "x" and "Lenkrad nicht
    // verbunden!" at once; plugged in again, it is read again and a shift reaches the game.
    void unplugAndReplugAtTheGame() {
        app = std::make_unique<App>(storeFile());
        QVERIFY(QTest::qWaitForWindowExposed(app->form1.get()));
        TForm1& w = *app->form1;
        QVERIFY(shiftTo(4, "2"));
        QVERIFY(w.Connected->isVisible());
        shifter->unplug();
        QVERIFY(QTest::qWaitFor([&] { return w.notConnected2->isVisible(); }, 200));
        QVERIFY(w.notConnected->isVisible());
        QVERIFY(!w.Connected->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return app->state().akt_Gang == "N"; }, 2500));
        save(w, "main-unplugged.png");

        FocusedKeyWindow game(display);
        shifter = std::make_unique<VirtualController>("Testschalthebel", 0x1234, 0x0002, 24);
        QVERIFY(shiftTo(3, "1"));  // read again: N → 1
        QVERIFY(w.Connected->isVisible());
        QVERIFY(heard(game, kF4, 1));
        shift(0);
    }
};

int main(int argc, char* argv[]) {
    korvanta::test::XvfbServer xvfb;
    display = xvfb.display();
    if (setenv("DISPLAY", display.c_str(), 1) != 0 || setenv("QT_QPA_PLATFORM", "xcb", 1) != 0) return 2;
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(korvanta::ui::kApplicationTitle);
    WheelEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WheelEndToEndTest.moc"
