// The windows "Prüfen" and "Hilfe" at a real X server (a private Xvfb): the lever of an SDL
// virtual wheel shown live, and the function test's keys, typed through XTest by the real main
// window, arriving in the focused field of "Prüfen": one key per shift, in the shifts' order.
// Screenshots of both windows go to the build folder.
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <SDL.h>

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/linux/LinuxInput.h"
#include "platform/posix/PosixComm.h"
#include "platform/qt/QtTimer.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/support/x11/XvfbServer.h"
#include "ui/CheckWindow.h"
#include "ui/ErrorBox.h"
#include "ui/HelpWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

std::string display;  // the private Xvfb's

// An SDL virtual wheel whose buttons the test holds down (1-based, as the window names them).
class VirtualWheel {
public:
    VirtualWheel() {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) throw std::runtime_error(SDL_GetError());
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 0, 16, 0);
        if (index_ < 0) throw std::runtime_error(SDL_GetError());
        joystick_ = SDL_JoystickOpen(index_);
        if (!joystick_) throw std::runtime_error(SDL_GetError());
    }
    ~VirtualWheel() {
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void set(int button, bool held) {
        if (SDL_JoystickSetVirtualButton(joystick_, button - 1, held ? 1 : 0) != 0)
            throw std::runtime_error(SDL_GetError());
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

QImage grab(QWidget& window) { return window.screen()->grabWindow(window.winId()).toImage(); }

void save(const QImage& image, const char* name) {
    const QDir dir(QStringLiteral(KORVANTA_SCREENSHOT_DIR));
    QVERIFY(dir.mkpath(QStringLiteral(".")));
    QVERIFY(image.save(dir.filePath(QString::fromLatin1(name))));
}

}  // namespace

class CheckWindowAtXTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualWheel> wheel;
    std::unique_ptr<korvanta::platform::CommApi> comm;
    std::unique_ptr<korvanta::platform::LinuxInput> input;
    std::unique_ptr<korvanta::platform::QtTimerFactory> timers;
    std::unique_ptr<korvanta::Engine> engine;
    std::unique_ptr<TForm1> form1;

private slots:
    void init() {
        wheel = std::make_unique<VirtualWheel>();
        comm = korvanta::platform::createPosixComm();
        korvanta::platform::LinuxInputOptions options;
        options.backend = korvanta::platform::linux_keys::BackendChoice::XTest;
        options.display = display;
        input = korvanta::platform::createLinuxInput(std::move(options));
        timers = std::make_unique<korvanta::platform::QtTimerFactory>(korvanta::ui::showErrorLater);
        engine = std::make_unique<korvanta::Engine>(
            korvanta::Engine::Backends{*input, *comm, korvanta::platform::systemClock(), *timers,
                                       korvanta::ui::showErrorLater, {}, {}, &input->keys()},
            std::make_unique<korvanta::platform::SdlJoystick>());
        form1 = std::make_unique<TForm1>(*engine, korvanta::ui::showErrorLater);
        auto* form2 = new TForm2([f = form1.get()] { f->disableFunctionTest(); }, form1.get());
        form1->setSettingsWindow(form2);
        form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
        QCOMPARE(input->backend(), korvanta::platform::linux_keys::Backend::XTest);
    }
    void cleanup() {
        form1.reset();
        engine.reset();
        input.reset();
        wheel.reset();
    }

    void leverAndKeysAtX() {
        form1->Pruefen->trigger();  // "?" → "Prüfen": the lever the engine reads
        auto* window = form1->findChild<korvanta::ui::CheckWindow*>();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        wheel->set(11, true);  // gear 3
        wheel->set(2, true);
        QTRY_COMPARE_WITH_TIMEOUT(window->Tasten->text(), QStringLiteral("Gedrückte Tasten: 2, 11"), 2000);
        QCOMPARE(window->Gang->text(), QStringLiteral("Gang: 3"));
        save(grab(*window), "check.png");
        wheel->set(11, false);
        wheel->set(2, false);
        QTRY_COMPARE_WITH_TIMEOUT(window->Gang->text(), QStringLiteral("Gang: N (keine Gangtaste gedrückt)"), 2000);

        // In the order the window asks for: the function test is started from the main window's
        // menu, which takes the keyboard focus, and only then does the field get it back.
        QStringList shifts;
        connect(form1.get(), &TForm1::shifted, this, [&](bool up) { shifts << (up ? "F4" : "F3"); });
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1.get()));
        form1->starten->trigger();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(window->Tastenfeld), 2000);
        QVERIFY2(shifts.isEmpty(), "the first shift came before the field had the focus");
        // N → 1 → 2: two shifts, 2 s apart; each arrives as one key, nothing else arrives.
        QVERIFY(QTest::qWaitFor([&] { return shifts.size() >= 2; }, 7000));
        form1->beenden->trigger();
        QTest::qWait(300);  // the last key's release and anything stray
        QCOMPARE(shifts, QStringList({"F4", "F4"}));
        QCOMPARE(window->Tastenfeld->text(), shifts.join(' '));
        save(grab(*window), "check-keys.png");
    }

    void helpAtX() {
        form1->Hilfe->trigger();
        auto* help = form1->findChild<korvanta::ui::HelpWindow*>();
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        // The guide is longer than the window: it scrolls instead of being cut off.
        auto* scroll = help->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(help->Anleitung->width() <= scroll->viewport()->width());
        const QImage shot = grab(*help);
        save(shot, "help.png");
        // Text is drawn: dark pixels on the light face of the window.
        int dark = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) dark += QColor(shot.pixel(x, y)).lightness() < 100;
        QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
    }
};

int main(int argc, char* argv[]) {
    korvanta::test::XvfbServer xvfb;
    display = xvfb.display();
    if (setenv("DISPLAY", display.c_str(), 1) != 0 || setenv("QT_QPA_PLATFORM", "xcb", 1) != 0) return 1;
    QApplication app(argc, argv);
    CheckWindowAtXTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "CheckWindowAtXTest.moc"
